// Chart data escaped for a single-quoted script string: read back the way a
// script engine reads that string, it must be the data unchanged, and nothing
// in it may end the string or the line early.
#include <optional>
#include <string>

#include "fuzz/fuzz_text.h"
#include "widgets/script_json.h"

namespace {

// The string literal's value, or none when the literal would end early.
std::optional<std::string> readBack(std::string_view literal) {
  std::string out;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    if (c == '\'' || c == '\n' || c == '\r') return std::nullopt;
    if (literal.substr(i).starts_with("\u2028") || literal.substr(i).starts_with("\u2029")) {
      return std::nullopt;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == literal.size()) return std::nullopt;
    const char next = literal[i];
    if (next == 'u' && literal.substr(i, 5) == "u2028") {
      out += "\u2028";
      i += 4;
    } else if (next == 'u' && literal.substr(i, 5) == "u2029") {
      out += "\u2029";
      i += 4;
    } else if (next == '\\' || next == '\'') {
      out += next;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  const std::string_view json = fuzz::inputText(data, size);
  // Chart data is JSON text: one line, since a dump never breaks lines.
  if (json.find_first_of("\n\r") != std::string_view::npos) return 0;
  const auto back = readBack(escapeJsonForJs(json));
  if (!back || *back != json) __builtin_trap();
  return 0;
}
