#include "utils/service_text.h"

#include <glib.h>

#include "utils/bidi_text.h"

namespace sorvane {

namespace {

std::string validUtf8(std::string_view text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return std::string(text);
  }
  gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(repaired);
  g_free(repaired);
  return out;
}

}  // namespace

std::string trimWhiteSpace(std::string_view text) {
  const std::string valid = validUtf8(text);
  const char* begin = valid.c_str();
  const char* end = begin + valid.size();
  while (begin < end && g_unichar_isspace(g_utf8_get_char(begin))) {
    begin = g_utf8_next_char(begin);
  }
  while (end > begin) {
    const char* previous = g_utf8_find_prev_char(begin, end);
    if (previous == nullptr || !g_unichar_isspace(g_utf8_get_char(previous))) break;
    end = previous;
  }
  return std::string(begin, end);
}

std::string boundedText(std::string_view text, std::size_t maxBytes) {
  std::string valid = withoutBidiControls(validUtf8(text));
  if (valid.size() <= maxBytes) return valid;
  // Back off to the start of the character the limit falls in.
  std::size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(valid[cut]) & 0xC0) == 0x80) --cut;
  valid.resize(cut);
  return valid + "…";
}

}  // namespace sorvane
