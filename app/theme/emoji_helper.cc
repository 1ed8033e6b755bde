#include "theme/emoji_helper.h"

#include <glib.h>

#include <string>

namespace sorvane {

namespace {

constexpr std::uint32_t kBadgeGrey = 0xFFEEF2F4;
// The value is read into a 64-bit integer: more digits than that holds is a
// failed parse, like any other malformed value.
constexpr std::size_t kMaxDigits = 16;

}  // namespace

std::optional<std::uint32_t> parseEmojiBg(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string digits = "FF";
  const std::size_t hash = value->find('#');
  if (hash == std::string_view::npos) {
    digits += *value;
  } else {
    digits.append(value->substr(0, hash)).append(value->substr(hash + 1));
  }
  if (digits.size() > kMaxDigits) return kBadgeGrey;
  std::uint64_t number = 0;
  for (const char c : digits) {
    const int digit = g_ascii_xdigit_value(c);
    if (digit < 0) return kBadgeGrey;
    number = (number << 4) | static_cast<std::uint64_t>(digit);
  }
  return static_cast<std::uint32_t>(number & 0xFFFFFFFFu);
}

Gdk::RGBA rgbaFromArgb(std::uint32_t argb) {
  Gdk::RGBA colour;
  colour.set_rgba_u(static_cast<gushort>(((argb >> 16) & 0xFF) * 257),
                    static_cast<gushort>(((argb >> 8) & 0xFF) * 257),
                    static_cast<gushort>((argb & 0xFF) * 257),
                    static_cast<gushort>(((argb >> 24) & 0xFF) * 257));
  return colour;
}

}  // namespace sorvane
