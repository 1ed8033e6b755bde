// The update checker against a feed served in-process, with this program's
// private keyring as the secure store.
#include "services/update_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config.h"
#include "core/debug.h"
#include "core/timer_source.h"
#include "platform.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::keyring;
using testing::runUntilComplete;

TEST(IsNewerTest, ComparesDottedSegmentsAsNumbers) {
  struct Case {
    const char* remote;
    const char* current;
    bool newer;
  };
  // Segments are compared from the left and a missing one reads as 0. "1.6.0-beta.1" splits at its
  // dots into 1, 6, "0-beta" and 1: the first three tie with 1.6.0, then the fourth, 1, beats the
  // missing 0, so it counts as newer although "1.6.0-beta" does not.
  for (const auto& c : std::vector<Case>{
           {"1.10.0", "1.9.3", true},  // by number, not as text
           {"1.9.3", "1.10.0", false},
           {"1.5.0", "1.5", false},  // a missing segment counts as 0
           {"1.5.0.1", "1.5.0", true},
           {"1.5", "1.5.0.1", false},
           {"1.6.0-beta", "1.6.0", false},  // "0-beta" counts as 0
           {"1.6.0-beta.1", "1.6.0", true},
           {"1.5.0", "1.5.0", false},
           {"2", "1.99.99", true},
           {"", "0.0.1", false},
           {"banana", "0", false},
       }) {
    EXPECT_EQ(_isNewer(c.remote, c.current), c.newer) << c.remote << " vs " << c.current;
  }
}

// UpdateService is used through static calls, so its feed address, its timer and its callback
// outlast a single test. The fixture sets them up for each test and takes them down again, with a
// feed server of the test's own.
class UpdateServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform p;
    p.secureStore = keyring();
    setPlatform(p);
    // The keyring is shared by the tests of this program. A version postponed by an earlier test
    // would otherwise still be stored and could silence an offer expected here.
    runUntilComplete(keyring()->remove(UpdateService::kPostponedKey));
    UpdateService::setFeedUrl(server.baseUrl() + "/desktop/p/latest.json");
  }
  void TearDown() override {
    // The callback given to start() captures the fixture, so the periodic check has to end here,
    // before the fixture's members are destroyed.
    UpdateService::stop();
    UpdateService::setFeedUrl("");
    setPlatform({});
  }

  // The answer stays in place for later requests too: one call can feed several checks in a row.
  void serveFeed(const json& feed) { server.replyWith({200, feed.dump()}); }

  // Runs one check to its end and returns whether it made an offer; the release itself is appended
  // to offers. With the default argument a postponed version stays silent, as in the periodic
  // check.
  bool check(bool ignorePostponed = false) {
    return runUntilComplete(UpdateService::_checkForUpdate(
        [this](const DesktopRelease& release) { offers.push_back(release); }, ignorePostponed));
  }

  testing::TestHttpServer server;
  std::vector<DesktopRelease> offers;
  // A failed check is reported on the debug output; keep it out of the log.
  ScopedDebugSink quiet{[](const std::string&) {}};
};

TEST_F(UpdateServiceTest, OffersANewerReleaseFromThePublicFeed) {
  // 1000.0.0 lies far above the program's own version, so the comparison cannot be what stops an
  // offer. The number under "other" shows that an unknown member is passed over.
  serveFeed({{"version", "1000.0.0"},
             {"linux_url", "https://example.com/sorvane.deb"},
             {"notes", "**Faster** start"},
             {"other", 3}});
  EXPECT_TRUE(check());
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].version, "1000.0.0");
  EXPECT_EQ(offers[0].linuxUrl, "https://example.com/sorvane.deb");
  EXPECT_EQ(offers[0].notes, "**Faster** start");
  EXPECT_EQ(server.lastRequest().method, "GET");
  EXPECT_EQ(server.lastRequest().target, "/desktop/p/latest.json");
  // The feed is public: the check must not send the user's token along.
  EXPECT_FALSE(server.lastRequest().hasHeader("authorization"));

  // Notes absent or null: offered with empty notes.
  for (const std::string notes : {"", R"(, "notes": null)"}) {
    // The body is put together as text so that the member can be missing altogether. The first
    // round ends right after the address, the second adds a null "notes" before the closing brace.
    server.replyWith(
        {200, R"({"version": "1000.0.1", "linux_url": "https://example.com/s.deb")" + notes + "}"});
    // Offers pile up across checks, so the list is emptied to let the size of 1 speak for this
    // round alone.
    offers.clear();
    EXPECT_TRUE(check()) << notes;
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].notes, "");
  }
}

TEST_F(UpdateServiceTest, NothingIsOfferedFromAFailedOrUnreadableFeed) {
  const std::string url = R"("linux_url": "https://example.com/s.deb")";
  struct Case {
    int status;
    std::string body;
  };
  // The 404 and 500 rows carry a body that would be offered under status 200, so the status alone
  // has to stop them. Most other rows spoil one thing in an otherwise good answer.
  for (const auto& c : std::vector<Case>{
           {404, R"({"version": "1000.0.0", )" + url + "}"},
           {500, R"({"version": "1000.0.0", )" + url + "}"},
           {204, ""},
           {200, "not json"},
           {200, R"(["1000.0.0"])"},
           {200, "{" + url + "}"},                               // no version
           {200, R"({"version": "1000.0.0"})"},                  // no download
           {200, R"({"version": null, )" + url + "}"},           // null version
           {200, R"({"version": 1000, )" + url + "}"},           // wrong type
           {200, R"({"version": "1000.0.0", "linux_url": 7})"},  // wrong type
           {200, R"({"version": "1000.0.0", "notes": ["x"], )" + url + "}"},
           {200, R"({"version": "0.0.1", )" + url + "}"},                               // older
           {200, R"({"version": ")" + std::string(appVersion) + R"(", )" + url + "}"},  // same
       }) {
    server.replyWith({c.status, c.body});
    // Passing true leaves postponement out of the decision, so a false result can only come from
    // the answer itself.
    EXPECT_FALSE(check(true)) << c.status << " " << c.body;
  }
  EXPECT_TRUE(offers.empty());

  // Nothing listening at all.
  UpdateService::setFeedUrl("http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) +
                            "/desktop/p/latest.json");
  // A refused connection has to end as a plain false; an exception out of the check would fail the
  // test here.
  EXPECT_FALSE(check(true));
  EXPECT_TRUE(offers.empty());
}

TEST_F(UpdateServiceTest, APostponedReleaseIsOfferedOnlyByAnExplicitCheck) {
  runUntilComplete(UpdateService::postpone("1000.5.0"));
  // What is stored is the version text itself, which is what a later check compares the feed's
  // version with.
  EXPECT_EQ(runUntilComplete(keyring()->read(UpdateService::kPostponedKey)), "1000.5.0");

  serveFeed({{"version", "1000.5.0"}, {"linux_url", "https://example.com/s.deb"}});
  EXPECT_FALSE(check()) << "the periodic check stays silent";
  EXPECT_TRUE(offers.empty());

  int upToDate = 0;
  // checkNow reports through one of two callbacks. Both are watched, to show that the offer came
  // and that "up to date" was not reported beside it.
  runUntilComplete(UpdateService::checkNow(
      [&] { ++upToDate; }, [&](const DesktopRelease& release) { offers.push_back(release); }));
  EXPECT_EQ(upToDate, 0);
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].version, "1000.5.0");

  // Postponing one release does not silence the next.
  serveFeed({{"version", "1000.5.1"}, {"linux_url", "https://example.com/s.deb"}});
  offers.clear();
  // 1000.5.0 is still stored as postponed. The feed now says 1000.5.1, which does not match it, so
  // even the check that respects postponement makes the offer.
  EXPECT_TRUE(check());
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].version, "1000.5.1");
}

TEST_F(UpdateServiceTest, AnExplicitCheckThatFindsNothingReportsUpToDate) {
  int upToDate = 0;
  const auto checkNow = [&] {
    // The counter and the list are not reset between the three calls, so the expected values below
    // are running totals: 1, then 2, then still 2 with one offer.
    runUntilComplete(UpdateService::checkNow(
        [&] { ++upToDate; }, [&](const DesktopRelease& release) { offers.push_back(release); }));
  };
  server.replyWith({503, "{}"});
  checkNow();
  EXPECT_EQ(upToDate, 1) << "a failed check reads as up to date";

  serveFeed({{"version", std::string(appVersion)}, {"linux_url", "https://example.com/s.deb"}});
  checkNow();
  EXPECT_EQ(upToDate, 2);
  EXPECT_TRUE(offers.empty());

  serveFeed({{"version", "1000.0.0"}, {"linux_url", "https://example.com/s.deb"}});
  checkNow();
  EXPECT_EQ(upToDate, 2);
  EXPECT_EQ(offers.size(), 1u);
}

TEST_F(UpdateServiceTest, StartChecksAtOnceThenEverySixHoursUntilStopped) {
  testing::ManualTimerSource clock;
  // With the manual clock installed before start(), the periodic timer lands on it and six hours
  // pass in a single advance().
  ScopedTimerSource installed(clock);
  serveFeed({{"version", "1000.0.0"}, {"linux_url", "https://example.com/s.deb"}});
  UpdateService::start([this](const DesktopRelease& release) { offers.push_back(release); });
  // The clock has not moved yet, so this first offer can only come from the check that start()
  // makes itself.
  ASSERT_TRUE(testing::iterateUntil([&] { return offers.size() == 1; }));

  // Starting again replaces the periodic check rather than adding one.
  UpdateService::start([this](const DesktopRelease& release) { offers.push_back(release); });
  ASSERT_TRUE(testing::iterateUntil([&] { return offers.size() == 2; }));

  clock.advance(UpdateService::kCheckInterval - 1ms);
  // One millisecond short of the interval nothing may be sent. Draining the loop gives a request
  // sent too early the chance to show up in the count, which stays at the two immediate checks.
  testing::drainMainLoop();
  EXPECT_EQ(server.requests().size(), 2u);
  clock.advance(1ms);
  ASSERT_TRUE(testing::iterateUntil([&] { return offers.size() == 3; }));
  clock.advance(UpdateService::kCheckInterval);
  ASSERT_TRUE(testing::iterateUntil([&] { return offers.size() == 4; }));
  // Two immediate checks and two intervals make 4. Had the first start() kept its timer, each
  // interval would have sent two requests and the total would be 6.
  EXPECT_EQ(server.requests().size(), 4u) << "one periodic check, not two";

  UpdateService::stop();
  // stop() must take its timer off the clock, which is local to this test and gone by the time
  // TearDown runs.
  EXPECT_EQ(clock.pending(), 0u);
}

}  // namespace
}  // namespace sorvane
