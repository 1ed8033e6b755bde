// A project of an organization, as the signed-in user's record lists it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace sorvane {

class Project {
 public:
  // Never fails: the user's record is taken as the service sent it when the
  // session begins, so a member of the wrong type reads as missing and an
  // entry that is not an object is a project without id or name.
  static Project fromJson(const nlohmann::json& json);

  [[nodiscard]] const std::optional<std::string>& id() const { return id_; }
  // An empty name is still a name; only a missing one is none.
  [[nodiscard]] const std::optional<std::string>& name() const { return name_; }

 private:
  std::optional<std::string> id_;
  std::optional<std::string> name_;
};

}  // namespace sorvane
