// An organization the signed-in user belongs to, with its projects, as the
// user's record lists it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "models/project.h"

namespace sorvane {

class Organization {
 public:
  // Never fails: the user's record is taken as the service sent it when the
  // session begins, so a member of the wrong type reads as missing. An entry
  // that is not an object is an organization without id, name or projects.
  static Organization fromJson(const nlohmann::json& json);

  // The user record's "organizations", in its order; empty when the member is
  // missing or not a list. An entry that is not an object keeps its place (it
  // is listed, nameless) but is none: it can never be the current one.
  static std::vector<std::optional<Organization>> listOf(const nlohmann::json& user);

  [[nodiscard]] const std::optional<std::string>& id() const { return id_; }
  // An empty name is still a name; only a missing one is none.
  [[nodiscard]] const std::optional<std::string>& name() const { return name_; }
  [[nodiscard]] const std::optional<std::string>& profilePictureUrl() const {
    return profilePictureUrl_;
  }
  // In the record's order; empty when the member is missing or not a list.
  [[nodiscard]] const std::vector<Project>& projects() const { return projects_; }

  // The first project whose id is `wanted`, else the first project; none
  // when there are no projects.
  [[nodiscard]] std::optional<Project> pick(const std::optional<std::string>& wanted) const;
  // Whether a project of this organization has the id `projectId`.
  [[nodiscard]] bool holds(const std::string& projectId) const;

 private:
  std::optional<std::string> id_;
  std::optional<std::string> name_;
  std::optional<std::string> profilePictureUrl_;
  std::vector<Project> projects_;
};

}  // namespace sorvane
