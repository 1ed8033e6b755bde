// The minimum-version rule on arbitrary header values: the running version
// and the required one, separated by the first newline.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/force_update_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const auto current = input.substr(0, newline);
  const auto minimum = newline == std::string_view::npos ? input : input.substr(newline + 1);
  (void)_versionSegments(current);
  const bool below = _isBelowMinVersion(current, minimum);
  // Never both below and above: the comparison must be a strict order.
  if (below && _isBelowMinVersion(minimum, current)) __builtin_trap();
  if (_isBelowMinVersion(current, current)) __builtin_trap();
  return 0;
}
