/*
 * Reads the organizations in the signed-in user's record and answers which project to use. listOf
 * hands the object entries to fromJson, which passes the projects on to Project::fromJson. Wrong
 * types end in missing values or empty lists rather than errors. pick and holds then search the
 * projects that were read.
 */
#include "models/organization.h"

#include <algorithm>

#include "models/record_fields.h"

namespace sorvane {

Organization Organization::fromJson(const nlohmann::json& json) {
  Organization organization;
  organization.id_ = fields::textOrNone(json, "id");
  organization.name_ = fields::textOrNone(json, "name");
  organization.profilePictureUrl_ = fields::textOrNone(json, "profile_picture_url");
  if (!json.is_object()) return organization;
  const auto projects = json.find("projects");
  if (projects == json.end() || !projects->is_array()) return organization;
  organization.projects_.reserve(projects->size());
  for (const auto& project : *projects)
    organization.projects_.push_back(Project::fromJson(project));
  return organization;
}

std::vector<std::optional<Organization>> Organization::listOf(const nlohmann::json& user) {
  std::vector<std::optional<Organization>> organizations;
  if (!user.is_object()) return organizations;
  const auto list = user.find("organizations");
  if (list == user.end() || !list->is_array()) return organizations;
  organizations.reserve(list->size());
  for (const auto& entry : *list) {
    if (entry.is_object()) {
      organizations.emplace_back(fromJson(entry));
    } else {
      organizations.emplace_back(std::nullopt);
    }
  }
  return organizations;
}

std::optional<Project> Organization::pick(const std::optional<std::string>& wanted) const {
  if (projects_.empty()) return std::nullopt;
  if (wanted) {
    // Two missing ids would compare equal, so the check on `wanted` keeps a project without an id
    // from matching. With projects a and b, "b" gives b and "z" falls back to a.
    const auto match = std::find_if(projects_.begin(), projects_.end(),
                                    [&](const Project& project) { return project.id() == wanted; });
    if (match != projects_.end()) return *match;
  }
  return projects_.front();
}

// Tells a real match from the fallback pick returns for an unknown id. A project without an id
// matches no text, not even an empty one.
bool Organization::holds(const std::string& projectId) const {
  return std::any_of(projects_.begin(), projects_.end(),
                     [&](const Project& project) { return project.id() == projectId; });
}

}  // namespace sorvane
