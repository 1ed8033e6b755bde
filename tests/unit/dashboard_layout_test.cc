// The dashboard's widget placement and titles, the metrics' age texts and
// column counts, and the links of the first-steps guide.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "config.h"
#include "l10n/app_localizations.h"
#include "screens/dashboard/onboarding_card.h"
#include "screens/metrics_screen.h"
#include "widgets/dashboard_masonry_grid.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;

// Builds a widget through the same JSON reading the dashboard uses. Keys in extra are merged last,
// so they add to the type and width or replace them.
DashboardWidget widget(const std::string& type, int width, const char* extra = nullptr) {
  Json json = {{"type", type}, {"width", width}};
  if (extra != nullptr) json.update(Json::parse(extra));
  return DashboardWidget::fromJson(json);
}

// Position and size alone, so expected layouts can be written as plain numbers; the defaulted
// comparison lets whole vectors be compared at once.
struct Cell {
  int col, row, colSpan, rowSpan;
  bool operator==(const Cell&) const = default;
};

std::vector<Cell> place(const std::vector<DashboardWidget>& widgets) {
  std::vector<Cell> cells;
  for (const auto& p : detail::_placeWidgetsDense(widgets)) {
    cells.push_back({p.col, p.row, p.colSpan, p.rowSpan});
  }
  return cells;
}

// The grid has six columns: widths 1, 2 and 3 span two, three and six of them. In the first case
// the full chart fills rows 0 and 1, then a third takes columns 0-1 and a half takes columns 2-4
// of row 2. One column is left there, too narrow for the last third, which moves to row 4. The
// hole-filling case shows that placement goes back: the third widget lands at row 1, beside a
// chart that began in row 0.
TEST(DashboardGridTest, DensePlacement) {
  const struct {
    const char* name;
    std::vector<DashboardWidget> widgets;
    std::vector<Cell> expected;
  } cases[] = {
      {"a third cannot take the one column left beside a half",
       {widget("chart", 3), widget("chart", 1), widget("chart", 2), widget("chart", 1)},
       {{0, 0, 6, 2}, {0, 2, 2, 2}, {2, 2, 3, 2}, {0, 4, 2, 2}}},
      {"three metric thirds share one row",
       {widget("metric", 1), widget("metric", 1), widget("metric", 1)},
       {{0, 0, 2, 1}, {2, 0, 2, 1}, {4, 0, 2, 1}}},
      {"a full-width world map takes three rows", {widget("world_map", 3)}, {{0, 0, 6, 3}}},
      {"a half-width world map takes two", {widget("world_map", 2)}, {{0, 0, 3, 2}}},
      {"a later half widget fills the hole beside an earlier one",
       {widget("metric", 2), widget("chart", 2), widget("metric", 2)},
       {{0, 0, 3, 1}, {3, 0, 3, 2}, {0, 1, 3, 1}}},
      {"unknown widths count as halves",
       {widget("online_users", 0), widget("top_countries", 7)},
       {{0, 0, 3, 1}, {3, 0, 3, 2}}},
      {"no widgets", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(place(c.widgets), c.expected) << c.name;
}

TEST(DashboardGridTest, WidgetsBeyondTheLastStartRowAreLeftOut) {
  // 100 full-width charts fill rows 0 to 199; the next one has no start row.
  std::vector<DashboardWidget> widgets(101, widget("chart", 3));
  const auto placements = detail::_placeWidgetsDense(widgets);
  ASSERT_EQ(placements.size(), 100u);
  // Charts are two rows high, so the hundredth starts at 99 * 2 = 198.
  EXPECT_EQ(placements.back().row, 198);
  // A small widget still finds no place: every start row below 200 is full.
  widgets.back() = widget("metric", 1);
  EXPECT_EQ(detail::_placeWidgetsDense(widgets).size(), 100u);
  // The dense list drops a widget without a place, while placeEachWidget keeps an empty entry for
  // it, so the caller can still tell which widget was left out.
  EXPECT_EQ(detail::placeEachWidget(widgets).back(), std::nullopt);
}

// A grid row is 145 high with a gap of 20 between rows, so n rows need n * 145 + (n - 1) * 20:
// 145, 310 and 475 for one, two and three rows. No placements give 0 rather than a negative gap.
// The stacked heights checked here are each 51 more than the grid height for the same number of
// rows: 145 + 51 = 196, 310 + 51 = 361 and 475 + 51 = 526.
TEST(DashboardGridTest, HeightsAndStackHeights) {
  EXPECT_EQ(detail::_gridTotalHeight({}), 0);
  EXPECT_EQ(detail::_gridTotalHeight(detail::_placeWidgetsDense({widget("metric", 1)})), 145);
  EXPECT_EQ(detail::_gridTotalHeight(detail::_placeWidgetsDense({widget("chart", 1)})), 310);
  EXPECT_EQ(detail::_gridTotalHeight(detail::_placeWidgetsDense({widget("world_map", 3)})), 475);
  EXPECT_EQ(detail::_gridTotalHeight(
                detail::_placeWidgetsDense({widget("chart", 3), widget("metric", 1)})),
            3 * 145 + 2 * 20);

  EXPECT_EQ(dashboardWidgetStackHeight(widget("online_users", 3).kind(), 3), 196);
  EXPECT_EQ(dashboardWidgetStackHeight(widget("metric", 1).kind(), 1), 196);
  EXPECT_EQ(dashboardWidgetStackHeight(widget("world_map", 3).kind(), 3), 526);
  EXPECT_EQ(dashboardWidgetStackHeight(widget("world_map", 2).kind(), 2), 361);
  EXPECT_EQ(dashboardWidgetStackHeight(widget("funnel", 3).kind(), 3), 361);
}

// Titles fall back step by step. A metric widget takes the title of the metric with its id, then
// the bare id when no metric matches, then the generic word when it has no id. A chart name wins
// over the generic word, and a type without a title of its own shows its raw type name.
TEST(DashboardGridTest, Titles) {
  const auto en = lookupAppLocalizations(Locale::parse("en"));
  const std::vector<MetricModel> metrics = {
      MetricModel::fromJson(Json::parse(R"({"id": "m1", "title": "Revenue"})")),
      MetricModel::fromJson(Json::parse(R"({"id": "m2", "title": ""})"))};
  const struct {
    DashboardWidget widget;
    std::string title;
  } cases[] = {
      {widget("events_7d", 2), "Events – last 7 days"},
      {widget("world_map", 3), "Users by country"},
      {widget("top_countries", 1), "Top countries"},
      {widget("online_users", 1), "Online users"},
      {widget("metric", 1, R"({"metric_id": "m1"})"), "Revenue"},
      // The metric's own title, even an empty one.
      {widget("metric", 1, R"({"metric_id": "m2"})"), ""},
      {widget("metric", 1, R"({"metric_id": "gone"})"), "gone"},
      {widget("metric", 1), "Metric"},
      {widget("chart", 2, R"({"chart_name": "Sign ups"})"), "Sign ups"},
      {widget("chart", 2), "Chart"},
      {widget("funnel", 2), "funnel"},
      {widget("funnel", 2, R"({"chart_name": "Checkout"})"), "Checkout"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dashboardWidgetTitle(*en, c.widget, metrics), c.title) << c.widget.type();
  }
}

TEST(MetricsFormatTest, UpdatedAgo) {
  const auto en = lookupAppLocalizations(Locale::parse("en"));
  const auto fr = lookupAppLocalizations(Locale::parse("fr"));
  // A fixed current time keeps the ages exact, however long the test takes to run.
  const MetricModel::TimePoint now = std::chrono::system_clock::from_time_t(1'700'000'000);
  // Ages are cut down to whole units, not rounded: one microsecond short of a minute is still
  // "just now", and 3599 s is 59 minutes. Days are the largest unit, so a year reads as 365d. A
  // time in the future, as a clock running behind would give, counts as just now.
  const struct {
    std::chrono::microseconds ago;
    const char* text;
  } cases[] = {
      {59s, "just now"},  {59'999'999us, "just now"}, {60s, "1m ago"},
      {3599s, "59m ago"}, {3600s, "1h ago"},          {86399s, "23h ago"},
      {86400s, "1d ago"}, {365 * 86400s, "365d ago"}, {-5min, "just now"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatUpdatedAgo(*en, now - c.ago, now), c.text) << c.ago.count();
  }
  // A metric that was never updated gets no text at all, which differs from an empty one.
  EXPECT_EQ(formatUpdatedAgo(*en, std::nullopt, now), std::nullopt);
  EXPECT_EQ(formatUpdatedAgo(*fr, now - 2 * 86400s, now), "il y a 2j");
  EXPECT_EQ(formatUpdatedAgo(*fr, now - 2h, now), "il y a 2h");
}

TEST(MetricsFormatTest, ColumnCountByWidth) {
  const struct {
    int width;
    int columns;
  } cases[] = {{300, 1}, {450, 1}, {451, 2}, {700, 2}, {701, 3}, {900, 3}};
  for (const auto& c : cases) EXPECT_EQ(detail::metricColumnCount(c.width), c.columns) << c.width;
}

// The route picks the path, and the fragment is percent-encoded so that a space or a second "#"
// cannot alter the link: "a b#c" becomes "a%20b%23c". A missing route, or one that is not a
// string, leads to the site's start page instead of failing.
TEST(OnboardingTest, StepUrls) {
  const std::string site(siteBaseUrl);
  const struct {
    const char* step;
    std::string url;
  } cases[] = {
      // The token page has no language segment.
      {R"({"route": "studio_tokens_new"})", site + "/my/tokens/new"},
      {R"({"route": "site_docs", "routeFragment": "install"})", site + "/en/docs#install"},
      {R"({"route": "site_docs"})", site + "/en/docs"},
      {R"({"route": "site_docs", "routeFragment": "a b#c"})", site + "/en/docs#a%20b%23c"},
      {R"({"route": "homepage"})", site},
      {R"({})", site},
      {R"({"route": 3})", site},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::_stepUrl(Json::parse(c.step)), c.url) << c.step;
}

TEST(OnboardingTest, OnlyShippedIconsBecomeAssetPaths) {
  EXPECT_EQ(detail::stepIconAsset("hash-01"), "assets/icons/hash-01.svg");
  EXPECT_EQ(detail::stepIconAsset("settings-01"), "assets/icons/settings-01.svg");
  // Names have to match a shipped icon exactly, including case and without the extension, so path
  // parts cannot lead out of the icon folder.
  for (const char* name : {"", "../../etc/passwd", "hash-01.svg", "nope", "HASH-01", "list/.."}) {
    EXPECT_EQ(detail::stepIconAsset(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace sorvane
