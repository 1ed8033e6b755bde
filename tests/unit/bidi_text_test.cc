// Text from outside cannot reorder itself or what follows it on screen.
#include <gtest/gtest.h>

#include <string>

#include "utils/bidi_text.h"
#include "utils/service_text.h"

namespace sorvane {
namespace {

TEST(BidiText, ShownTextHoldsNoDirectionControl) {
  const struct {
    const char* name;
    const char* control;
  } controls[] = {
      {"LRE U+202A", "\u202A"}, {"RLE U+202B", "\u202B"}, {"PDF U+202C", "\u202C"},
      {"LRO U+202D", "\u202D"}, {"RLO U+202E", "\u202E"}, {"LRI U+2066", "\u2066"},
      {"RLI U+2067", "\u2067"}, {"FSI U+2068", "\u2068"}, {"PDI U+2069", "\u2069"},
      {"LRM U+200E", "\u200E"}, {"RLM U+200F", "\u200F"}, {"ALM U+061C", "\u061C"},
  };
  for (const auto& c : controls) {
    // Every label's text is bounded on its way in: that is where they go.
    EXPECT_EQ(boundedText(std::string("invoice") + c.control + "gnp.exe"), "invoicegnp.exe")
        << c.name;
    EXPECT_EQ(boundedText(std::string(c.control) + c.control), "") << c.name;
  }
  EXPECT_EQ(boundedText("a\u202Eb\u2067c\u2069d\u202C"), "abcd");
}

TEST(BidiText, EverythingElseIsKept) {
  // Neighbours of the controls in UTF-8, joiners that emoji sequences need,
  // right-to-left scripts, and bytes that are not UTF-8 at all.
  for (const std::string text :
       {"\u2010\u202F\u2065\u206A\u061B\u061D", "\U0001F469\u200D\U0001F4BB",
        "\u05E9\u05DC\u05D5\u05DD", "\u0645\u0631\u062D\u0628\u0627", "a\xE2\x80", "\xD8",
        "\xE2\x81"}) {
    EXPECT_EQ(withoutBidiControls(text), text);
  }
}

}  // namespace
}  // namespace sorvane
