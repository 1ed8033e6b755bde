// The private cache directory unwritable or full: pictures fetched from the
// object store are shown all the same, notifications still go out, and no
// half-written file is left behind.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/offscreenwindow.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/timer_source.h"
#include "services/notification_service.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/notification_server.h"
#include "support/pictures.h"
#include "support/test_http_server.h"
#include "utils/cache_files.h"
#include "widgets/sv_emoji_image.h"

namespace sorvane {
namespace {

namespace fs = std::filesystem;

// The cache directory's path whether or not it can be made now.
std::string cacheDirectory() {
  gchar* path = g_build_filename(g_get_user_cache_dir(), "app.sorvane.sorvane_desktop", nullptr);
  std::string directory(path);
  g_free(path);
  return directory;
}

// Writes of more than a few bytes fail (EFBIG) while it lives, as on a full
// disk; the signal a write past the limit raises is ignored, as the write
// then fails instead.
class FullDisk {
 public:
  FullDisk() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved_;
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

struct Fault {
  const char* what;
  // The emoji shown under it: one each, so no case finds another's picture.
  const char* emoji;
  const char* notificationEmoji;
  // Sets the fault up; undone when the returned guard goes.
  std::function<std::shared_ptr<void>()> apply;
};

class CacheFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    objects_.setHandler([](const testing::RecordedRequest& request) {
      if (request.target.find("/emojis/") != 0) return testing::Reply{404, "", "text/plain"};
      return testing::Reply{200, testing::encodePicture(64, 64, "png"), "image/png"};
    });
    notifications_ = std::make_unique<testing::TestNotificationServer>();
    testing::runUntilComplete(NotificationService::init({}, objects_.baseUrl()));
    fs::remove_all(cacheDirectory());
  }
  void TearDown() override {
    testing::runUntilComplete(NotificationService::init({}));
    std::error_code ignored;
    fs::permissions(cacheDirectory(), fs::perms::owner_all, ignored);
    fs::remove_all(cacheDirectory(), ignored);
  }

  // Files in the cache directory, temporary ones included.
  static std::vector<std::string> cachedFiles() {
    std::vector<std::string> names;
    std::error_code error;
    if (!fs::is_directory(cacheDirectory(), error)) return names;
    for (const auto& entry : fs::directory_iterator(cacheDirectory(), error)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testing::TestHttpServer objects_;
  detail::ScopedEmojiObjectsBase base_{objects_.baseUrl()};
  testing::ManualTimerSource timers_;
  ScopedTimerSource scopedTimers_{timers_};
  std::unique_ptr<testing::TestNotificationServer> notifications_;
};

TEST_F(CacheFaultsTest, PicturesAreShownFromTheNetworkAndNotificationsStillGoOut) {
  std::vector<Fault> faults = {
      {"the cache directory cannot be made (a file stands in its place)", "emoji_u1f600.png",
       "1f600",
       [] {
         fs::create_directories(fs::path(cacheDirectory()).parent_path());
         std::ofstream(cacheDirectory()) << "not a directory";
         return std::shared_ptr<void>(nullptr, [](void*) { fs::remove(cacheDirectory()); });
       }},
      {"the disk is full", "emoji_u1f601.png", "1f601",
       [] { return std::static_pointer_cast<void>(std::make_shared<FullDisk>()); }},
  };
  // A read-only directory stops every user but the superuser.
  if (geteuid() != 0) {
    faults.push_back(
        {"the cache directory is read-only", "emoji_u1f602.png", "1f602", [] {
           EXPECT_TRUE(privateCacheDirectory().has_value());
           fs::permissions(cacheDirectory(), fs::perms::owner_read | fs::perms::owner_exec);
           return std::shared_ptr<void>(
               nullptr, [](void*) { fs::permissions(cacheDirectory(), fs::perms::owner_all); });
         }});
  }
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    const std::shared_ptr<void> undo = fault.apply();
    Gtk::OffscreenWindow window;
    SvEmojiImage view(fault.emoji, 22);
    window.add(view);
    window.show_all();
    EXPECT_TRUE(testing::iterateUntil([&] { return view.showsPicture(); }))
        << "the downloaded picture is shown though it could not be cached";
    EXPECT_EQ(view.path(), std::nullopt) << "no cached file to name";

    const std::size_t before = notifications_->calls().size();
    testing::runUntilComplete(
        NotificationService::show("Order paid", "body", fault.notificationEmoji, std::nullopt));
    const testing::NotifyCall& call = notifications_->waitForCall(before + 1);
    EXPECT_EQ(call.summary, "Order paid") << "raised, without its icon";
    EXPECT_EQ(call.appIcon, "");
    EXPECT_EQ(cachedFiles(), std::vector<std::string>{}) << "nothing half-written was left";
  }

  // Once the cache can be written again, pictures are kept in it as before.
  SvEmojiImage again("emoji_u1f603.png", 22);
  Gtk::OffscreenWindow window;
  window.add(again);
  window.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return again.showsPicture(); }));
  EXPECT_EQ(again.path(), detail::emojiCachePath("emoji_u1f603.png"));
}

}  // namespace
}  // namespace sorvane
