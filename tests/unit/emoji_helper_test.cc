/*
 * Checks how an emoji's background text becomes a 32-bit ARGB number, and how that number becomes
 * a GTK colour. A missing value stays missing, while text that cannot be parsed gives a fixed
 * grey.
 */
#include "theme/emoji_helper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace sorvane {
namespace {

struct BgCase {
  const char* value;
  std::uint32_t expected;
};

// Makes a failed comparison print readable colours; the ten characters and the ending NUL fit in
// 16 bytes.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

TEST(ParseEmojiBg, ReadsTheValueBehindAnOpaqueAlpha) {
  constexpr std::uint32_t kGrey = 0xFFEEF2F4;
  // "FF" is put before the digits, and the low 32 bits are kept. "80FFE4B5" is read as FF80FFE4B5,
  // so its own alpha survives, while "#abc" is read as FFabc. Fourteen digits plus the prefix fill
  // 64 bits; fifteen overflow.
  const BgCase cases[] = {
      {"#FFE4B5", 0xFFFFE4B5},
      {"#ffe4b5", 0xFFFFE4B5},
      {"FFE4B5", 0xFFFFE4B5},
      {"80FFE4B5", 0x80FFE4B5},
      {"#80FFE4B5", 0x80FFE4B5},
      // The prefix alone parses: short values are (nearly) transparent.
      {"#", 0x000000FF},
      {"", 0x000000FF},
      {"#abc", 0x000FFABC},
      // Only the first "#" goes, wherever it is.
      {"FF#E4B5", 0xFFFFE4B5},
      {"##FFE4B5", kGrey},
      // Not hexadecimal.
      {"blue", kGrey},
      {"#FFE4B5 ", kGrey},
      {" #FFE4B5", kGrey},
      {"0xFFE4B5", kGrey},
      {"-1", kGrey},
      {"+1", kGrey},
      {"#FF\xEF\xBC\xA6", kGrey},
      // Up to what a 64-bit integer holds; beyond, a failed parse.
      {"#12345678ABCDEF", 0x78ABCDEF},
      {"#123456789ABCDEF", kGrey},
  };
  for (const auto& c : cases) {
    const auto colour = parseEmojiBg(std::string_view(c.value));
    ASSERT_TRUE(colour) << c.value;
    EXPECT_EQ(hex(*colour), hex(c.expected)) << '"' << c.value << '"';
  }
  EXPECT_EQ(parseEmojiBg(std::string_view("#FF\0E4", 6)), kGrey) << "an embedded NUL";
  EXPECT_EQ(parseEmojiBg(std::nullopt), std::nullopt);
}

TEST(ParseEmojiBg, ColourKeepsAlphaAndChannels) {
  const Gdk::RGBA colour = rgbaFromArgb(0x80FFE4B5);
  EXPECT_DOUBLE_EQ(colour.get_red(), 1.0);
  EXPECT_DOUBLE_EQ(colour.get_green(), 0xE4 / 255.0);
  EXPECT_DOUBLE_EQ(colour.get_blue(), 0xB5 / 255.0);
  EXPECT_DOUBLE_EQ(colour.get_alpha(), 0x80 / 255.0);
}

}  // namespace
}  // namespace sorvane
