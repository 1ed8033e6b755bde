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

std::string breakableText(std::string_view text, std::size_t* run) {
  std::size_t own = 0;
  std::size_t& length = run != nullptr ? *run : own;
  std::string out;
  out.reserve(text.size() + text.size() / kMaxUnbrokenRun * 3);
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    const char* next = g_utf8_find_next_char(at, end);
    if (next == nullptr) next = end;
    const gunichar c = g_utf8_get_char(at);
    if (g_unichar_isspace(c) || c == 0x200B) {
      length = 0;
    } else if (++length > kMaxUnbrokenRun) {
      out += kZeroWidthSpace;
      length = 1;
    }
    out.append(at, next);
    at = next;
  }
  return out;
}

std::string withoutBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const std::string_view mark = kZeroWidthSpace;
  std::size_t from = 0;
  for (std::size_t found = text.find(mark); found != std::string_view::npos;
       found = text.find(mark, from)) {
    out.append(text.substr(from, found - from));
    from = found + mark.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string_view textStart(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t cut = maxBytes;
  // A continuation byte at the cut means a character straddles it; a run of
  // more than three is invalid anyway and is cut where it stands.
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
       ++back) {
    --cut;
  }
  return text.substr(0, cut);
}

std::string boundedText(std::string_view text, std::size_t maxBytes) {
  // Only the start can be shown. Repairing and removing direction controls
  // change its length, so a few times the bound is read, not a megabyte.
  const std::size_t reach = maxBytes >= text.size() / 4 ? text.size() : 4 * maxBytes + 4;
  const std::string_view start = textStart(text, reach);
  std::string valid = withoutBidiControls(validUtf8(start));
  if (valid.size() <= maxBytes) {
    return start.size() == text.size() ? valid : valid + "…";
  }
  // Back off to the start of the character the limit falls in.
  std::size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(valid[cut]) & 0xC0) == 0x80) --cut;
  valid.resize(cut);
  return valid + "…";
}

}  // namespace sorvane
