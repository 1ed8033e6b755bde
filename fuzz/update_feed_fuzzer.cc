// The release feed: the release it names, and whether that one is newer
// than the running client (a strict order on any two versions).
#include "fuzz/fuzz_json.h"
#include "services/update_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto feed = tryParseServiceJson(text);
  if (feed) {
    fuzz::buildRecord(*feed, [](const Json& input) {
      const auto release = DesktopRelease::fromFeed(input);
      if (!release) return;
      const bool newer = _isNewer(release->version, "1.0.0");
      if (newer && _isNewer("1.0.0", release->version)) __builtin_trap();
      if (_isNewer(release->version, release->version)) __builtin_trap();
    });
  }
  if (_isNewer(text, text)) __builtin_trap();
  return 0;
}
