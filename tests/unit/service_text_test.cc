#include "utils/service_text.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(ServiceText, TrimsWhiteSpaceOfEveryScript) {
  const std::pair<const char*, const char*> cases[] = {
      {"  ada@example.com \t\n", "ada@example.com"},
      {"\u00A0ada@example.com\u00A0", "ada@example.com"},        // no-break space
      {"\u3000ada@example.com\u2003\u202F", "ada@example.com"},  // ideographic, em, narrow
      {"a d", "a d"},
      {"\u00A0\u3000 ", ""},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(trimWhiteSpace(text), expected) << text;
}

TEST(ServiceText, BoundsLengthAtACharacterBoundary) {
  EXPECT_EQ(boundedText("short", 10), "short");
  EXPECT_EQ(boundedText("abcdef", 3), "abc…");
  // "é" is two bytes: a limit inside it backs off to before it.
  EXPECT_EQ(boundedText("ab\u00e9cd", 3), "ab…");
  // Invalid bytes never reach a label.
  EXPECT_EQ(boundedText("a\xff"
                        "b",
                        10),
            "a\uFFFDb");
  EXPECT_LE(boundedText(std::string(1 << 20, 'x')).size(), kMaxShownTextBytes + 3);
}

TEST(ServiceText, OnlyALongTextsStartIsReadAndItStillSaysSomethingWasCut) {
  EXPECT_EQ(textStart("ab\u00e9cd", 3), "ab");
  EXPECT_EQ(textStart("ab\u00e9cd", 4), "ab\u00e9");
  EXPECT_EQ(textStart("abc", 10), "abc");
  // Direction controls fill the part that is read: what is left is still
  // marked as cut, never passed off as the whole text.
  std::string controls;
  for (int i = 0; i < 100; ++i) controls += "\u202E";
  EXPECT_EQ(boundedText(controls + std::string(1000, 'x'), 10), "…");
  // Invalid bytes grow as they are repaired; the bound holds.
  const std::string invalid(1 << 20, '\xff');
  const std::string shown = boundedText(invalid, 30);
  EXPECT_EQ(shown,
            std::string("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD") + "…");
}

TEST(ServiceText, LongRunsGetPlacesToWrapThatACopyLeavesOut) {
  const std::string zw = kZeroWidthSpace;
  const std::string run(kMaxUnbrokenRun, 'w');
  const std::pair<std::string, std::string> cases[] = {
      {"short words stay", "short words stay"},
      {run, run},
      {run + "w", run + zw + "w"},
      {run + run + " " + run, run + zw + run + " " + run},
      // Counted in characters, not bytes.
      {std::string(kMaxUnbrokenRun + 1, 'x') + "\u00e9",
       std::string(kMaxUnbrokenRun, 'x') + zw + "x\u00e9"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(breakableText(text), expected) << text;
    EXPECT_EQ(withoutBreaks(breakableText(text)), text);
  }
  // A run carried on across pieces.
  std::size_t carried = 0;
  std::string joined = breakableText(run.substr(0, 40), &carried);
  joined += breakableText(run.substr(0, 40), &carried);
  EXPECT_EQ(joined,
            std::string(kMaxUnbrokenRun, 'w') + zw + std::string(80 - kMaxUnbrokenRun, 'w'));
}

}  // namespace
}  // namespace sorvane
