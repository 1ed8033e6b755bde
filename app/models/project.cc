/*
 * Reads a project leniently: both members go through textOrNone, which copes with a non-object
 * itself.
 */
#include "models/project.h"

#include "models/record_fields.h"

namespace sorvane {

Project Project::fromJson(const nlohmann::json& json) {
  Project project;
  project.id_ = fields::textOrNone(json, "id");
  project.name_ = fields::textOrNone(json, "name");
  return project;
}

}  // namespace sorvane
