// DashboardStats from arbitrary JSON.
#include "fuzz/fuzz_json.h"
#include "models/dashboard_stats.h"

// Builds the stats from parsed input, then copies them with the guide flag flipped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const auto json = fuzz::parseInput(data, size);
  if (!json) return 0;
  fuzz::buildRecord(*json, [](const Json& input) {
    // A JsonTypeError here ends the run quietly; other exceptions escape.
    const auto stats = DashboardStats::fromJson(input);
    (void)stats.copyWith(!stats.guideHidden());
  });
  return 0;
}
