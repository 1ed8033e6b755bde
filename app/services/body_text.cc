/*
 * Decodes a body in two steps: it reads the type and charset from the content type, then picks a
 * conversion. The choice ends in validUtf8(), which repairs bad sequences, or in latin1ToUtf8(),
 * which has a character for every byte, so a charset that GLib cannot convert still gives text.
 */
#include "services/body_text.h"

#include <glib.h>

namespace sorvane {

namespace {

std::string lowerAscii(std::string_view text) {
  // An empty view may hold a null pointer, for which GLib would return null and not a string.
  if (text.empty()) return {};
  gchar* lowered = g_ascii_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out(lowered);
  g_free(lowered);
  return out;
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const auto begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  // For " utf-8 " begin is 1 and the last non-blank is at 5, so 5 characters are kept.
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

// Every byte is a Latin-1 character, so the conversion cannot fail.
std::string latin1ToUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  gsize written = 0;
  gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                               "ISO-8859-1", nullptr, &written, nullptr);
  if (converted == nullptr) return {};
  // The length comes from `written`, so a zero byte in the body does not cut the text short.
  std::string text(converted, written);
  g_free(converted);
  return text;
}

std::string validUtf8(std::string_view bytes) {
  if (g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)) return std::string(bytes);
  gchar* repaired = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(repaired);
  g_free(repaired);
  return out;
}

}  // namespace

std::string decodeBodyText(std::string_view contentType, std::string_view bytes) {
  const auto semicolon = contentType.find(';');
  // Without a semicolon the position is npos, and the whole value is taken as the type.
  const std::string mimeType = lowerAscii(trim(contentType.substr(0, semicolon)));
  std::string charset;
  auto rest =
      semicolon == std::string_view::npos ? std::string_view() : contentType.substr(semicolon + 1);
  // Takes the first charset parameter and skips others: `text/html; charset="UTF-8"` gives utf-8,
  // with the quotes stripped. An empty value counts as no charset.
  while (!rest.empty()) {
    const auto end = rest.find(';');
    const auto parameter = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (lowerAscii(trim(parameter.substr(0, equals))) != "charset") continue;
    auto value = trim(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    charset = lowerAscii(value);
    break;
  }

  if (charset.empty()) {
    return mimeType == "application/json" ? validUtf8(bytes) : latin1ToUtf8(bytes);
  }
  if (charset == "utf-8" || charset == "utf8") return validUtf8(bytes);
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii") {
    return latin1ToUtf8(bytes);
  }
  gsize written = 0;
  GError* error = nullptr;
  gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                               charset.c_str(), nullptr, &written, &error);
  if (converted == nullptr) {
    // An unknown charset, or bytes that are not in it.
    g_clear_error(&error);
    return latin1ToUtf8(bytes);
  }
  std::string text = validUtf8(std::string_view(converted, written));
  g_free(converted);
  return text;
}

}  // namespace sorvane
