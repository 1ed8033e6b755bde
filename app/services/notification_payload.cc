/*
 * Builds the same nine members for a single event and for a summary, so a reader finds each key in
 * both. A summary has null where it names no event. Both take "ts" from payloadTimestamp and are
 * dumped without indentation, as one line.
 */
#include "services/notification_payload.h"

#include <glib.h>

#include <cstdio>
#include <optional>

namespace sorvane {

std::string notificationPayload(const RealtimeEvent& event, GDateTime* now) {
  auto optional = [](const std::optional<std::string>& value) {
    // A missing value becomes an explicit null, not an absent member.
    return value ? Json(*value) : Json(nullptr);
  };
  Json payload = Json::object();
  payload["event_id"] = event.eventId();
  payload["org_id"] = event.orgId();
  payload["project_id"] = event.projectId();
  payload["stream"] = event.stream();
  payload["title"] = event.title();
  payload["description"] = optional(event.body());
  payload["icon_image"] = optional(event.iconImage());
  payload["icon_bg"] = optional(event.iconBg());
  payload["ts"] = payloadTimestamp(now);
  // Invalid UTF-8 is replaced here; the default handler would throw.
  return payload.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string summaryPayload(const RealtimeEvent& newest, const std::string& title, GDateTime* now) {
  Json payload = Json::object();
  payload["event_id"] = nullptr;
  payload["org_id"] = newest.orgId();
  payload["project_id"] = newest.projectId();
  payload["stream"] = nullptr;
  payload["title"] = title;
  payload["description"] = nullptr;
  payload["icon_image"] = nullptr;
  payload["icon_bg"] = nullptr;
  payload["ts"] = payloadTimestamp(now);
  return payload.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Formats `time` in the zone it carries, without converting.
std::string payloadTimestamp(GDateTime* time) {
  gchar* seconds = g_date_time_format(time, "%Y-%m-%dT%H:%M:%S");
  const int micro = g_date_time_get_microsecond(time);
  char fraction[16];
  // 789000 microseconds give ".789", 5000 give ".005" and 789012 give ".789012".
  if (micro % 1000 == 0) {
    std::snprintf(fraction, sizeof fraction, ".%03d", micro / 1000);
  } else {
    std::snprintf(fraction, sizeof fraction, ".%06d", micro);
  }
  std::string text = std::string(seconds) + fraction;
  g_free(seconds);
  return text;
}

}  // namespace sorvane
