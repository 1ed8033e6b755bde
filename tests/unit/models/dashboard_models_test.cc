/*
 * Checks how the dashboard's records are read from JSON and what they derive from it. Small JSON
 * literals go through a model's fromJson, and the tests then look at the accessors or expect a
 * JsonTypeError. What recurs is the line between lenient and strict reading: absent or null
 * members take defaults, while a member of the wrong type mostly fails the whole record. The
 * exceptions, such as the online user count and user metadata, have cases of their own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "models/app_user_model.h"
#include "models/dashboard_stats.h"
#include "models/metric_model.h"
#include "models/opt_out_data.h"
#include "models/widget_model.h"

namespace sorvane {
namespace {

Json parse(const char* json) { return Json::parse(json); }

// An absent width is 2 and an absent position 0. A number must be an integer in the JSON itself:
// 2.0 is refused although its value is whole, because the parser reads it as a float.
TEST(DashboardWidgetTest, DefaultsAndIntegerRules) {
  const auto full = DashboardWidget::fromJson(parse(
      R"({"id": "w1", "type": "chart", "position": 3, "width": 1, "metric_id": null,
          "chart_id": "c9", "chart_name": "Revenue"})"));
  EXPECT_EQ(full.id(), "w1");
  EXPECT_EQ(full.type(), "chart");
  EXPECT_EQ(full.position(), 3);
  EXPECT_EQ(full.width(), 1);
  // An explicit null reads as no value and does not throw, even though a number in the same kind
  // of member, as with chart_id below, does.
  EXPECT_EQ(full.metricId(), std::nullopt);
  EXPECT_EQ(full.chartId(), "c9");
  EXPECT_EQ(full.chartName(), "Revenue");

  const auto bare = DashboardWidget::fromJson(parse("{}"));
  EXPECT_EQ(bare.width(), 2);
  EXPECT_EQ(bare.position(), 0);
  EXPECT_EQ(bare.type(), "");
  // Widths the grid does not know are kept; the grid decides what they mean.
  EXPECT_EQ(DashboardWidget::fromJson(parse(R"({"width": 7})")).width(), 7);

  for (const char* json : {R"({"width": 2.0})", R"({"width": "2"})", R"({"position": 1.5})",
                           R"({"type": 3})", R"({"chart_id": 12})"}) {
    EXPECT_THROW(DashboardWidget::fromJson(parse(json)), JsonTypeError) << json;
  }
}

// The match is on the exact text: case counts and spaces are not trimmed, so "Chart" and " metric"
// are unknown. Null and absent types are unknown too and do not throw.
TEST(DashboardWidgetTest, TheTypeNamesTheKindExactly) {
  const std::pair<const char*, WidgetKind> cases[] = {
      {R"({"type": "events_7d"})", WidgetKind::events7d},
      {R"({"type": "top_countries"})", WidgetKind::topCountries},
      {R"({"type": "world_map"})", WidgetKind::worldMap},
      {R"({"type": "online_users"})", WidgetKind::onlineUsers},
      {R"({"type": "metric"})", WidgetKind::metric},
      {R"({"type": "chart"})", WidgetKind::chart},
      {R"({"type": "funnel"})", WidgetKind::unknown},
      {R"({"type": "Chart"})", WidgetKind::unknown},
      {R"({"type": " metric"})", WidgetKind::unknown},
      {R"({"type": "events_7d "})", WidgetKind::unknown},
      {R"({"type": ""})", WidgetKind::unknown},
      {R"({"type": null})", WidgetKind::unknown},
      {R"({})", WidgetKind::unknown},
  };
  for (const auto& [json, kind] : cases) {
    const auto widget = DashboardWidget::fromJson(parse(json));
    EXPECT_EQ(widget.kind(), kind) << json;
  }
  // An unknown kind keeps its text: the dashboard shows it.
  EXPECT_EQ(DashboardWidget::fromJson(parse(R"({"type": "funnel"})")).type(), "funnel");
}

// This count is read leniently: an unusable value gives 0 where other members would throw. Spaces
// around the digits are allowed, but the whole text must be a decimal integer, so "12.5" gives 0
// and not 12. The twenty nines exceed the 64-bit maximum of 9223372036854775807 and also give 0,
// not the nearest limit.
TEST(DashboardStatsTest, OnlineUsersTakesIntegersAndDecimalTextOnly) {
  const std::vector<std::pair<const char*, std::int64_t>> cases = {
      {R"({"online_users": 12})", 12},
      {R"({"online_users": "12"})", 12},
      {R"({"online_users": " 7 "})", 7},
      {R"({"online_users": "-3"})", -3},
      {R"({"online_users": 12.0})", 0},
      {R"({"online_users": "12.5"})", 0},
      {R"({"online_users": "0x1F"})", 0},
      {R"({"online_users": "many"})", 0},
      {R"({"online_users": true})", 0},
      {R"({"online_users": null})", 0},
      {R"({"online_users": [1]})", 0},
      {R"({})", 0},
      {R"({"online_users": "99999999999999999999"})", 0},
  };
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(DashboardStats::fromJson(parse(json)).onlineUsers(), expected) << json;
  }
}

// A null list is an empty one, but a list holding anything other than objects is refused, so
// [null] throws where null does not. The flag must be a real boolean, and onboarding an object.
TEST(DashboardStatsTest, ListsFlagAndGuide) {
  const auto stats = DashboardStats::fromJson(parse(
      R"({"events_7d": [{"d": "mon", "n": 3}], "top_countries": [{"code": "VN"}, {"code": "FR"}],
          "world_map": null, "guide_hidden": true, "onboarding": {"steps": []}})"));
  // The size is asserted first because the next line indexes the list, which would be undefined on
  // an empty one.
  ASSERT_EQ(stats.events7d().size(), 1u);
  // Comparing the dumped text checks the order of the keys as well, which comparing values need
  // not do.
  EXPECT_EQ(stats.events7d()[0].dump(), R"({"d":"mon","n":3})");
  EXPECT_EQ(stats.topCountries().size(), 2u);
  EXPECT_TRUE(stats.worldMap().empty());
  EXPECT_TRUE(stats.guideHidden());
  ASSERT_TRUE(stats.onboarding().has_value());

  const auto bare = DashboardStats::fromJson(parse("{}"));
  EXPECT_TRUE(bare.events7d().empty());
  EXPECT_FALSE(bare.guideHidden());
  EXPECT_FALSE(bare.onboarding().has_value());

  // copyWith returns a new record with the flag set; the source must keep its own value, as the
  // second check shows.
  const auto hidden = bare.copyWith(true);
  EXPECT_TRUE(hidden.guideHidden());
  EXPECT_FALSE(bare.guideHidden());

  for (const char* json :
       {R"({"events_7d": [1]})", R"({"top_countries": {"a": 1}})", R"({"world_map": [null]})",
        R"({"guide_hidden": "true"})", R"({"guide_hidden": 1})", R"({"onboarding": []})",
        R"({"onboarding": "x"})"}) {
    EXPECT_THROW(DashboardStats::fromJson(parse(json)), JsonTypeError) << json;
  }
}

// The value type selects the suffix: percent adds " %", currency adds its code when there is one.
// Without a value a dash stands alone, with no suffix. A display_value counts for the text type
// only, and a text metric lacking one shows its value.
TEST(MetricModelTest, DisplayValueFollowsTheValueType) {
  // Number texts keep the kind and never use an exponent: 3 stays "3", 3.0 stays "3.0", 1e-05 is
  // written out as 0.00001, and 2e16 gets all its digits plus ".0".
  const std::vector<std::pair<const char*, std::string>> cases = {
      {R"({"value_type": "percent", "value": 12.5})", "12.5 %"},
      {R"({"value_type": "currency", "value": 3})", "3"},
      {R"({"value_type": "currency", "value": 3, "currency": "EUR"})", "3 EUR"},
      {R"({"value_type": "currency"})", "\u2014"},
      {R"({"value": null})", "\u2014"},
      {R"({"value_type": "text", "display_value": "High", "value": 3})", "High"},
      {R"({"value_type": "text", "value": 3})", "3"},
      {R"({"value_type": "count", "display_value": "ignored", "value": 3.0})", "3.0"},
      {R"({"value": "ready"})", "ready"},
      {R"({"value": -0.25})", "-0.25"},
      {R"({"value_type": "percent", "value": 1e-05})", "0.00001 %"},
      {R"({"value": 2e16})", "20000000000000000.0"},
      {R"({"value": true})", "true"},
  };
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(MetricModel::fromJson(parse(json)).displayValue(), expected) << json;
  }
}

// Several members have a second key that is read when the first is absent or null. The timestamp
// must be a string, but whether it is a usable date is settled separately and gives an empty
// result, not an exception.
TEST(MetricModelTest, FallbackKeysTimestampAndTypes) {
  const auto metric = MetricModel::fromJson(parse(
      R"({"metric_id": "m1", "name": "MRR", "icon_image": "e.png", "icon_bg": "#000",
          "unit": "EUR", "updated_at": "2024-05-01T10:00:00Z"})"));
  EXPECT_EQ(metric.id(), "m1");
  EXPECT_EQ(metric.title(), "MRR");
  EXPECT_EQ(metric.emojiImage(), "e.png");
  EXPECT_EQ(metric.emojiBg(), "#000");
  ASSERT_TRUE(metric.updatedAtDate().has_value());
  // Seconds since 1970 in UTC: 19844 days of 86400 seconds are 1714521600, and ten hours add
  // 36000. A reading in local time would miss this number on a machine set to another zone.
  EXPECT_EQ(
      std::chrono::duration_cast<std::chrono::seconds>(metric.updatedAtDate()->time_since_epoch())
          .count(),
      1714557600);

  EXPECT_EQ(MetricModel::fromJson(parse(R"({"id": "a", "metric_id": "b"})")).id(), "a");
  // The first non-null key is the one read; a fallback beside it may hold
  // anything, while one that is taken must be a string.
  const auto taken = MetricModel::fromJson(parse(
      R"({"id": "a", "metric_id": 5, "title": "t", "name": false, "emoji_image": "e.png",
          "icon_image": {}, "emoji_bg": "#fff", "icon_bg": 3})"));
  EXPECT_EQ(taken.id(), "a");
  EXPECT_EQ(taken.title(), "t");
  EXPECT_EQ(taken.emojiImage(), "e.png");
  EXPECT_EQ(taken.emojiBg(), "#fff");
  EXPECT_EQ(MetricModel::fromJson(parse(R"({"id": null, "metric_id": "m"})")).id(), "m");
  // The last two are well formed but lie far from the present. A 64-bit count of nanoseconds, as
  // some standard libraries use for system_clock, only spans about 1677 to 2262, so converting
  // such years could overflow; the result must be empty instead.
  for (const char* unusable : {"yesterday", "1012-05-01T10:00:00Z", "9999-12-31T23:59:59Z"}) {
    const Json json = {{"updated_at", unusable}};
    EXPECT_FALSE(MetricModel::fromJson(json).updatedAtDate()) << unusable;
  }
  EXPECT_FALSE(MetricModel::fromJson(parse("{}")).updatedAtDate());
  // A date without a time is enough.
  EXPECT_TRUE(MetricModel::fromJson(parse(R"({"updated_at": "2024-05-01"})")).updatedAtDate());

  // With a null id the fallback is the key taken, so its number is refused; beside a usable id the
  // same kind of value passed above.
  for (const char* json :
       {R"({"unit": 5})", R"({"value_type": 1})", R"({"id": 7})", R"({"id": null, "metric_id": 7})",
        R"({"name": false})", R"({"updated_at": 1714557600})", R"({"currency": ["EUR"]})"}) {
    EXPECT_THROW(MetricModel::fromJson(parse(json)), JsonTypeError) << json;
  }
}

// An id may be a number and is kept as its text. The display name falls back to that id when
// display_as is empty or absent, so a record with neither shows an empty name.
TEST(AppUserModelTest, IdTextDisplayNameAndMetadata) {
  const auto numeric = AppUserModel::fromJson(parse(R"({"id": 42, "display_as": ""})"));
  EXPECT_EQ(numeric.id(), "42");
  EXPECT_EQ(numeric.displayName(), "42");

  const auto named = AppUserModel::fromJson(parse(
      R"({"id": "c1", "uuid": "u1", "display_as": "Ann", "created_at": "2024",
          "updated_at": "2025", "country_code": "VN", "metadata": {"plan": "pro", "age": 3}})"));
  EXPECT_EQ(named.displayName(), "Ann");
  EXPECT_EQ(named.uuid(), "u1");
  EXPECT_EQ(named.countryCode(), "VN");
  ASSERT_TRUE(named.metadata().has_value());
  EXPECT_EQ(named.metadata()->dump(), R"({"plan":"pro","age":3})");

  // Metadata that is not an object is dropped without failing the user, unlike a wrong type in the
  // text members below.
  EXPECT_FALSE(AppUserModel::fromJson(parse(R"({"metadata": [1]})")).metadata().has_value());
  EXPECT_EQ(AppUserModel::fromJson(parse("{}")).id(), "");
  EXPECT_EQ(AppUserModel::fromJson(parse("{}")).displayName(), "");

  for (const char* json :
       {R"({"uuid": 5})", R"({"display_as": 1})", R"({"country_code": {}})", "[]"}) {
    EXPECT_THROW(AppUserModel::fromJson(parse(json)), JsonTypeError) << json;
  }
}

// An entry needs a non-empty project and a non-empty stream. Incomplete entries and non-objects
// are skipped, so two of the six remain, in their original order; unknown keys such as "extra" are
// ignored.
TEST(OptOutDataTest, KeepsCompleteStreamEntriesInOrder) {
  const auto data = OptOutData::fromJson(parse(
      R"({"opted_out_project_ids": ["p1", "p2"],
          "opted_out_streams": [
            {"project_id": "p1", "stream": "checkout"},
            {"project_id": "", "stream": "x"},
            {"project_id": "p1"},
            "not an object",
            {"project_id": "p3", "stream": null},
            {"project_id": "p2", "stream": "signups", "extra": 1}]})"));
  EXPECT_EQ(data.optedOutProjectIds(), (std::vector<std::string>{"p1", "p2"}));
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(data.optedOutStreams(),
            (std::vector<OptedOutStream>{{"p1", "checkout"}, {"p2", "signups"}}));

  const auto empty =
      OptOutData::fromJson(parse(R"({"opted_out_project_ids": null, "opted_out_streams": null})"));
  EXPECT_TRUE(empty.optedOutProjectIds().empty());
  EXPECT_TRUE(empty.optedOutStreams().empty());

  // Skipping covers what is missing, not what is mistyped: a number or boolean as project or
  // stream fails the whole record, and so does a non-string project id.
  for (const char* json :
       {R"({"opted_out_project_ids": ["p1", 2]})", R"({"opted_out_project_ids": "p1"})",
        R"({"opted_out_streams": [{"project_id": 1, "stream": "s"}]})",
        R"({"opted_out_streams": [{"project_id": "p", "stream": false}]})",
        R"({"opted_out_streams": {}})", "[]"}) {
    EXPECT_THROW(OptOutData::fromJson(parse(json)), JsonTypeError) << json;
  }
}

}  // namespace
}  // namespace sorvane
