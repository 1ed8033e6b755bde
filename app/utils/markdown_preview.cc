#include "utils/markdown_preview.h"

#include <glib.h>

#include <cstddef>

#include "utils/service_text.h"

namespace sorvane {

namespace {

using Text = std::u32string;
constexpr std::size_t npos = Text::npos;

bool isLineTerminator(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029';
}

// JavaScript's \s: its white space (Zs, tab, vertical tab, form feed, the
// byte order mark) and its line terminators.
bool isRegexSpace(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
    case U'\uFEFF':
      return true;
    default:
      return c >= U'\u2000' && c <= U'\u200A';
  }
}

// Unicode White_Space and the byte order mark, as a trim removes them; one
// more than \s: NEL.
bool isTrimSpace(char32_t c) { return isRegexSpace(c) || c == U'\u0085'; }

// The first position at or after `from` that satisfies a test. Asked with
// positions that never decrease, it walks the text once in all.
template <typename Test>
class NextFinder {
 public:
  NextFinder(const Text& text, Test test) : text_(text), test_(test) {}

  std::size_t from(std::size_t position) {
    if (found_ != kUnknown && asked_ <= position && (found_ == npos || found_ >= position)) {
      asked_ = position;
      return found_;
    }
    asked_ = position;
    found_ = npos;
    for (std::size_t i = position; i < text_.size(); ++i) {
      if (test_(text_[i])) {
        found_ = i;
        break;
      }
    }
    return found_;
  }

 private:
  static constexpr std::size_t kUnknown = npos - 1;
  const Text& text_;
  Test test_;
  std::size_t asked_ = 0;
  std::size_t found_ = kUnknown;
};

// \[([^\]]*)\]\([^)]*\): the label cannot hold "]", so only the first "]"
// after a "[" can close it; the target runs to the first ")" after the "(".
Text stripLinks(const Text& text) {
  Text out;
  NextFinder closeBracket(text, [](char32_t c) { return c == U']'; });
  NextFinder closeParen(text, [](char32_t c) { return c == U')'; });
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == U'[') {
      const std::size_t close = closeBracket.from(i + 1);
      if (close != npos && close + 1 < text.size() && text[close + 1] == U'(') {
        const std::size_t end = closeParen.from(close + 2);
        if (end != npos) {
          out.append(text, i + 1, close - i - 1);
          i = end + 1;
          continue;
        }
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

// D(.+?)D for a one- or two-character delimiter D: the shortest non-empty
// content on one line that is followed by D.
Text stripDelimited(const Text& text, const Text& delimiter) {
  const std::size_t width = delimiter.size();
  auto at = [&](std::size_t i) { return text.compare(i, width, delimiter) == 0; };
  NextFinder lineEnd(text, isLineTerminator);
  // A closing delimiter starts where the content may end; for "**" that can
  // be inside a run of asterisks, so look for its first character and test.
  Text out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + width <= text.size() && at(i)) {
      const std::size_t contentStart = i + width;
      const std::size_t stop = lineEnd.from(contentStart);
      const std::size_t limit = stop == npos ? text.size() : stop;
      std::size_t close = npos;
      for (std::size_t j = contentStart + 1; j + width <= limit; ++j) {
        if (at(j)) {
          close = j;
          break;
        }
        // Nothing between here and the next delimiter character can close.
        const std::size_t next = text.find(delimiter[0], j + 1);
        if (next == npos || next >= limit) break;
        j = next - 1;
      }
      if (close != npos) {
        out.append(text, contentStart, close - contentStart);
        i = close + width;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

// `([^`]+)`: from a backtick to the next one, with something in between.
Text stripInlineCode(const Text& text) {
  Text out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == U'`') {
      const std::size_t close = text.find(U'`', i + 1);
      if (close != npos && close > i + 1) {
        out.append(text, i + 1, close - i - 1);
        i = close + 1;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

Text collapseSpace(const Text& text) {
  Text out;
  bool inRun = false;
  for (const char32_t c : text) {
    if (isRegexSpace(c)) {
      if (!inRun) out.push_back(U' ');
      inRun = true;
    } else {
      out.push_back(c);
      inRun = false;
    }
  }
  return out;
}

Text trim(const Text& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isTrimSpace(text[begin])) ++begin;
  while (end > begin && isTrimSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

Text decode(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  glong length = 0;
  gunichar* units = g_utf8_to_ucs4_fast(valid, -1, &length);
  Text decoded(reinterpret_cast<const char32_t*>(units), static_cast<std::size_t>(length));
  g_free(units);
  g_free(valid);
  return decoded;
}

std::string encode(const Text& text) {
  gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text.data()),
                               static_cast<glong>(text.size()), nullptr, nullptr, nullptr);
  std::string encoded = utf8 != nullptr ? utf8 : "";
  g_free(utf8);
  return encoded;
}

}  // namespace

std::string stripMarkdownPreview(std::string_view text) {
  Text result = decode(text);
  result = stripLinks(result);
  result = stripDelimited(result, U"**");
  result = stripDelimited(result, U"__");
  result = stripDelimited(result, U"*");
  result = stripDelimited(result, U"_");
  result = stripInlineCode(result);
  result = collapseSpace(result);
  return encode(trim(result));
}

std::string previewLine(std::string_view content) {
  return stripMarkdownPreview(textStart(content, 4 * kMaxShownTextBytes));
}

}  // namespace sorvane
