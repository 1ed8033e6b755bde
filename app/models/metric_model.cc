/*
 * Reads a metric from the service's JSON and renders its value for display. fromJson stores the
 * members and derives the time point from the text it has just stored, so an unreadable date keeps
 * its text but has no time point. A text member of the wrong type throws out of the whole build.
 * displayValue later works from the stored members alone.
 */
#include "models/metric_model.h"

#include <glib.h>

namespace sorvane {

using namespace fields;

namespace detail {

std::optional<std::chrono::system_clock::time_point> parseIso8601(const std::string& text) {
  // GLib wants a time; a bare date means its midnight.
  const bool dateOnly = text.size() == 10 && text[4] == '-' && text[7] == '-';
  const std::string full = dateOnly ? text + "T00:00:00" : text;
  GTimeZone* local = g_time_zone_new_local();
  // The zone counts for text without an offset; a "Z" or "+02:00" in the text wins over it. The
  // parsed date holds its own reference, so the zone can be released at once.
  GDateTime* parsed = g_date_time_new_from_iso8601(full.c_str(), local);
  g_time_zone_unref(local);
  if (parsed == nullptr) return std::nullopt;
  const gint64 seconds = g_date_time_to_unix(parsed);
  const gint64 micros = g_date_time_get_microsecond(parsed);
  g_date_time_unref(parsed);
  // The clock counts nanoseconds and so spans only the years 1678 to 2261;
  // a date outside them is no real update time and would overflow.
  using std::chrono::system_clock;
  // The second taken off leaves room for the microseconds added below: with nanosecond ticks the
  // maximum is 9223372036 whole seconds, so the limit is 9223372035.
  constexpr auto kReach =
      std::chrono::duration_cast<std::chrono::seconds>(system_clock::duration::max()).count() - 1;
  if (seconds > kReach || seconds < -kReach) return std::nullopt;
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
      std::chrono::seconds(seconds) + std::chrono::microseconds(micros)));
}

}  // namespace detail

MetricModel MetricModel::fromJson(const Json& json) {
  requireObject(json, "a metric");
  checkString(json, "unit");
  MetricModel metric;
  metric.id_ = firstString(json, {"id", "metric_id"}, OtherKeys::unread).value_or("");
  metric.title_ = firstString(json, {"title", "name"}, OtherKeys::unread).value_or("");
  if (const Json* value = present(json, "value")) metric.value_ = *value;
  metric.emojiImage_ = firstString(json, {"emoji_image", "icon_image"}, OtherKeys::unread);
  metric.emojiBg_ = firstString(json, {"emoji_bg", "icon_bg"}, OtherKeys::unread);
  metric.rawDisplayValue_ = optionalString(json, "display_value");
  metric.valueType_ = optionalString(json, "value_type");
  metric.currency_ = optionalString(json, "currency");
  metric.updatedAt_ = optionalString(json, "updated_at");
  if (metric.updatedAt_) metric.updatedAtDate_ = detail::parseIso8601(*metric.updatedAt_);
  return metric;
}

std::string MetricModel::displayValue() const {
  // A "text" metric without its own display text falls through and shows the value itself.
  if (valueType_ == "text" && rawDisplayValue_) return *rawDisplayValue_;
  if (!value_) return "\u2014";
  std::string text = plainText(*value_);
  if (valueType_ == "currency") return currency_ ? text + " " + *currency_ : text;
  if (valueType_ == "percent") return text + " %";
  return text;
}

}  // namespace sorvane
