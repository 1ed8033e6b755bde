/*
 * Reads a pushed event, with missing identifiers, stream and title becoming empty text while the
 * body and icon members stay none.
 */
#include "models/realtime_event.h"

namespace sorvane {

using namespace fields;

RealtimeEvent RealtimeEvent::fromJson(const Json& json) {
  requireObject(json, "a realtime event");
  RealtimeEvent event;
  event.eventId_ = optionalString(json, "event_id").value_or("");
  // A null "org_id" falls back to "organization_id", but a numeric "organization_id" throws even
  // beside a good "org_id".
  event.orgId_ =
      firstString(json, {"org_id", "organization_id"}, OtherKeys::typeChecked).value_or("");
  event.projectId_ = optionalString(json, "project_id").value_or("");
  event.stream_ = optionalString(json, "stream").value_or("");
  event.title_ = optionalString(json, "title").value_or("");
  event.body_ = optionalString(json, "body");
  event.emoji_ = optionalString(json, "emoji");
  event.iconImage_ = optionalString(json, "icon_image");
  event.iconBg_ = optionalString(json, "icon_bg");
  return event;
}

}  // namespace sorvane
