// EventModel (with its EventImage list) from arbitrary JSON.
#include "fuzz/fuzz_json.h"
#include "models/event_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const auto json = fuzz::parseInput(data, size);
  if (!json) return 0;
  fuzz::buildRecord(*json, [](const Json& input) {
    const auto event = EventModel::fromJson(input);
    // What the screens read: metadata is shown as text, images by key.
    (void)event.metadata().dump(-1, ' ', false, Json::error_handler_t::replace);
    for (const auto& image : event.images()) (void)image.keyJpg().value_or(image.status());
  });
  return 0;
}
