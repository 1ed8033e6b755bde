// What the chart pages are given of the service's chart data and dashboard
// rows. The service's data is drawn as it comes, but a page laid out around
// a thousand-character label or a hundred series has no room left to plot,
// and tens of thousands of points keep its web process busy: the page gets
// the data cut to bounds that no sensible chart reaches.
//
//   runJavaScript("window.renderChart('" + escapeJsonForJs(boundChartData(data).dump()) + "')");
//
// Only what the pages draw is cut; other members pass as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "models/record_fields.h"

namespace sorvane {

struct ChartPageBounds {
  // Of an axis label, a legend entry and a text member of a dashboard row,
  // in characters; longer ones end in "…" within the bound.
  static constexpr std::size_t kMaxLabelChars = 40;
  // Of the chart's title, read out to assistive technology.
  static constexpr std::size_t kMaxTitleChars = 200;
  // Labels, values of one series, rows of a dashboard card: the first ones.
  static constexpr std::size_t kMaxPoints = 500;
  static constexpr std::size_t kMaxSeries = 20;
};

// `text` cut to at most `maxChars` characters, the last of them "…" when it
// was cut. Invalid UTF-8 is repaired and direction controls are removed.
std::string boundedLabel(std::string_view text,
                         std::size_t maxChars = ChartPageBounds::kMaxLabelChars);

// A chart data object ({"type", "name", "labels", "datasets": [{"label",
// "data"}]}) within the bounds. Anything that is not an object, or members
// of other types than the page expects, pass unchanged: the page skips them.
Json boundChartData(Json data);

// A dashboard card's data ({"rows": [...]}) within the bounds: at most
// kMaxPoints rows, each row's text members cut like labels.
Json boundDashboardRows(Json data);

}  // namespace sorvane
