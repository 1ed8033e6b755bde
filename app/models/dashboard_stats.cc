/*
 * Reads a project's dashboard figures from the service's JSON. Counts are read leniently, falling
 * back to 0, while an onboarding member of the wrong type fails the whole parse.
 */
#include "models/dashboard_stats.h"

#include <limits>

namespace sorvane {

using namespace fields;

std::int64_t DashboardStats::_parseInt(const Json* value) {
  if (value == nullptr) return 0;
  // Tested before the general integer case, which also accepts unsigned values. A number above the
  // signed 64-bit maximum gives 0 instead of turning negative.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    return number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(number)
               : 0;
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  // Text that does not parse as a decimal integer counts as 0.
  if (value->is_string()) return parseDecimalInt(value->get<std::string>()).value_or(0);
  return 0;
}

DashboardStats DashboardStats::fromJson(const Json& json) {
  requireObject(json, "the dashboard statistics");
  DashboardStats stats;
  stats.events7d_ = objectList(json, "events_7d");
  stats.onlineUsers_ = _parseInt(present(json, "online_users"));
  stats.topCountries_ = objectList(json, "top_countries");
  stats.worldMap_ = objectList(json, "world_map");
  stats.guideHidden_ = optionalBool(json, "guide_hidden").value_or(false);
  if (const Json* onboarding = present(json, "onboarding")) {
    if (!onboarding->is_object()) {
      throw JsonTypeError("Type error: \"onboarding\" must be a JSON object");
    }
    stats.onboarding_ = *onboarding;
  }
  return stats;
}

// Works on a full copy, so the object it is called on keeps its own flag.
DashboardStats DashboardStats::copyWith(bool guideHidden) const {
  DashboardStats copy = *this;
  copy.guideHidden_ = guideHidden;
  return copy;
}

}  // namespace sorvane
