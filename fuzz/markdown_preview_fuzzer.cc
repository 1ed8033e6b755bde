// The one-line preview of an event's markdown: plain, valid text on one line
// with no white space at either end, whatever the markdown.
#include <glib.h>

#include "fuzz/fuzz_text.h"
#include "utils/markdown_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const std::string preview = stripMarkdownPreview(fuzz::inputText(data, size));
  fuzz::requireUtf8(preview);
  if (preview.find_first_of("\n\r\t") != std::string::npos) __builtin_trap();
  if (!preview.empty() && (preview.front() == ' ' || preview.back() == ' ')) __builtin_trap();
  return 0;
}
