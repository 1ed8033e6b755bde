// A picture's key made into the address it is fetched from: always below the
// object store's base, never climbing out of it.
#include <string>

#include "fuzz/fuzz_text.h"
#include "services/object_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  constexpr std::string_view kBase = "https://objects.invalid/bucket";
  const auto url = objectUrl(kBase, fuzz::inputText(data, size));
  if (!url) return 0;
  if (!url->starts_with(std::string(kBase) + "/")) __builtin_trap();
  const std::string_view path = std::string_view(*url).substr(kBase.size());
  // Only unreserved characters, percent escapes and the separators remain.
  if (path.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%/") !=
      std::string_view::npos) {
    __builtin_trap();
  }
  if (path.find("//") != std::string_view::npos) __builtin_trap();
  for (const std::string_view dots : {"/./", "/../"}) {
    if ((std::string(path) + "/").find(dots) != std::string::npos) __builtin_trap();
  }
  return 0;
}
