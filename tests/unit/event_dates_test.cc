// The texts of event times. The test program runs with TZ=UTC; one test moves
// the desktop to another zone and back.
#include "screens/events/event_dates.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// 2024-03-20T12:00:00Z.
const Clock::time_point kNow = Clock::from_time_t(1710936000);

// "2024-03-20T11:59:01Z" for 59 s before kNow.
std::string isoUtc(Clock::time_point time) {
  GDateTime* utc = g_date_time_new_from_unix_utc(Clock::to_time_t(time));
  gchar* text = g_date_time_format(utc, "%Y-%m-%dT%H:%M:%SZ");
  std::string iso = text;
  g_free(text);
  g_date_time_unref(utc);
  return iso;
}

// Sets TZ while it lives, and puts the previous value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* current = g_getenv("TZ")) previous_ = current;
    g_setenv("TZ", zone, TRUE);
  }
  ~ScopedTimeZone() {
    if (previous_) {
      g_setenv("TZ", previous_->c_str(), TRUE);
    } else {
      g_unsetenv("TZ");
    }
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

TEST(FormatDate, CountsWholeUnitsBackFromNow) {
  struct Case {
    Clock::duration ago;
    const char* expected;
  };
  const Case cases[] = {
      {0s, "just now"},          {59s, "just now"},        {-1h, "just now"},  // in the future
      {60s, "1m ago"},           {61s, "1m ago"},          {59min + 59s, "59m ago"},
      {90min, "1h ago"},         {23h + 59min, "23h ago"}, {25h, "1d ago"},
      {6 * 24h + 23h, "6d ago"}, {7 * 24h, "13/03/2024"},  {8 * 24h, "12/03/2024"},
  };
  for (const Case& c : cases) {
    const auto ts = isoUtc(kNow - c.ago);
    EXPECT_EQ(formatDate(ts, kNow), c.expected) << ts;
  }
}

TEST(FormatDate, ShowsTheStartOfWhatItCannotRead) {
  EXPECT_EQ(formatDate("", kNow), "");
  EXPECT_EQ(formatDate("yesterday", kNow), "yesterday");
  EXPECT_EQ(formatDate("2024-05-01xyz", kNow), "2024-05-01");
  // Characters, not bytes: "é" is two bytes.
  EXPECT_EQ(formatDate("éééééééééééé", kNow), "éééééééééé");
}

TEST(FormatDate, ReadsOffsetsFractionsAndBareDates) {
  EXPECT_EQ(formatDate("2024-03-20T13:58:30+02:00", kNow), "1m ago");
  EXPECT_EQ(formatDate("2024-03-20T11:58:59.999Z", kNow), "1m ago");
  // Without an offset the time is local time (UTC here).
  EXPECT_EQ(formatDate("2024-03-20T10:00:00", kNow), "2h ago");
  EXPECT_EQ(formatDate("2024-03-19", kNow), "1d ago");
  EXPECT_EQ(formatDate("1999-12-31T10:00:00Z", kNow), "31/12/1999");
}

TEST(FormatFullDate, ShowsLocalDateAndTime) {
  EXPECT_EQ(formatFullDate("2024-03-05T07:08:09Z"), "05/03/2024 07:08:09");
  EXPECT_EQ(formatFullDate("2024-03-05T07:08:09+02:00"), "05/03/2024 05:08:09");
  EXPECT_EQ(formatFullDate("2024-12-31T23:59:59.5-01:00"), "01/01/2025 00:59:59");
  EXPECT_EQ(formatFullDate(""), "");
  EXPECT_EQ(formatFullDate("not a date"), "not a date");
  EXPECT_EQ(formatFullDate("2024-05-01xyz"), "2024-05-01xyz");
  EXPECT_EQ(formatFullDate(std::string("2024-03-05T07:08:09Z\0junk", 25)),
            std::string("2024-03-05T07:08:09Z\0junk", 25));
}

TEST(EventDates, FollowTheDesktopsTimeZone) {
  // Seven hours east of UTC, without daylight saving.
  const ScopedTimeZone zone("XYZ-7");
  EXPECT_EQ(formatFullDate("2024-03-05T20:00:00Z"), "06/03/2024 03:00:00");
  EXPECT_EQ(formatFullDate("2024-03-05T20:00:00"), "05/03/2024 20:00:00");
  // Eight days back from kNow is 12/03 in UTC but already 13/03 here.
  EXPECT_EQ(formatDate("2024-03-12T20:00:00Z", kNow), "13/03/2024");
}

}  // namespace
}  // namespace sorvane
