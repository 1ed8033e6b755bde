// StreamModel, a stream of events, as listed or in a user's detail, from arbitrary JSON.
#include "fuzz/fuzz_json.h"
#include "models/stream_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const auto json = fuzz::parseInput(data, size);
  if (!json) return 0;
  fuzz::buildRecord(*json, [](const Json& input) { (void)StreamModel::fromJson(input); });
  return 0;
}
