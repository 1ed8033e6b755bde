#include "utils/markdown_preview.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "utils/service_text.h"

namespace sorvane {
namespace {

struct PreviewCase {
  const char* markdown;
  const char* preview;
};

void expectPreviews(const std::vector<PreviewCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(stripMarkdownPreview(c.markdown), c.preview) << '"' << c.markdown << '"';
  }
}

TEST(StripMarkdownPreview, EachPass) {
  expectPreviews({
      // 1. Links keep their label; the label may span lines, "]" ends it.
      {"See [the docs](docs/start) now", "See the docs now"},
      {"![logo](a.png)", "!logo"},
      {"[](x)", ""},
      {"[a\nb](x)", "a b"},
      {"[a] (x)", "[a] (x)"},
      {"[a](x", "[a](x"},
      {"[[a](x)", "[a"},
      {"[a](b(c)d)", "ad)"},
      // 2 and 3. Bold, the shortest span on one line.
      {"**bold** and __bold__", "bold and bold"},
      {"**a\nb**", "**a b**"},
      {"****", "**"},
      {"***a**", "*a"},
      // 4 and 5. Emphasis.
      {"*em* _em_", "em em"},
      {"snake_case_name", "snakecasename"},
      {"a * b * c", "a b c"},
      {"**", "**"},
      {"*a\u2028b*", "*a b*"},
      // 6. Inline code, across lines too.
      {"run `make` now", "run make now"},
      {"``", "``"},
      {"`a\nb`", "a b"},
      // 7 and the trim.
      {"one\n\n  two", "one two"},
      {"", ""},
      {" \t\r\n ", ""},
      {"a\u00A0\u3000\uFEFFb", "a b"},
      {"\u0085a\u0085", "a"},
  });
}

TEST(StripMarkdownPreview, PassesRunInOrder) {
  expectPreviews({
      // Links go first, so a marker in a target never pairs with the text.
      {"[x](a_b) c_d", "x c_d"},
      // Bold before emphasis: "**" is not two empty emphases.
      {"**a** *b*", "a b"},
      // Emphasis before code: an underscore inside backticks is still taken.
      {"`a_b_c`", "abc"},
      // Code after emphasis: the backticks of "*`x`*" survive pass 4.
      {"*`x`*", "x"},
      // Asterisks before underscores: "*_a*_" loses the asterisks first.
      {"*_a*_", "a"},
      // Line breaks collapse last, so bold does not cross them.
      {"**a\n**b**", "**a b"},
      // Headings and list markers are left alone.
      {"# Title\n- item", "# Title - item"},
      {"escaped \\*star\\*", "escaped \\star\\"},
  });
}

// The passes as std::wregex runs them on text short enough for it.
std::wstring referencePasses(std::wstring text) {
  static const std::wregex kPasses[] = {
      std::wregex(LR"(\[([^\]]*)\]\([^)]*\))"),
      std::wregex(LR"(\*\*(.+?)\*\*)"),
      std::wregex(LR"(__(.+?)__)"),
      std::wregex(LR"(\*(.+?)\*)"),
      std::wregex(LR"(_(.+?)_)"),
      std::wregex(LR"(`([^`]+)`)"),
  };
  for (const auto& pass : kPasses) text = std::regex_replace(text, pass, L"$1");
  return text;
}

// Random texts of markdown characters, compared against the regular
// expressions themselves: the hand-written passes must match them exactly.
TEST(StripMarkdownPreview, AgreesWithTheRegularExpressions) {
  const std::wstring alphabet = L"*_[]()`a\n";
  std::mt19937 random(20261215);
  for (int round = 0; round < 20000; ++round) {
    std::wstring text;
    const int length = static_cast<int>(random() % 14);
    for (int i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    std::wstring expected = std::regex_replace(referencePasses(text), std::wregex(LR"(\s+)"), L" ");
    const auto first = expected.find_first_not_of(L' ');
    expected = first == std::wstring::npos
                   ? L""
                   : expected.substr(first, expected.find_last_not_of(L' ') - first + 1);
    const std::string utf8Text(text.begin(), text.end());
    const std::string utf8Expected(expected.begin(), expected.end());
    ASSERT_EQ(stripMarkdownPreview(utf8Text), utf8Expected) << '"' << utf8Text << '"';
  }
}

// Long texts from the service are handled in one sweep per pass, where a
// backtracking matcher would run out of stack.
TEST(StripMarkdownPreview, LongTextsAndInvalidUtf8) {
  const std::string unclosed = "[" + std::string(200000, 'x');
  EXPECT_EQ(stripMarkdownPreview(unclosed), unclosed);
  std::string manyOpenings;
  for (int i = 0; i < 50000; ++i) manyOpenings += "*a\n[b]";
  const std::string preview = stripMarkdownPreview(manyOpenings);
  EXPECT_EQ(preview.size(), manyOpenings.size()) << "nothing pairs up, line breaks become spaces";
  EXPECT_EQ(stripMarkdownPreview("**" + std::string(300000, 'y') + "**"), std::string(300000, 'y'));
  const std::string mended = stripMarkdownPreview("a\xFF*b*");
  EXPECT_TRUE(g_utf8_validate(mended.c_str(), -1, nullptr));
  EXPECT_EQ(mended,
            "a\xEF\xBF\xBD"
            "b");
}

// A card's line reads only the start of a content: the same words as the whole
// content's preview there, and a megabyte costs no more than a page.
TEST(PreviewLine, IsThePreviewOfTheContentsStart) {
  EXPECT_EQ(previewLine("**Disk** at [95%](http://x) on `db-1`"), "Disk at 95% on db-1");
  std::string huge;
  while (huge.size() < (1 << 20)) huge += "**word** ";
  const std::string line = previewLine(huge);
  EXPECT_LE(line.size(), 4 * kMaxShownTextBytes);
  EXPECT_GT(line.size(), kMaxShownTextBytes) << "enough for any line to show";
  EXPECT_EQ(line.substr(0, 14), "word word word");
  EXPECT_EQ(stripMarkdownPreview(huge).substr(0, kMaxShownTextBytes),
            line.substr(0, kMaxShownTextBytes));
}

}  // namespace
}  // namespace sorvane
