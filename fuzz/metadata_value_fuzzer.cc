// A metadata value written as the table shows it: bounded, valid text for
// any JSON the service sends, however deep or long.
#include "fuzz/fuzz_json.h"
#include "fuzz/fuzz_text.h"
#include "utils/service_text.h"
#include "widgets/metadata_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const auto json = tryParseServiceJson(fuzz::inputText(data, size));
  if (!json) return 0;
  const std::string text = metadataValueText(*json);
  fuzz::requireUtf8(text);
  if (text.size() > kMaxShownTextBytes + sizeof("…")) __builtin_trap();
  return 0;
}
