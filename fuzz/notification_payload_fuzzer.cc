// The payload a notification carries back, built from any event the channel
// accepts: it must always be a JSON object naming that event again.
#include <glib.h>

#include "fuzz/fuzz_json.h"
#include "fuzz/fuzz_text.h"
#include "services/notification_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const auto json = tryParseServiceJson(fuzz::inputText(data, size));
  if (!json) return 0;
  fuzz::buildRecord(*json, [](const Json& input) {
    const auto event = RealtimeEvent::fromJson(input);
    GDateTime* now = g_date_time_new_utc(2024, 5, 1, 12, 34, 56.789);
    for (const auto& payload :
         {notificationPayload(event, now), summaryPayload(event, event.title(), now)}) {
      const auto back = Json::parse(payload, nullptr, /*allow_exceptions=*/false);
      if (!back.is_object() || !back["ts"].is_string()) __builtin_trap();
      if (back["org_id"] != event.orgId() || back["title"] != event.title()) __builtin_trap();
    }
    g_date_time_unref(now);
  });
  return 0;
}
