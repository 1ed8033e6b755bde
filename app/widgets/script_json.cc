#include "widgets/script_json.h"

#include <utility>

namespace sorvane {

namespace {

// U+2028 and U+2029 end a line inside script source, so they may not stand
// raw inside a quoted string there.
const std::string& _lineSeparator() {
  static const std::string kText = "\u2028";
  return kText;
}

const std::string& _paragraphSeparator() {
  static const std::string kText = "\u2029";
  return kText;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    result.append(text, start, at - start);
    result.append(to);
    start = at + from.size();
  }
  result.append(text, start, std::string::npos);
  text = std::move(result);
}

}  // namespace

std::string escapeJsonForJs(std::string_view json) {
  std::string text(json);
  replaceAll(text, "\\", "\\\\");
  replaceAll(text, "'", "\\'");
  replaceAll(text, _lineSeparator(), "\\u2028");
  replaceAll(text, _paragraphSeparator(), "\\u2029");
  return text;
}

}  // namespace sorvane
