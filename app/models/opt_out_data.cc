/*
 * Builds the opt-outs from two optional lists, either of which stays empty when missing or null.
 * Both are gathered in local vectors and moved into the result together at the end, so a type
 * error on the way yields no partial object.
 */
#include "models/opt_out_data.h"

namespace sorvane {

using namespace fields;

OptOutData OptOutData::fromJson(const Json& json) {
  requireObject(json, "the notification opt-outs");
  std::vector<std::string> projectIds;
  if (const Json* ids = present(json, "opted_out_project_ids")) {
    if (!ids->is_array()) {
      throw JsonTypeError("Type error: \"opted_out_project_ids\" must be a list");
    }
    for (const auto& id : *ids) {
      if (!id.is_string()) {
        throw JsonTypeError("Type error: \"opted_out_project_ids\" must hold strings");
      }
      projectIds.push_back(id.get<std::string>());
    }
  }
  std::vector<OptedOutStream> streams;
  if (const Json* entries = present(json, "opted_out_streams")) {
    if (!entries->is_array()) {
      throw JsonTypeError("Type error: \"opted_out_streams\" must be a list");
    }
    for (const auto& entry : *entries) {
      if (!entry.is_object()) continue;
      // Missing or null members become empty and drop the entry below, but another type still
      // throws: a numeric "stream" fails the whole read.
      OptedOutStream stream{optionalString(entry, "project_id").value_or(""),
                            optionalString(entry, "stream").value_or("")};
      if (!stream.projectId.empty() && !stream.stream.empty()) streams.push_back(std::move(stream));
    }
  }
  return {std::move(projectIds), std::move(streams)};
}

}  // namespace sorvane
