// The figures of a project's dashboard. The rows of its lists go to the
// chart and map pages unread; their keys belong to the service and the pages.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "models/record_fields.h"

namespace sorvane {

class DashboardStats {
 public:
  static DashboardStats fromJson(const Json& json);

  // The same figures with the first-steps guide's state replaced.
  [[nodiscard]] DashboardStats copyWith(bool guideHidden) const;

  // Rows of the 7-day events chart, each a JSON object.
  [[nodiscard]] const std::vector<Json>& events7d() const { return events7d_; }
  [[nodiscard]] std::int64_t onlineUsers() const { return onlineUsers_; }
  [[nodiscard]] const std::vector<Json>& topCountries() const { return topCountries_; }
  [[nodiscard]] const std::vector<Json>& worldMap() const { return worldMap_; }
  [[nodiscard]] bool guideHidden() const { return guideHidden_; }
  // The onboarding guide's content, a JSON object.
  [[nodiscard]] const std::optional<Json>& onboarding() const { return onboarding_; }

 private:
  // A count the service may send as a number or as decimal text: integers as
  // they are, decimal text parsed, anything else (fractions included) 0.
  static std::int64_t _parseInt(const Json* value);

  std::vector<Json> events7d_;
  std::int64_t onlineUsers_ = 0;
  std::vector<Json> topCountries_;
  std::vector<Json> worldMap_;
  bool guideHidden_ = false;
  std::optional<Json> onboarding_;
};

}  // namespace sorvane
