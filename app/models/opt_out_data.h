// The projects and single streams for which a staff member does not want to
// be notified.
#pragma once

#include <string>
#include <vector>

#include "models/record_fields.h"

namespace sorvane {

struct OptedOutStream {
  std::string projectId;
  std::string stream;

  bool operator==(const OptedOutStream&) const = default;
};

class OptOutData {
 public:
  // No known opt-outs.
  OptOutData() = default;
  OptOutData(std::vector<std::string> projectIds, std::vector<OptedOutStream> streams)
      : optedOutProjectIds_(std::move(projectIds)), optedOutStreams_(std::move(streams)) {}

  // From the read answer: project identifiers must be strings; stream
  // entries that are not objects or lack a project or a stream are skipped.
  static OptOutData fromJson(const Json& json);

  [[nodiscard]] const std::vector<std::string>& optedOutProjectIds() const {
    return optedOutProjectIds_;
  }
  [[nodiscard]] const std::vector<OptedOutStream>& optedOutStreams() const {
    return optedOutStreams_;
  }

 private:
  std::vector<std::string> optedOutProjectIds_;
  std::vector<OptedOutStream> optedOutStreams_;
};

}  // namespace sorvane
