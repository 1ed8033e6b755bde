// Service text bounded for a label: the first byte picks the bound, the rest
// is the text. Valid UTF-8, within the bound and its ellipsis, no direction
// controls left.
#include <string>

#include "fuzz/fuzz_text.h"
#include "utils/bidi_text.h"
#include "utils/service_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  if (size == 0) return 0;
  const std::size_t bound = data[0];
  const std::string_view text = fuzz::inputText(data + 1, size - 1);
  const std::string shown = boundedText(text, bound);
  fuzz::requireUtf8(shown);
  if (shown.size() > bound + sizeof("…") - 1) __builtin_trap();
  if (withoutBidiControls(shown) != shown) __builtin_trap();
  return 0;
}
