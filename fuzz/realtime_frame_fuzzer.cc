// A realtime frame as the channel reads it: parsed with the service's depth
// bound, kept only when it is a notification, then made into an event.
#include "fuzz/fuzz_json.h"
#include "fuzz/fuzz_text.h"
#include "models/realtime_event.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const auto frame = tryParseServiceJson(fuzz::inputText(data, size));
  if (!frame || !frame->is_object()) return 0;
  const auto kind = frame->find("type");
  if (kind == frame->end() || !kind->is_string() || *kind != "notification") return 0;
  fuzz::buildRecord(*frame, [](const Json& input) {
    const auto event = RealtimeEvent::fromJson(input);
    fuzz::requireUtf8(event.title());
    fuzz::requireUtf8(event.eventId());
  });
  return 0;
}
