/*
 * Checks how versions are compared and how a response header turns that comparison into a
 * forced-update requirement. A version is split into numbers, the numbers are compared in order,
 * and the result decides whether the shared minimum version is set or cleared. That value is
 * reached through one accessor and notifies its listeners on change.
 */
#include "services/force_update_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane {
namespace {

// Dots separate the numbers and the part after "+" goes last, or 0 when there is none. A part that
// is not a plain number, or is too large, counts as 0: "2.x.1+b7" gives 2, 0, 1, 0.
TEST(VersionTest, SegmentsAppendTheBuildNumber) {
  const std::vector<std::pair<std::string, std::vector<std::int64_t>>> cases = {
      {"1.4.2+37", {1, 4, 2, 37}},
      {"1.5.0", {1, 5, 0, 0}},
      {"1.5", {1, 5, 0}},
      {"1.6.0-beta", {1, 6, 0, 0}},
      {"2.x.1+b7", {2, 0, 1, 0}},
      {"1.2+3+4", {1, 2, 3}},
      {"", {0, 0}},
      {"+", {0, 0}},
      {"..", {0, 0, 0, 0}},
      {"99999999999999999999.1", {0, 1, 0}},
  };
  for (const auto& [version, segments] : cases) {
    EXPECT_EQ(_versionSegments(version), segments) << version;
  }
}

// "1.2+5" becomes 1, 2, 5 and "1.2.1" becomes 1, 2, 1, 0, so the build number 5 beats the patch
// number 1.
TEST(VersionTest, BelowMinimumComparesSegmentsWithTheBuildNumberWhereItFalls) {
  struct Case {
    const char* current;
    const char* minimum;
    bool below;
  };
  for (const auto& c : std::vector<Case>{
           {"1.9.9+120", "2.0.0", true},
           {"1.9.9+120", "1.0.0", false},
           {"1.4.2+37", "1.4.2", false},
           {"1.4.2+37", "1.4.2+38", true},
           {"1.2+5", "1.2.1", false},  // the build number stands third here
           {"1.10.0+1", "1.9.0", false},
           {"1.5.0+0", "1.5", false},
           {"1.0.0+1", "not a version", false},
           {"1.0.0+1", "1.0.0.2", true},
       }) {
    EXPECT_EQ(_isBelowMinVersion(c.current, c.minimum), c.below)
        << c.current << " vs " << c.minimum;
  }
}

TEST(ForceUpdateStateTest, HeaderSetsLiftsOrLeavesTheRequirement) {
  auto& required = forceUpdateMinVersion();
  // Cleared before listening, so the reset is not counted.
  required.set(std::nullopt);
  int notifications = 0;
  auto subscription = required.addListener([&] { ++notifications; });
  const std::string running = "1.9.9+120";
  const auto header = [](std::string value) {
    return HttpHeaders{{"x-min-app-version-desktop", std::move(value)}};
  };

  detail::applyMinVersionHeader(header("2.0.0"), running);
  EXPECT_EQ(required.get(), "2.0.0");
  detail::applyMinVersionHeader(header("2.0.0"), running);
  detail::applyMinVersionHeader({}, running);
  detail::applyMinVersionHeader(header(""), running);
  EXPECT_EQ(required.get(), "2.0.0");
  EXPECT_EQ(notifications, 1);

  detail::applyMinVersionHeader(header("2.1"), running);
  EXPECT_EQ(required.get(), "2.1");
  // The running 1.9.9 satisfies 1.0.0, so the requirement is lifted. That is the third change,
  // after 2.0.0 and 2.1; the repeated, missing and empty headers notified nobody.
  detail::applyMinVersionHeader(header("1.0.0"), running);
  EXPECT_EQ(required.get(), std::nullopt);
  EXPECT_EQ(notifications, 3);
}

}  // namespace
}  // namespace sorvane
