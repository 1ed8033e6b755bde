// Emoji pictures from an in-process object store, through the real cache
// directory of this test program and gdk-pixbuf's decoders.
#include "widgets/sv_emoji_image.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/offscreenwindow.h>
#include <utime.h>

#include <cstddef>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "core/timer_source.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/peak_memory.h"
#include "support/pictures.h"
#include "support/test_http_server.h"
#include "utils/cache_files.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using testing::Alpha;
using testing::encodePicture;

// A missing file reads as an empty string, just as an empty one does; a test that cares about the
// difference must ask whether the file exists.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets both file times back from now, so a test need not wait for a copy to age: 25h becomes 90000
// seconds ago. The assertion inside returns from this helper alone, not from the test that calls
// it.
void ageFile(const std::string& path, std::chrono::hours age) {
  utimbuf times{};
  times.actime = times.modtime = std::time(nullptr) - static_cast<std::time_t>(age.count()) * 3600;
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// The alpha of the view's centre pixel as drawn now.
double centreAlpha(SvEmojiImage& view) {
  // A new surface is fully transparent, so a view that draws nothing reads as 0.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, view.get_allocated_width(),
                                             view.get_allocated_height());
  // Draws at once into the surface, with no wait for a frame, so the value belongs to the present
  // moment of the test's clock.
  gtk_widget_draw(GTK_WIDGET(view.gobj()), Cairo::Context::create(surface)->cobj());
  // Cairo may still hold drawing back; the bytes may be read directly after a flush.
  surface->flush();
  const std::ptrdiff_t row = surface->get_height() / 2;
  const std::ptrdiff_t column = surface->get_width() / 2;
  // Rows are a stride apart, which may be more than width times 4. In a 22 by 22 view the centre
  // is row 11, column 11: 11 strides and 44 bytes in.
  const unsigned char* pixel = surface->get_data() + row * surface->get_stride() + column * 4;
  // ARGB32 keeps alpha in the top byte of a native 32-bit word, which is byte 3 on a little-endian
  // machine. 255 gives 1.0.
  return pixel[3] / 255.0;
}

// Each test gets its own object server and a clock that stands still until the test moves it.
// Tests change `pictures_` to decide what the server answers, then use `settle` to bring a view to
// rest before they look at it.
class SvEmojiImageTest : public ::testing::Test {
 protected:
  static constexpr char kLaptop[] = "emoji_u1f468_200d_1f4bb.png";
  static constexpr char kBell[] = "emoji_u1f514.png";
  // Has no ".png", unlike the two above: both spellings are accepted, and both lead to an object
  // named with "_alone.webp".
  static constexpr char kRocket[] = "emoji_u1f680";

  SvEmojiImageTest() {
    pictures_["/emojis/emoji_u1f468_200d_1f4bb_alone.webp"] =
        encodePicture(512, 512, "webp", 0x3366ccff, Alpha::channel);
    pictures_["/emojis/emoji_u1f514_alone.webp"] =
        encodePicture(128, 128, "webp", 0xffcc00ff, Alpha::channel);
    pictures_["/emojis/emoji_u1f680_alone.webp"] =
        encodePicture(64, 64, "webp", 0xcc3333ff, Alpha::channel);
    // The map is searched when a request arrives, so a test that erases or replaces an entry
    // changes the next answer. A target without an entry gets a 404.
    objects_.setHandler([this](const testing::RecordedRequest& request) {
      const auto found = pictures_.find(request.target);
      if (found == pictures_.end()) return testing::Reply{404, "not found", "text/plain"};
      return testing::Reply{200, found->second, "image/webp"};
    });
    // The cache directory is shared by the tests of this program. A copy left by an earlier one
    // would still be fresh, and the downloads these tests count would not happen.
    for (const char* name : {kLaptop, kBell, kRocket}) g_remove(cachePath(name).c_str());
  }

  // For names that pass the name check alone: others have no path, and there would be nothing to
  // dereference.
  static std::string cachePath(const std::string& emoji) { return *detail::emojiCachePath(emoji); }

  std::size_t requestsFor(const std::string& target) const {
    std::size_t count = 0;
    for (const auto& request : objects_.requests()) count += request.target == target ? 1 : 0;
    return count;
  }

  // Waits for the fetch of `emoji` (joining it when it runs) and for the
  // view's decode.
  static void settle(const std::string& emoji, const SvEmojiImage& view) {
    // The fetch comes first because the decode needs its file. When no fetch runs and the cached
    // copy is fresh, this call ends without a request.
    testing::runUntilComplete(detail::sharedEmojiFetch(emoji));
    ASSERT_TRUE(testing::iterateUntil([&] { return !view.decoding(); }));
  }

  testing::TestHttpServer objects_;
  // Declared after the server because it takes its address; members go in reverse order, so the
  // override ends before the server does.
  detail::ScopedEmojiObjectsBase base_{objects_.baseUrl()};
  testing::ManualTimerSource timers_;
  // Likewise declared after the clock it installs, so that the clock outlives its installation.
  ScopedTimerSource scopedTimers_{timers_};
  std::map<std::string, std::string> pictures_;
};

TEST_F(SvEmojiImageTest, ManyViewsOfOnePictureDownloadItOnce) {
  std::vector<std::unique_ptr<SvEmojiImage>> views;
  views.reserve(5);
  // The five are built without a turn of the main loop in between, so the first fetch is still
  // running when the other four ask.
  for (int i = 0; i < 5; ++i) views.push_back(std::make_unique<SvEmojiImage>(kLaptop, 22));
  EXPECT_EQ(detail::emojiFetchesInFlight(), 1u);
  for (auto& view : views) settle(kLaptop, *view);

  // Each `settle` above asked for the picture again. Those that came after the download found the
  // fresh file, so the count stays at one.
  ASSERT_EQ(objects_.requests().size(), 1u);
  EXPECT_EQ(objects_.lastRequest().target, "/emojis/emoji_u1f468_200d_1f4bb_alone.webp");
  EXPECT_FALSE(objects_.lastRequest().hasHeader("authorization"));
  EXPECT_EQ(detail::emojiFetchesInFlight(), 0u);
  const std::string path = cachePath(kLaptop);
  // `rfind` from position 0 can match at the start alone, which makes this a "starts with" test.
  EXPECT_EQ(path.rfind(*privateCacheDirectory() + "/sorvane_", 0), 0u) << path;
  // The cache holds the downloaded bytes as they came; the reduction to the size shown happens in
  // the decode.
  EXPECT_EQ(contents(path), pictures_["/emojis/emoji_u1f468_200d_1f4bb_alone.webp"]);
  for (auto& view : views) {
    EXPECT_EQ(view->path(), path);
    EXPECT_TRUE(view->showsPicture());
    EXPECT_EQ(view->renditionEdge(), 22) << "decoded at the size shown, not the file's 512";
  }
}

// The entry of a fetch is gone before anyone hears its result, so a fetch
// started by one waiter is shared by the next, not dropped or doubled.
TEST_F(SvEmojiImageTest, AFetchStartedAsTheLastEndsIsSharedToo) {
  // The first fetch is to end with a 404, so that nothing is cached and a restart must make a
  // request.
  pictures_.erase("/emojis/emoji_u1f680_alone.webp");
  std::optional<Future<std::optional<EmojiPicture>>> restarted;
  std::optional<Future<std::optional<EmojiPicture>>> joined;
  // A value no count here reaches: if it is still 99 afterwards, the callback did not run.
  std::size_t inFlightSeenByWaiter = 99;
  auto first = detail::sharedEmojiFetch(kRocket);
  // Runs as the failed fetch ends. It puts the picture back before it starts over, so the new
  // fetch can succeed where the first did not.
  first.then([&](const auto&) {
    inFlightSeenByWaiter = detail::emojiFetchesInFlight();
    pictures_["/emojis/emoji_u1f680_alone.webp"] =
        encodePicture(64, 64, "webp", 0xcc3333ff, Alpha::channel);
    restarted = detail::sharedEmojiFetch(kRocket);
  });
  // Joins the fetch already running, so its callback hears the same end, after the callback above
  // has started the new fetch.
  auto second = detail::sharedEmojiFetch(kRocket);
  second.then([&](const auto&) { joined = detail::sharedEmojiFetch(kRocket); });

  EXPECT_FALSE(testing::runUntilComplete(first).has_value());
  EXPECT_EQ(inFlightSeenByWaiter, 0u);
  ASSERT_TRUE(restarted && joined);
  EXPECT_EQ(testing::runUntilComplete(*joined)->path, cachePath(kRocket));
  EXPECT_EQ(testing::runUntilComplete(*restarted)->path, cachePath(kRocket));
  // One request for the 404 and one for the restart. A third would mean that `joined` had started
  // a download of its own.
  EXPECT_EQ(requestsFor("/emojis/emoji_u1f680_alone.webp"), 2u);
  EXPECT_EQ(detail::emojiFetchesInFlight(), 0u);
}

TEST_F(SvEmojiImageTest, CachedForADayThenDownloadedAgain) {
  const std::string path = cachePath(kBell);
  // Differs from the server's picture in size and colour, so the file's bytes tell later whether
  // it was replaced.
  const std::string older = encodePicture(16, 16, "webp", 0x00ff00ff, Alpha::channel);
  ASSERT_TRUE(writeCacheFile(path, older));
  ageFile(path, 23h);
  {
    // Lives in a block of its own, so the view made after the file has aged starts from nothing.
    SvEmojiImage view(kBell, 18);
    settle(kBell, view);
    EXPECT_EQ(view.path(), path);
    EXPECT_TRUE(view.showsPicture());
  }
  EXPECT_EQ(objects_.requests().size(), 0u) << "a copy 23 hours old serves";

  // Past the day now: the same file no longer serves, and the download takes its place.
  ageFile(path, 25h);
  SvEmojiImage view(kBell, 18);
  settle(kBell, view);
  EXPECT_EQ(requestsFor("/emojis/emoji_u1f514_alone.webp"), 1u);
  EXPECT_EQ(contents(path), pictures_["/emojis/emoji_u1f514_alone.webp"]);
  EXPECT_TRUE(view.showsPicture());
}

TEST_F(SvEmojiImageTest, FailedDownloadsLeaveTheSquareEmpty) {
  struct Case {
    const char* what;
    std::string base;
    bool staleCopy;
  };
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort());
  // With no entries left, the server answers 404 to everything.
  pictures_.clear();
  for (const Case& c : {Case{"404", objects_.baseUrl(), false},
                        Case{"404 over a stale copy", objects_.baseUrl(), true},
                        Case{"connection refused", refused, false}}) {
    // Stands over the fixture's own address for one round, so that the third case can point at a
    // port where nothing listens.
    detail::ScopedEmojiObjectsBase base(c.base);
    const std::string path = cachePath(kBell);
    g_remove(path.c_str());
    if (c.staleCopy) {
      // Not a picture at all; what matters is that the text can be recognised afterwards.
      ASSERT_TRUE(writeCacheFile(path, "stale"));
      ageFile(path, 25h);
    }
    SvEmojiImage view(kBell, 22);
    settle(kBell, view);
    // The old file is neither shown nor deleted when its renewal fails: the view has no path,
    // while the checks below find the file unchanged.
    EXPECT_EQ(view.path(), std::nullopt) << c.what;
    EXPECT_FALSE(view.showsPicture()) << c.what;
    EXPECT_EQ(contents(path), c.staleCopy ? "stale" : "") << c.what;
    // Needed beside the check of the contents, which reads a missing file and an empty one alike.
    EXPECT_EQ(g_file_test(path.c_str(), G_FILE_TEST_EXISTS), c.staleCopy) << c.what;
  }
  EXPECT_EQ(detail::emojiFetchesInFlight(), 0u);
}

TEST_F(SvEmojiImageTest, OnlyPlainNamesReachAnAddressOrAFile) {
  const std::string base = objects_.baseUrl() + "/emojis/";
  // The last entry sits on the length limit, which leaves the suffix out: 128 letters and ".png"
  // pass, while 129 letters without a suffix are refused below.
  const std::map<std::string, std::string> accepted = {
      {kBell, base + "emoji_u1f514_alone.webp"},
      {kLaptop, base + "emoji_u1f468_200d_1f4bb_alone.webp"},
      {"emoji_u1f514", base + "emoji_u1f514_alone.webp"},
      {"Flag-GB", base + "Flag-GB_alone.webp"},
      {std::string(128, 'a') + ".png", base + std::string(128, 'a') + "_alone.webp"},
  };
  for (const auto& [name, url] : accepted) EXPECT_EQ(emojiImageUrl(name), url) << name;

  // At most one lower-case ".png" is taken off and the rest may hold no dot, which rules out
  // ".PNG" and ".png.png". The name with a NUL gives its length of 7, or the string would end
  // before the NUL.
  for (const std::string& name : std::vector<std::string>{
           "", ".png", "../emoji_u1f514.png", "a/b.png", "..", "emoji u1f514.png",
           "emoji_u1f514.PNG", "emoji_u1f514.png.png", "emoji%2e.png", "emoji_\xC3\xA9.png",
           "emoji?x=1", "emoji#top", std::string("emoji\0x", 7), std::string(129, 'a')}) {
    EXPECT_EQ(emojiImageUrl(name), std::nullopt) << name;
    EXPECT_EQ(detail::emojiCachePath(name), std::nullopt) << name;
    // Building the view must not send anything either; the request count after the loop covers
    // this as well as the direct fetch.
    SvEmojiImage view(name, 22);
    EXPECT_FALSE(testing::runUntilComplete(detail::sharedEmojiFetch(name)).has_value()) << name;
    EXPECT_EQ(view.path(), std::nullopt) << name;
  }
  EXPECT_EQ(objects_.requests().size(), 0u);
}

TEST_F(SvEmojiImageTest, PicturesClaimingHugeSizesShowTheEmptySquare) {
  // A name no other test shows, so no earlier rendition of it is about.
  static constexpr char kBomb[] = "emoji_u1f4a3.png";
  for (const auto& bomb : testing::decompressionBombs()) {
    // All the bombs share one name. Without this, the first one's file would still be fresh and
    // would be served in place of the others.
    g_remove(cachePath(kBomb).c_str());
    pictures_["/emojis/emoji_u1f4a3_alone.webp"] = bomb.bytes;
    // Starts measuring before the view exists, so the download and the decode both fall within it.
    const testing::PeakMemory memory;
    SvEmojiImage view(kBomb, 22);
    settle(kBomb, view);
    // The download itself succeeded and the file is in the cache; it is the decode that gives no
    // picture.
    EXPECT_EQ(view.path(), cachePath(kBomb)) << bomb.name;
    EXPECT_FALSE(view.showsPicture()) << bomb.name;
    // Stops at the first bomb that got through, before a larger one runs.
    ASSERT_TRUE(memory.stayedWithin(testing::kPictureMemoryBound))
        << bomb.name << ": peak rose " << memory.riseMiB() << " MiB";
  }
  // The constructor does not clear this name, so the last bomb is removed here.
  g_remove(cachePath(kBomb).c_str());
}

TEST_F(SvEmojiImageTest, FilesThatDoNotDecodeShowTheEmptySquare) {
  const std::string webp = pictures_["/emojis/emoji_u1f514_alone.webp"];
  struct File {
    const char* what;
    std::string bytes;
    bool decodes;
  };
  // The garbage gives its length because it holds NUL bytes; as a plain C string it would end
  // after the fifth byte.
  const File files[] = {
      {"garbage", std::string("RIFF\x10\0\0\0WEBPVP8 junk junk junk", 28), false},
      {"empty", "", false},
      {"larger than any emoji", encodePicture(4000, 1, "png", 0xffffffff, Alpha::channel), false},
      // The decoder shows what arrived of a cut-off WebP: no crash is the point.
      {"truncated", webp.substr(0, webp.size() / 2), true},
  };
  for (const auto& file : files) {
    // Written straight into the cache, where it counts as fresh, so the bytes reach the decoder
    // without a request.
    ASSERT_TRUE(writeCacheFile(cachePath(kBell), file.bytes));
    SvEmojiImage view(kBell, 22);
    settle(kBell, view);
    EXPECT_EQ(view.path(), cachePath(kBell)) << file.what;
    // For the truncated file no claim is made about the picture; coming through `settle` is the
    // test.
    if (!file.decodes) {
      EXPECT_FALSE(view.showsPicture()) << file.what;
    }
  }
  EXPECT_EQ(objects_.requests().size(), 0u);
}

TEST_F(SvEmojiImageTest, PicturesFadeInAndAFailedNameKeepsTheLast) {
  // Gives the view a size and maps it, without a window on the screen.
  Gtk::OffscreenWindow window;
  SvEmojiImage view(kBell, 22);
  window.add(view);
  window.show_all();
  settle(kBell, view);
  ASSERT_TRUE(view.showsPicture());
  EXPECT_TRUE(view.fading());
  // The clock has not moved since the fade began, so the picture is still fully transparent.
  EXPECT_DOUBLE_EQ(centreAlpha(view), 0.0);
  // Half of the fade: the second 75ms below ends it. The wide bounds leave room for an easing
  // curve.
  timers_.advance(75ms);
  const double halfway = centreAlpha(view);
  EXPECT_GT(halfway, 0.25);
  EXPECT_LT(halfway, 0.75);
  timers_.advance(75ms);
  EXPECT_FALSE(view.fading());
  EXPECT_DOUBLE_EQ(centreAlpha(view), 1.0);

  // A name that does not resolve: the bell stays, without a fade.
  pictures_.erase("/emojis/emoji_u1f680_alone.webp");
  // The constructor removed any cached rocket and the server now answers 404, so this name has
  // nothing to show.
  view.setEmoji(kRocket);
  settle(kRocket, view);
  EXPECT_EQ(view.path(), cachePath(kBell));
  EXPECT_FALSE(view.fading());
  EXPECT_DOUBLE_EQ(centreAlpha(view), 1.0);

  // Another picture cross-fades from the last one.
  view.setEmoji(kLaptop);
  settle(kLaptop, view);
  EXPECT_EQ(view.path(), cachePath(kLaptop));
  EXPECT_TRUE(view.fading());
  EXPECT_DOUBLE_EQ(centreAlpha(view), 1.0) << "both pictures are opaque";
  timers_.advance(SvEmojiImage::kFadeDuration);
  EXPECT_FALSE(view.fading());
}

// A view reused for another record drops its picture at once and shows the
// next without a cross-fade; one it has shown before needs no new decode.
TEST_F(SvEmojiImageTest, AReusedViewSwapsPicturesWithoutAFade) {
  Gtk::OffscreenWindow window;
  SvEmojiImage view(kBell, 22);
  window.add(view);
  window.show_all();
  settle(kBell, view);
  // Ends the first picture's own fade, so that any fade seen later would come from the swap.
  timers_.advance(SvEmojiImage::kFadeDuration);

  view.showFresh(kLaptop);
  // Checked before the main loop turns again: the old picture must not wait for the new one to
  // arrive.
  EXPECT_FALSE(view.showsPicture()) << "the last record's picture is gone at once";
  EXPECT_DOUBLE_EQ(centreAlpha(view), 0.0);
  settle(kLaptop, view);
  ASSERT_TRUE(view.showsPicture());
  EXPECT_FALSE(view.fading());
  EXPECT_DOUBLE_EQ(centreAlpha(view), 1.0);

  view.showFresh(kBell);
  settle(kBell, view);
  EXPECT_FALSE(view.decoding());
  EXPECT_EQ(view.path(), cachePath(kBell));
  EXPECT_FALSE(view.fading());
  EXPECT_DOUBLE_EQ(centreAlpha(view), 1.0);
}

// Destroyed while its fetch runs, and while its picture decodes: the work
// ends without touching it (the ASan build checks the "without").
TEST_F(SvEmojiImageTest, DestroyedViewsAreLeftAlone) {
  auto doomed = std::make_unique<SvEmojiImage>(kLaptop, 22);
  // The main loop has not turned since the view was built, so its fetch is still under way.
  doomed.reset();
  // The fetch belongs to no single view: it runs to its end and leaves its file, although the view
  // that began it is gone.
  EXPECT_EQ(testing::runUntilComplete(detail::sharedEmojiFetch(kLaptop))->path, cachePath(kLaptop));

  doomed = std::make_unique<SvEmojiImage>(kLaptop, 32);
  EXPECT_TRUE(doomed->decoding()) << "a fresh copy resolves at once";
  doomed.reset();
  // Asks for the same picture at the same size as the view just destroyed, so it needs a result
  // even though the first to ask has gone.
  SvEmojiImage survivor(kLaptop, 32);
  ASSERT_TRUE(testing::iterateUntil([&] { return survivor.showsPicture(); }));
  // Lets callbacks still queued for the destroyed views run here, within the test, where a touch
  // would be noticed.
  testing::drainMainLoop();
}

}  // namespace
}  // namespace sorvane
