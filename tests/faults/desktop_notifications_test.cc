// The desktop's notification server missing, then hanging, while events
// arrive over the realtime channel: the events are kept, the window goes on
// drawing, and what waits for the server stays bounded.
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include "core/timer_source.h"
#include "services/notification_rate.h"
#include "services/notification_service.h"
#include "support/manual_timer_source.h"
#include "support/notification_server.h"
#include "support/pictures.h"
#include "support/signed_in_fixture.h"
#include "support/test_socket_server.h"
#include "utils/cache_files.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::iterateUntil;
using testing::Reply;

class NotificationServerFaultsTest : public testing::SignedInTest {
 protected:
  void SetUp() override {
    SignedInTest::SetUp();
    testing::runUntilComplete(NotificationService::init({}, server_.baseUrl()));
    // A fresh icon in the cache: each event's notification is handed to the
    // notifier as its frame arrives, without a download first.
    const auto cache = privateCacheDirectory();
    ASSERT_TRUE(cache.has_value());
    ASSERT_TRUE(
        writeCacheFile(*cache + "/sorvane_emoji_1f514.png", testing::encodePicture(16, 16, "png")));
    window_.add(label_);
    window_.show_all();
  }
  void TearDown() override {
    testing::runUntilComplete(NotificationService::init({}));
    SignedInTest::TearDown();
  }

  Reply answer(const testing::RecordedRequest& request) override {
    if (request.target == "/realtime/ticket") return Reply{200, R"({"ticket":"t"})"};
    return Reply{404, "", "text/plain"};
  }

  // Pushes `count` events, numbered on from the last, and waits until the
  // realtime client holds the newest.
  void pushEvents(int count) {
    for (int i = 0; i < count; ++i) {
      ++pushed_;
      socket_.send(json{{"type", "notification"},
                        {"event_id", "e" + std::to_string(pushed_)},
                        {"org_id", "A"},
                        {"project_id", "P1"},
                        {"title", "Event " + std::to_string(pushed_)}}
                       .dump());
    }
    const std::string newest = "e" + std::to_string(pushed_);
    ASSERT_TRUE(iterateUntil([&] {
      const auto recent = realtime_->recentEvents();
      return !recent.empty() && recent.front().eventId() == newest;
    }));
  }

  // The window still draws a change made now.
  ::testing::AssertionResult windowAnswers() {
    label_.set_text("frame " + std::to_string(++frames_));
    if (testing::waitForPaintedFrame(window_)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window drew no frame";
  }

  testing::ManualTimerSource clock_;
  ScopedTimerSource installed_{clock_};
  testing::TestSocketServer socket_;
  Gtk::Window window_;
  Gtk::Label label_;
  int pushed_ = 0;
  int frames_ = 0;
};

TEST_F(NotificationServerFaultsTest, EventsAreKeptAndTheWindowDrawsWithoutAServerOrWithAHungOne) {
  addRealtime(socket_.url());
  GRef<GDBusConnection> bus =
      GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  realtime_->start(bus.get());
  logIn();
  ASSERT_TRUE(iterateUntil([&] { return socket_.clientCount() == 1; }));

  // Nobody owns the notification service's name.
  pushEvents(3);
  EXPECT_TRUE(windowAnswers());
  // The notifier takes one call after another: once this one is done, the
  // events' calls failed before any server came.
  testing::runUntilComplete(NotificationService::show("probe", std::nullopt, std::nullopt, {}));

  // A server that owns the name and never answers a call.
  testing::TestNotificationServer server;
  server.hang(/*everyCall=*/true);
  for (int window = 0; window < 4; ++window) {
    clock_.advance(NotificationRateLimit::kWindow);
    pushEvents(static_cast<int>(NotificationRateLimit::kPerWindow));
    EXPECT_TRUE(windowAnswers());
  }

  // Once it answers, the ones still waiting go out: the newest, not every
  // one raised meanwhile.
  server.answerHeld();
  const std::string newest = "Event " + std::to_string(pushed_);
  ASSERT_TRUE(iterateUntil(
      [&] { return !server.calls().empty() && server.calls().back().summary == newest; }));
  testing::drainMainLoop();
  EXPECT_LE(server.calls().size(), 1 + NotificationService::kMaxWaiting)
      << "of " << 4 * NotificationRateLimit::kPerWindow << " raised while it hung";
  EXPECT_EQ(realtime_->recentEvents().size(), static_cast<std::size_t>(pushed_))
      << "every event was kept";

  // And the next event reaches it as usual.
  clock_.advance(NotificationRateLimit::kWindow);
  const std::size_t answered = server.calls().size();
  pushEvents(1);
  EXPECT_EQ(server.waitForCall(answered + 1).summary, "Event " + std::to_string(pushed_));
}

}  // namespace
}  // namespace sorvane
