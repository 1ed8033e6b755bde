// Shared by the text fuzzers: what every text the client shows must be.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sorvane::fuzz {

inline std::string_view inputText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Valid UTF-8, NUL included (GLib's validator stops at NUL when given no
// length, so the length is always given).
inline void requireUtf8(std::string_view text) {
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) __builtin_trap();
}

}  // namespace sorvane::fuzz
