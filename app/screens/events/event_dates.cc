/*
 * Turns event timestamps into text. Both formats go through parseLocal(), which yields a time in
 * the desktop's zone or null, and on null they fall back to the source text. The relative form
 * compares absolute times, so the zone matters to it only for timestamps without an offset and for
 * the date it prints after a week.
 */
#include "screens/events/event_dates.h"

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace sorvane {

namespace {

using DateTime = std::unique_ptr<GDateTime, decltype(&g_date_time_unref)>;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "2024-05-01": a date alone stands for its local midnight.
bool isDateOnly(const std::string& ts) {
  // Checks the shape alone: "2024-13-45" passes here and is refused by the parser later.
  if (ts.size() != 10 || ts[4] != '-' || ts[7] != '-') return false;
  for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!isDigit(ts[at])) return false;
  }
  return true;
}

// The time in the desktop's zone; null when `ts` is not ISO 8601. A time
// without an offset is local time.
DateTime parseLocal(const std::string& ts) {
  DateTime none(nullptr, g_date_time_unref);
  // The parser reads up to the first NUL; what follows it would be ignored.
  if (ts.empty() || ts.find('\0') != std::string::npos) return none;
  // GLib's parser does not accept a date without a time, so midnight is added.
  const std::string text = isDateOnly(ts) ? ts + "T00:00:00" : ts;
  GTimeZone* zone = g_time_zone_new_local();
  GDateTime* parsed = g_date_time_new_from_iso8601(text.c_str(), zone);
  g_time_zone_unref(zone);
  if (parsed == nullptr) return none;
  // A text with its own offset parses into that offset; the conversion makes the day and hour read
  // from it local.
  DateTime local(g_date_time_to_local(parsed), g_date_time_unref);
  g_date_time_unref(parsed);
  return local;
}

std::int64_t unixMicroseconds(GDateTime* time) {
  return g_date_time_to_unix(time) * G_USEC_PER_SEC + g_date_time_get_microsecond(time);
}

std::string dayMonthYear(GDateTime* time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%d", g_date_time_get_day_of_month(time),
                g_date_time_get_month(time), g_date_time_get_year(time));
  return text;
}

// The first `count` characters (not bytes) of `text`.
std::string firstCharacters(const std::string& text, long count) {
  // Repaired first because the character functions below expect valid UTF-8. The cut then falls
  // between characters, never inside one.
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string repaired = valid;
  g_free(valid);
  if (g_utf8_strlen(repaired.c_str(), static_cast<gssize>(repaired.size())) <= count) {
    return repaired;
  }
  const char* end = g_utf8_offset_to_pointer(repaired.c_str(), count);
  return {repaired.c_str(), end};
}

}  // namespace

std::string formatDate(const std::string& ts, std::chrono::system_clock::time_point now) {
  if (ts.empty()) return "";
  const DateTime time = parseLocal(ts);
  if (!time) return firstCharacters(ts, 10);
  const std::int64_t nowUs =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::int64_t elapsed = nowUs - unixMicroseconds(time.get());
  // Units are cut down, not rounded: 119 minutes gives 1 hour, and 6 days 23 hours gives 6 days. A
  // time in the future gives zero or less and so ends at "just now".
  const std::int64_t minutes = elapsed / (std::int64_t{60} * G_USEC_PER_SEC);
  if (minutes < 1) return "just now";
  if (minutes < 60) return std::to_string(minutes) + "m ago";
  const std::int64_t hours = minutes / 60;
  if (hours < 24) return std::to_string(hours) + "h ago";
  const std::int64_t days = hours / 24;
  if (days < 7) return std::to_string(days) + "d ago";
  return dayMonthYear(time.get());
}

std::string formatDate(const std::string& ts) {
  return formatDate(ts, std::chrono::system_clock::now());
}

std::string formatFullDate(const std::string& ts) {
  if (ts.empty()) return "";
  const DateTime time = parseLocal(ts);
  if (!time) return ts;
  char clock[32];
  std::snprintf(clock, sizeof clock, " %02d:%02d:%02d", g_date_time_get_hour(time.get()),
                g_date_time_get_minute(time.get()), g_date_time_get_second(time.get()));
  return dayMonthYear(time.get()) + clock;
}

}  // namespace sorvane
