// A named stream of one project, with how many events it holds.
#pragma once

#include <cstdint>
#include <string>

#include "models/record_fields.h"

namespace sorvane {

class StreamModel {
 public:
  static StreamModel fromJson(const Json& json);

  // Without "#".
  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] std::int64_t eventCount() const { return eventCount_; }

 private:
  std::string name_;
  std::int64_t eventCount_ = 0;
};

}  // namespace sorvane
