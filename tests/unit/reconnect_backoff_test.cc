/*
 * Checks the waiting times between reconnection attempts. The bases are 3, 6, 12, 30 and 60
 * seconds, after which 60 repeats until reset(). Each base is multiplied by 0.8 + 0.2 * r, with r
 * taken from the random source.
 */
#include "services/reconnect_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorvane {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

TEST(ReconnectBackoff, GrowsThenStaysAtOneMinuteScaledByTheRandomFactor) {
  double r = 0.0;
  // The source captures r by reference, so assigning r below steers the next delay.
  ReconnectBackoff backoff([&] { return r; });
  // The lowest factor, 0.8, on every base.
  const std::vector<microseconds> lowest{microseconds(2'400'000),  microseconds(4'800'000),
                                         microseconds(9'600'000),  microseconds(24'000'000),
                                         microseconds(48'000'000), microseconds(48'000'000)};
  for (const auto expected : lowest) EXPECT_EQ(backoff.nextDelay(), expected);

  backoff.reset();
  r = 0.5;
  // After the reset the base is 3 s again: 3 s * 0.9 = 2.7 s.
  EXPECT_EQ(backoff.nextDelay(), microseconds(2'700'000));
  // Values outside [0, 1] are clamped: at most the full base.
  r = 7.0;
  EXPECT_EQ(backoff.nextDelay(), seconds(6));
  r = -3.0;
  // The third base with r clamped to 0: 12 s * 0.8 = 9.6 s.
  EXPECT_EQ(backoff.nextDelay(), microseconds(9'600'000));
  // Rounded to whole microseconds.
  r = 1.0 / 3.0;
  // The fourth base: 30 s * (0.8 + 0.2 / 3) = 26 s.
  EXPECT_EQ(backoff.nextDelay(), microseconds(26'000'000));
}

TEST(ReconnectBackoff, TheSecureSourceStaysWithinTheSchedule) {
  ReconnectBackoff backoff;
  for (int i = 0; i < 200; ++i) {
    const double r = ReconnectBackoff::secureRandom();
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
  for (const auto base : {seconds(3), seconds(6), seconds(12), seconds(30), seconds(60)}) {
    const auto delay = backoff.nextDelay();
    EXPECT_GE(delay, microseconds(base) * 8 / 10);
    EXPECT_LE(delay, microseconds(base));
  }
}

}  // namespace
}  // namespace sorvane
