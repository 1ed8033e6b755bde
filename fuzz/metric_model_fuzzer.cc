// MetricModel from arbitrary JSON, with the texts and dates derived from it.
#include "fuzz/fuzz_json.h"
#include "models/metric_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const auto json = fuzz::parseInput(data, size);
  if (!json) return 0;
  fuzz::buildRecord(*json, [](const Json& input) {
    const auto metric = MetricModel::fromJson(input);
    (void)metric.displayValue();
  });
  // The timestamp parser on its own, with text no JSON string would carry.
  (void)detail::parseIso8601(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
