/*
 * Fetches the screen info facility by name from a registry and checks that the displays it reports
 * make sense together: one primary, a real size, a work area inside the bounds.
 */
#include "facilities/screen_info/screen_info.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "environment.h"

namespace {

TEST(ScreenInfoTest, DescribesTheTestDisplay) {
  ASSERT_TRUE(facility_test::initGtk()) << "needs a display";
  engine::FacilityRegistry registry(nullptr);
  facilities::registerScreenInfo(*registry.registrarFor(facilities::kScreenInfoName));
  auto info = registry.get<facilities::ScreenInfo>(facilities::kScreenInfoName);
  ASSERT_NE(info, nullptr);

  const auto displays = info->displays();
  ASSERT_FALSE(displays.empty());
  // Xvfb designates no primary monitor; callers still need one.
  EXPECT_EQ(std::count_if(displays.begin(), displays.end(), [](auto& d) { return d.primary; }), 1);
  for (const auto& display : displays) {
    EXPECT_GT(display.bounds.width, 0);
    EXPECT_GT(display.bounds.height, 0);
    EXPECT_GE(display.workArea.x, display.bounds.x);
    EXPECT_GE(display.workArea.y, display.bounds.y);
    // Compares right edges, not widths: on a 1280 wide display at x 0, a work area that starts at
    // 50 may be at most 1230 wide.
    EXPECT_LE(display.workArea.x + display.workArea.width, display.bounds.x + display.bounds.width);
    EXPECT_LE(display.workArea.y + display.workArea.height,
              display.bounds.y + display.bounds.height);
    EXPECT_GE(display.scaleFactor, 1);
  }
}

}  // namespace
