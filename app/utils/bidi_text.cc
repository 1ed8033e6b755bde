#include "utils/bidi_text.h"

namespace sorvane {

namespace {

// The UTF-8 length of the direction control that starts at `at`, or 0.
std::size_t controlLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const std::size_t left = text.size() - at;
  // U+061C ARABIC LETTER MARK.
  if (left >= 2 && byte(0) == 0xD8 && byte(1) == 0x9C) return 2;
  if (left < 3 || byte(0) != 0xE2) return 0;
  if (byte(1) == 0x80) {
    const unsigned char last = byte(2);
    // U+200E, U+200F; U+202A–U+202E.
    if (last == 0x8E || last == 0x8F || (last >= 0xAA && last <= 0xAE)) return 3;
  } else if (byte(1) == 0x81) {
    // U+2066–U+2069.
    if (byte(2) >= 0xA6 && byte(2) <= 0xA9) return 3;
  }
  return 0;
}

}  // namespace

std::string withoutBidiControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t length = controlLength(text, at)) {
      at += length;
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace sorvane
