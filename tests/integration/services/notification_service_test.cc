// Desktop notifications against a real notification server on the program's
// private session bus, with emoji pictures from an in-process object store.
#include "services/notification_service.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>

#include "build_config.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/notification_server.h"
#include "support/pictures.h"
#include "support/test_http_server.h"
#include "utils/cache_files.h"

namespace sorvane {
namespace {

struct Activated {
  std::string payload;
  std::optional<std::string> token;
};

class NotificationServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The private bus, before anything of this process reaches the session bus.
    testing::usePrivateKeyring();
    server_ = std::make_unique<testing::TestNotificationServer>();
    objects_.setHandler([this](const testing::RecordedRequest& request) {
      if (request.target == "/emojis/emoji_u1f4a3.png") {
        return testing::Reply{200, bomb_, "image/png"};
      }
      if (request.target.rfind("/emojis/emoji_u1f6", 0) == 0 ||
          request.target == "/emojis/emoji_u1f514.png") {
        return testing::Reply{200, "\x89PNG picture of " + request.target, "image/png"};
      }
      return testing::Reply{404, "", "text/plain"};
    });
    testing::runUntilComplete(NotificationService::init(
        [this](std::string payload, std::optional<std::string> token) {
          activated_.push_back({std::move(payload), std::move(token)});
        },
        objects_.baseUrl()));
    for (const char* code : {"1f514", "1f600", "1f680", "1f4a3"}) {
      g_remove(cachePath(code).c_str());
    }
  }

  void TearDown() override {
    // Activations still on their way must not reach this fixture once gone.
    testing::runUntilComplete(NotificationService::init({}, objects_.baseUrl()));
  }

  static std::string cachePath(const std::string& code) {
    return *privateCacheDirectory() + "/sorvane_emoji_" + code + ".png";
  }

  [[nodiscard]] std::size_t requestsFor(const std::string& target) const {
    std::size_t count = 0;
    for (const auto& request : objects_.requests()) count += request.target == target ? 1 : 0;
    return count;
  }

  void showAndWait(std::optional<std::string> emoji, std::size_t expectedCalls) {
    testing::runUntilComplete(NotificationService::show("t", std::nullopt, std::move(emoji), "{}"));
    server_->waitForCall(expectedCalls);
  }

  testing::TestHttpServer objects_;
  std::string bomb_;
  std::unique_ptr<testing::TestNotificationServer> server_;
  std::vector<Activated> activated_;
};

TEST_F(NotificationServiceTest, RaisesOneNotificationWithItsIconOpenActionAndDesktopEntry) {
  const std::int64_t before = g_get_real_time() / 1000;
  testing::runUntilComplete(
      NotificationService::show("Order paid", "€42 from Ada", "1f600", R"({"event_id":"e1"})"));
  const testing::NotifyCall& call = server_->waitForCall(1);

  EXPECT_EQ(call.appName, "Sorvane");
  EXPECT_EQ(call.summary, "Order paid");
  EXPECT_EQ(call.body, "€42 from Ada");
  EXPECT_EQ(call.appIcon, cachePath("1f600"));
  EXPECT_EQ(call.actions, (std::vector<std::string>{"default", "Open"}));
  EXPECT_EQ(call.stringHints.at("desktop-entry"), kApplicationId);
  EXPECT_EQ(call.expireTimeout, -1) << "the server's default expiry";
  // The identifier asked for: the low 31 bits of the epoch milliseconds.
  const std::int64_t after = g_get_real_time() / 1000;
  EXPECT_GE(call.replacesId, NotificationService::notificationId(before));
  EXPECT_LE(call.replacesId, NotificationService::notificationId(after));

  // The picture was stored whole, for this user only.
  gchar* stored = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(call.appIcon.c_str(), &stored, &length, nullptr));
  EXPECT_EQ(std::string(stored, length), "\x89PNG picture of /emojis/emoji_u1f600.png");
  g_free(stored);
  EXPECT_FALSE(objects_.requests().at(0).hasHeader("authorization"));
}

// The text is plain: a server that reads markup gets it escaped, so that it
// shows the characters instead of following links or loading pictures. The
// capabilities are read per burst, so each server is a test of its own.
const char kMarkupTitle[] = "Order <b>paid</b> & more";
const char kMarkupBody[] =
    R"(<b>x</b> <a href="file:///etc/passwd">y</a> <img src="file:///tmp/p.png"/> &amp; 'q')";

TEST_F(NotificationServiceTest, TextReachesAServerWithoutMarkupAsItIs) {
  testing::runUntilComplete(NotificationService::show(kMarkupTitle, kMarkupBody, "1f514", "{}"));
  const testing::NotifyCall& call = server_->waitForCall(1);
  EXPECT_EQ(call.summary, kMarkupTitle);
  EXPECT_EQ(call.body, kMarkupBody);
}

TEST_F(NotificationServiceTest, TextReachesAMarkupServerEscaped) {
  server_->announce("body-markup");
  testing::runUntilComplete(NotificationService::show(kMarkupTitle, kMarkupBody, "1f514", "{}"));
  const testing::NotifyCall& call = server_->waitForCall(1);
  EXPECT_EQ(call.summary, kMarkupTitle) << "the summary is plain text to every server";
  EXPECT_EQ(call.body,
            "&lt;b&gt;x&lt;/b&gt; &lt;a href=&quot;file:///etc/passwd&quot;&gt;y&lt;/a&gt; "
            "&lt;img src=&quot;file:///tmp/p.png&quot;/&gt; &amp;amp; &apos;q&apos;");
}

TEST(NotificationId, KeepsTheLowThirtyOneBits) {
  EXPECT_EQ(NotificationService::notificationId(0), 0);
  EXPECT_EQ(NotificationService::notificationId(0x7fffffff), 0x7fffffff);
  EXPECT_EQ(NotificationService::notificationId(0x80000000LL), 0);
  EXPECT_EQ(NotificationService::notificationId(1734270000123LL), 1734270000123LL & 0x7fffffff);
}

TEST_F(NotificationServiceTest, EmojiPicturesAreCachedForADay) {
  // No emoji: the bell.
  showAndWait(std::nullopt, 1);
  EXPECT_EQ(server_->calls().back().appIcon, cachePath("1f514"));
  EXPECT_EQ(requestsFor("/emojis/emoji_u1f514.png"), 1u);

  // Within the day the cached picture serves.
  showAndWait(std::nullopt, 2);
  EXPECT_EQ(requestsFor("/emojis/emoji_u1f514.png"), 1u);

  // A day old: fetched again.
  const std::time_t dayAgo = std::time(nullptr) - std::time_t{24} * 60 * 60 - 5;
  const utimbuf times{dayAgo, dayAgo};
  ASSERT_EQ(utime(cachePath("1f514").c_str(), &times), 0);
  showAndWait(std::nullopt, 3);
  EXPECT_EQ(requestsFor("/emojis/emoji_u1f514.png"), 2u);

  // Several at once share one download.
  auto first = NotificationService::show("a", std::nullopt, "1f680", std::nullopt);
  auto second = NotificationService::show("b", std::nullopt, "1f680", std::nullopt);
  testing::runUntilComplete(first);
  testing::runUntilComplete(second);
  server_->waitForCall(5);
  EXPECT_EQ(requestsFor("/emojis/emoji_u1f680.png"), 1u);
}

TEST_F(NotificationServiceTest, WithoutAPictureTheNotificationHasNoIcon) {
  const struct {
    const char* code;
    bool requested;
  } cases[] = {
      {"1f4a9", true},         // the store has no such picture
      {"../../etc/x", false},  // not a plain name: never reaches a path or address
      {"1f600?x=1", false},    //
      {"", false},             //
  };
  std::size_t calls = 0;
  for (const auto& c : cases) {
    const std::size_t requestsBefore = objects_.requests().size();
    showAndWait(c.code, ++calls);
    EXPECT_EQ(server_->calls().back().appIcon, "") << c.code;
    EXPECT_EQ(objects_.requests().size(), requestsBefore + (c.requested ? 1 : 0)) << c.code;
  }
}

// The server would decode the icon file as it is: a picture claiming a huge
// size is neither stored nor handed over.
TEST_F(NotificationServiceTest, AnEmojiPictureClaimingAHugeSizeGivesNoIcon) {
  std::size_t calls = 0;
  for (const auto& bomb : testing::decompressionBombs()) {
    bomb_ = bomb.bytes;
    showAndWait("1f4a3", ++calls);
    EXPECT_EQ(server_->calls().back().appIcon, "") << bomb.name;
    EXPECT_FALSE(g_file_test(cachePath("1f4a3").c_str(), G_FILE_TEST_EXISTS)) << bomb.name;
  }
  EXPECT_EQ(requestsFor("/emojis/emoji_u1f4a3.png"), calls);
}

TEST_F(NotificationServiceTest, ActivationHandsBackThePayloadAndToken) {
  testing::runUntilComplete(
      NotificationService::show("t", std::nullopt, "1f600", R"({"event_id":"e1"})"));
  testing::runUntilComplete(NotificationService::show("t", std::nullopt, "1f600", std::nullopt));
  const guint32 withPayload = server_->waitForCall(1).id;
  const guint32 withoutPayload = server_->waitForCall(2).id;

  server_->activate(withoutPayload);
  server_->activate(withPayload, "activation-token-7");
  ASSERT_TRUE(testing::iterateUntil([&] { return !activated_.empty(); }));
  testing::drainMainLoop();
  ASSERT_EQ(activated_.size(), 1u) << "an activation without payload is ignored";
  EXPECT_EQ(activated_[0].payload, R"({"event_id":"e1"})");
  EXPECT_EQ(activated_[0].token, "activation-token-7");

  // Closed notifications are let go; activating one later reaches nobody.
  server_->close(withPayload);
  server_->activate(withPayload);
  testing::drainMainLoop();
  EXPECT_EQ(activated_.size(), 1u);
}

TEST_F(NotificationServiceTest, WhileTheServerHangsOnlyTheNewestWaitAndTheOldestAreDropped) {
  server_->hang();
  // No picture to fetch: each is handed over as soon as it is shown.
  auto show = [](const std::string& title) {
    return NotificationService::show(title, std::nullopt, "", std::nullopt);
  };
  auto first = show("n0");
  EXPECT_EQ(server_->waitForCall(1).summary, "n0");

  constexpr std::size_t kDropped = 4;
  std::vector<Future<void>> later;
  for (std::size_t i = 1; i <= NotificationService::kMaxWaiting + kDropped; ++i) {
    later.push_back(show("n" + std::to_string(i)));
  }
  // The oldest waiting ones are done with at once, while the server still
  // hangs on the first.
  for (std::size_t i = 0; i < kDropped; ++i) testing::runUntilComplete(later[i]);
  testing::drainMainLoop();
  EXPECT_FALSE(first.isReady());
  EXPECT_EQ(server_->calls().size(), 1u);

  server_->answerHeld();
  testing::runUntilComplete(first);
  for (const auto& shown : later) testing::runUntilComplete(shown);
  std::vector<std::string> summaries;
  for (const auto& call : server_->calls()) summaries.push_back(call.summary);
  std::vector<std::string> expected{"n0"};
  for (std::size_t i = kDropped + 1; i <= NotificationService::kMaxWaiting + kDropped; ++i) {
    expected.push_back("n" + std::to_string(i));
  }
  EXPECT_EQ(summaries, expected);
}

TEST(NotificationPayload, NamesTheEventInItsOrderWithTheLocalTime) {
  const RealtimeEvent event = RealtimeEvent::fromJson(Json::parse(
      R"({"type":"notification","event_id":"e1","org_id":"o1","project_id":"p1",)"
      R"("stream":"orders","title":"Paid \"now\"","body":null,"icon_image":"money","emoji":"1f4b0"})"));
  GTimeZone* utc = g_time_zone_new_utc();
  // Whole seconds plus exact microseconds: a fractional second would round.
  auto at = [utc](int microsecond) {
    GDateTime* second = g_date_time_new(utc, 2024, 5, 1, 12, 34, 56);
    GDateTime* time = g_date_time_add(second, microsecond);
    g_date_time_unref(second);
    return time;
  };
  GDateTime* time = at(789000);
  EXPECT_EQ(notificationPayload(event, time),
            R"({"event_id":"e1","org_id":"o1","project_id":"p1","stream":"orders",)"
            R"("title":"Paid \"now\"","description":null,"icon_image":"money","icon_bg":null,)"
            R"("ts":"2024-05-01T12:34:56.789"})");
  g_date_time_unref(time);

  const struct {
    int microsecond;
    const char* text;
  } cases[] = {{0, "2024-05-01T12:34:56.000"},
               {789000, "2024-05-01T12:34:56.789"},
               {789120, "2024-05-01T12:34:56.789120"},
               {1, "2024-05-01T12:34:56.000001"}};
  for (const auto& c : cases) {
    GDateTime* moment = at(c.microsecond);
    EXPECT_EQ(payloadTimestamp(moment), c.text) << c.microsecond;
    g_date_time_unref(moment);
  }
  g_time_zone_unref(utc);
}

}  // namespace
}  // namespace sorvane
