// OptOutData, the notification opt-outs answer, from arbitrary JSON.
#include "fuzz/fuzz_json.h"
#include "models/opt_out_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const auto json = fuzz::parseInput(data, size);
  if (!json) return 0;
  fuzz::buildRecord(*json, [](const Json& input) { (void)OptOutData::fromJson(input); });
  return 0;
}
