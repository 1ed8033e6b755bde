// The badge colour from the background value the service sends.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "theme/emoji_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const auto colour = parseEmojiBg(value);
  if (!colour) __builtin_trap();
  // Six hexadecimal digits behind the hash are always that colour, opaque.
  if (size == 7 && value[0] == '#' &&
      value.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string_view::npos) {
    if ((*colour >> 24) != 0xFF) __builtin_trap();
  }
  (void)rgbaFromArgb(*colour);
  return 0;
}
