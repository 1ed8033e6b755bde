/*
 * Checks what happens around opening the window: saved geometry is turned into text and back, a
 * saved position is moved onto the displays that exist now, and the wait for a navigator context
 * ends. The geometry tests are plain calls; the navigator test runs on a manual clock, so its five
 * seconds pass without real waiting.
 */
#include <gtest/gtest.h>

#include "main.h"
#include "shell/app_shell.h"
#include "shell/tray_menu.h"
#include "support/manual_timer_source.h"
#include "utils/window_placement.h"

namespace sorvane {
namespace {

TEST(WindowGeometry, ValuesRoundTripAsShortestTextWithAFraction) {
  EXPECT_EQ(formatGeometryValue(1512), "1512.0");
  EXPECT_EQ(formatGeometryValue(-20), "-20.0");
  EXPECT_EQ(formatGeometryValue(0.1), "0.1");
  EXPECT_EQ(formatGeometryValue(895.5), "895.5");
  // Exact equality is meant: the shortest text must still parse back to the same double, even for
  // 1/3.
  for (double value : {1512.0, 0.1, 1.0 / 3, -1e-7, 12345.678}) {
    EXPECT_EQ(parseGeometryValue(formatGeometryValue(value)), value);
  }
}

TEST(WindowGeometry, AnythingButANumberCountsAsMissing) {
  // The whole text has to be a finite number, so a trailing space or unit makes it count as
  // missing.
  for (const char* text : {"", "abc", "12px", "1512.0 ", "nan", "inf", "0x"}) {
    EXPECT_FALSE(parseGeometryValue(std::string(text))) << text;
  }
  EXPECT_FALSE(parseGeometryValue(std::nullopt));
  EXPECT_EQ(parseGeometryValue(std::string("1512")), 1512.0);
}

TEST(WindowPlacement, KeepsReachablePositionsAndPullsLostOnesBack) {
  // The second rectangle is the work area; on the left display it starts 32 below the top.
  const std::vector<facilities::Display> displays{
      {"left", {0, 0, 1920, 1080}, {0, 32, 1920, 1048}, 1, true},
      {"right", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1, false},
  };
  const facilities::Size size{1512, 895};
  struct Case {
    facilities::Point saved;
    facilities::Point expected;
  };
  const Case cases[] = {
      {{100, 100}, {100, 100}},    // on the first monitor
      {{2000, 50}, {2000, 50}},    // on the second monitor
      {{-1400, 10}, {-1400, 10}},  // mostly off-screen but grabbable
      {{5000, 300}, {1920, 129}},  // the second monitor was unplugged at x 5000
      {{100, -2000}, {100, 32}},   // far above: into the first work area
      {{-3000, -3000}, {0, 32}},   // lost to the upper left
  };
  for (const auto& c : cases) {
    // For {5000, 300} the window is wider than the right display, so x becomes its left edge,
    // 1920, and y becomes 1024 - 895 = 129. {-1400, 10} leaves 112 pixels visible and stays as it
    // is.
    EXPECT_EQ(clampOntoDisplays(c.saved, size, displays), c.expected)
        << c.saved.x << "," << c.saved.y;
  }
  // Without displays there is nothing to clamp to, so the position comes back unchanged.
  EXPECT_EQ(clampOntoDisplays({9999, 9999}, size, {}), (facilities::Point{9999, 9999}));
}

}  // namespace
}  // namespace sorvane

namespace sorvane {
namespace {

TEST(NavigatorContext, GivesUpAfterFiftyAttemptsOneHundredMillisecondsApart) {
  testing::ManualTimerSource clock;
  ScopedTimerSource installed(clock);
  auto context = _waitForNavigatorContext();
  // One millisecond short of 50 * 100 ms.
  clock.advance(std::chrono::milliseconds(4999));
  EXPECT_FALSE(context.isReady());
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(context.isReady());
  EXPECT_EQ(context.get(), nullptr);

  // A navigator that appears meanwhile is found at the next attempt.
  ViewContext root;
  auto later = _waitForNavigatorContext();
  // 250 ms falls between two attempts; the next one, at 300 ms, lies within the second advance.
  clock.advance(std::chrono::milliseconds(250));
  _navigatorKey().attach(&root);
  clock.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(later.isReady());
  EXPECT_EQ(later.get(), &root);
  // The key outlives this test while root is a local, so it must be detached before root is
  // destroyed.
  _navigatorKey().detach(&root);
}

}  // namespace
}  // namespace sorvane
