/*
 * Cuts chart data and dashboard rows down to the limits in ChartPageBounds before a page draws
 * them. Both public JSON functions take their argument by value, edit that copy in place and
 * return it. Lists are shortened first and texts cut afterwards, so no work goes into entries that
 * are dropped.
 */
#include "models/chart_page_data.h"

#include <glib.h>

#include <limits>
#include <string>
#include <utility>

#include "utils/service_text.h"

namespace sorvane {

namespace {

// The ellipsis is one of the characters a cut label keeps.
constexpr std::string_view kEllipsis = "…";

void cutTexts(Json& value, std::size_t maxChars) {
  if (value.is_string()) value = boundedLabel(value.get_ref<const std::string&>(), maxChars);
}

// Drops the tail and keeps the order; a value that is not an array is left alone.
void keepFirst(Json& list, std::size_t count) {
  if (list.is_array() && list.size() > count) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(count), list.end());
  }
}

}  // namespace

std::string boundedLabel(std::string_view text, std::size_t maxChars) {
  // Repaired and without direction controls, uncut: the cut below is by
  // characters, not bytes.
  std::string clean = boundedText(text, std::numeric_limits<std::size_t>::max());
  const auto length = static_cast<std::size_t>(g_utf8_strlen(clean.c_str(), -1));
  if (length <= maxChars) return clean;
  // Must come before the subtraction below, which would wrap around for an unsigned zero.
  if (maxChars == 0) return "";
  // One character is left free for the ellipsis: with maxChars 5, "abcdefg" is cut after 4
  // characters and becomes "abcd…". The offset is turned into a byte position, so a multi-byte
  // character is never split.
  const char* end = g_utf8_offset_to_pointer(clean.c_str(), static_cast<glong>(maxChars - 1));
  clean.resize(static_cast<std::size_t>(end - clean.c_str()));
  return clean.append(kEllipsis);
}

Json boundChartData(Json data) {
  if (!data.is_object()) return data;
  Json bounded = std::move(data);
  for (const char* title : {"name", "title"}) {
    if (auto it = bounded.find(title); it != bounded.end()) {
      cutTexts(*it, ChartPageBounds::kMaxTitleChars);
    }
  }
  if (auto labels = bounded.find("labels"); labels != bounded.end() && labels->is_array()) {
    keepFirst(*labels, ChartPageBounds::kMaxPoints);
    for (Json& label : *labels) cutTexts(label, ChartPageBounds::kMaxLabelChars);
  }
  if (auto sets = bounded.find("datasets"); sets != bounded.end() && sets->is_array()) {
    keepFirst(*sets, ChartPageBounds::kMaxSeries);
    for (Json& set : *sets) {
      if (!set.is_object()) continue;
      if (auto label = set.find("label"); label != set.end()) {
        cutTexts(*label, ChartPageBounds::kMaxLabelChars);
      }
      // Uses the same limit as the labels above, so the values that remain still match the labels
      // by index.
      if (auto points = set.find("data"); points != set.end()) {
        keepFirst(*points, ChartPageBounds::kMaxPoints);
      }
    }
  }
  return bounded;
}

Json boundDashboardRows(Json data) {
  if (!data.is_object()) return data;
  Json bounded = std::move(data);
  auto rows = bounded.find("rows");
  if (rows == bounded.end() || !rows->is_array()) return bounded;
  keepFirst(*rows, ChartPageBounds::kMaxPoints);
  for (Json& row : *rows) {
    if (!row.is_object()) continue;
    // Iterating an object visits its values, so the row's keys stay uncut.
    for (Json& value : row) cutTexts(value, ChartPageBounds::kMaxLabelChars);
  }
  return bounded;
}

}  // namespace sorvane
