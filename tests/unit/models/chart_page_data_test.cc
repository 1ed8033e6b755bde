/*
 * Checks how chart and dashboard data is bounded before a page shows it. Oversized JSON is built
 * in memory, handed to the bounding functions, and the result is compared with the limits in
 * ChartPageBounds. Lists lose their tail, long texts lose theirs to an ellipsis, and values of an
 * unexpected shape come back as they were.
 */
#include "models/chart_page_data.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvane {
namespace {

// Takes a string rather than a char, so a multi-byte letter is repeated whole; times counts
// pieces, not bytes.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ChartPageData, LabelsAreCutByCharactersWithAnEllipsis) {
  // Exactly at the limit, so it must come back uncut; one more character makes the next case lose
  // two and gain the ellipsis.
  const std::string forty(ChartPageBounds::kMaxLabelChars, 'a');
  // The ellipsis counts towards the limit. Thirty pairs are sixty characters; nineteen pairs and
  // one more character make 39, and the ellipsis is the fortieth, so a cut may split a pair.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"Sign ups", "Sign ups"},
      {forty, forty},
      {forty + "b", std::string(39, 'a') + "…"},
      // Characters, not bytes: forty-one two-byte letters keep thirty-nine.
      {repeat("é", 41), repeat("é", 39) + "…"},
      {repeat("日本", 30), repeat("日本", 19) + "日…"},
      // Repaired, and no direction control reorders what follows it.
      {"a\xff"
       "b",
       "a\uFFFDb"},
      {"\u202Eevil", "evil"},
  };
  for (const auto& c : cases) EXPECT_EQ(boundedLabel(c.text), c.expected) << c.text;
}

TEST(ChartPageData, AChartKeepsItsFirstPointsAndSeriesWithCutTexts) {
  Json data = {{"id", "c1"},
               {"type", "line"},
               {"unit", "€"},
               {"name", std::string(1000, 'n')},
               {"labels", Json::array()},
               {"datasets", Json::array()}};
  for (int i = 0; i < 2000; ++i) data["labels"].push_back(i == 0 ? std::string(300, 'L') : "d");
  data["labels"].push_back(7);  // not a text: passed on, the page shows it as it is
  for (int s = 0; s < 30; ++s) {
    Json set = {{"label", std::string(100, 's')}, {"data", Json::array()}};
    for (int i = 0; i < 2000; ++i) set["data"].push_back(i);
    data["datasets"].push_back(set);
  }
  // An entry that is no object still takes its place among the counted series and is passed on.
  data["datasets"][1] = "not a series";

  const Json bounded = boundChartData(data);
  EXPECT_EQ(bounded["id"], "c1");
  EXPECT_EQ(bounded["type"], "line");
  EXPECT_EQ(bounded["unit"], "€");
  EXPECT_EQ(bounded["name"], std::string(ChartPageBounds::kMaxTitleChars - 1, 'n') + "…");
  // ASSERT stops the test here on a wrong size, because indexing a const Json array past its end
  // is undefined.
  ASSERT_EQ(bounded["labels"].size(), ChartPageBounds::kMaxPoints);
  EXPECT_EQ(bounded["labels"][0], std::string(ChartPageBounds::kMaxLabelChars - 1, 'L') + "…");
  EXPECT_EQ(bounded["labels"][1], "d");
  ASSERT_EQ(bounded["datasets"].size(), ChartPageBounds::kMaxSeries);
  EXPECT_EQ(bounded["datasets"][1], "not a series");
  const Json& first = bounded["datasets"][0];
  EXPECT_EQ(first["label"], std::string(ChartPageBounds::kMaxLabelChars - 1, 's') + "…");
  ASSERT_EQ(first["data"].size(), ChartPageBounds::kMaxPoints);
  // Points were pushed as their own index, so 499 at index 499 shows the leading points are kept,
  // not a sample of them.
  EXPECT_EQ(first["data"][499], 499);

  // Data within the bounds, and data of other shapes, pass unchanged.
  for (const char* unchanged :
       {R"({"type": "bar", "labels": ["a", "b"], "datasets": [{"label": "x", "data": [1, 2]}]})",
        R"({"labels": "a", "datasets": {"label": 3}})", R"([1, 2])", R"("text")", "null"}) {
    EXPECT_EQ(boundChartData(Json::parse(unchanged)), Json::parse(unchanged)) << unchanged;
  }
}

TEST(ChartPageData, DashboardRowsAreCountedAndTheirTextsCut) {
  Json rows = Json::array();
  for (int i = 0; i < 800; ++i) rows.push_back({{"date", "2024-05-27"}, {"count", i}});
  rows[0]["date"] = std::string(5000, 'x');
  rows[1] = nullptr;
  // The text beside the rows is longer than a label may be, yet stays whole: only texts inside
  // rows are cut.
  const Json bounded = boundDashboardRows({{"rows", rows}, {"other", std::string(100, 'o')}});
  ASSERT_EQ(bounded["rows"].size(), ChartPageBounds::kMaxPoints);
  EXPECT_EQ(bounded["rows"][0]["date"],
            std::string(ChartPageBounds::kMaxLabelChars - 1, 'x') + "…");
  EXPECT_EQ(bounded["rows"][0]["count"], 0);
  EXPECT_TRUE(bounded["rows"][1].is_null());
  EXPECT_EQ(bounded["rows"][2], rows[2]);
  EXPECT_EQ(bounded["other"], std::string(100, 'o'));
  EXPECT_EQ(boundDashboardRows(Json{{"rows", "none"}}), (Json{{"rows", "none"}}));
}

}  // namespace
}  // namespace sorvane
