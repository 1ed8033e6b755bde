// Decoding of response bodies by their Content-Type charset: the header
// value, a newline, then the body bytes. The text must always be UTF-8.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/body_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const auto contentType = input.substr(0, newline);
  const auto body =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  const std::string text = sorvane::decodeBodyText(contentType, body);
  // GLib's validator stops at NUL, which Latin-1 bodies may carry; check the
  // pieces between them.
  std::string_view rest = text;
  while (true) {
    const auto nul = rest.find('\0');
    const auto piece = rest.substr(0, nul);
    if (!g_utf8_validate_len(piece.data(), piece.size(), nullptr)) __builtin_trap();
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return 0;
}
