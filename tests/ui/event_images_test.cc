// An event's pictures against an in-process object store serving real JPEG
// and WebP bytes, decoded by gdk-pixbuf's own loaders, in a real window.
#include "screens/events/event_images.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/timer_source.h"
#include "l10n/app_localizations.h"
#include "platform.h"
#include "support/input_events.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/peak_memory.h"
#include "support/pictures.h"
#include "support/test_http_server.h"
#include "support/widget_tree.h"
#include "ui/navigator.h"
#include "ui/network_picture.h"
#include "ui/pan_zoom_view.h"

namespace sorvane {
namespace {

using testing::encodePicture;
using testing::findNamed;

// An image in the ready state with just the renditions named by its arguments. A null key leaves
// its member out of the JSON altogether, so ready(nullptr, webp) describes a picture that has a
// WebP rendition and no JPEG one.
EventImage ready(const char* jpg, const char* webp = nullptr) {
  Json json = {{"id", "i"}, {"position", 0}, {"status", "ready"}};
  if (jpg != nullptr) json["key_jpg"] = jpg;
  if (webp != nullptr) json["key_webp"] = webp;
  return EventImage::fromJson(json);
}

EventImage withStatus(const char* status, const char* errorCode = nullptr) {
  Json json = {{"status", status}};
  if (errorCode != nullptr) json["error_code"] = errorCode;
  return EventImage::fromJson(json);
}

using testing::windowAt;

// Pointer input at points of a widget, delivered the way the display would:
// to the window on top there, or to the one a press went to until release.
class Pointer {
 public:
  explicit Pointer(Gtk::Widget& widget) : widget_(widget) {}
  ~Pointer() {
    if (grabbed_ != nullptr) g_object_unref(grabbed_);
  }

  void press(double x, double y) { send(GDK_BUTTON_PRESS, x, y); }
  void move(double x, double y) { send(GDK_MOTION_NOTIFY, x, y); }
  void release(double x, double y) { send(GDK_BUTTON_RELEASE, x, y); }
  void click(double x, double y) {
    press(x, y);
    release(x, y);
  }
  // Uses half the allocated size, so the widget has to be laid out first. Before that GTK reports
  // 1 × 1 and the click would land in the corner; show() waits for a width above 1 before it hands
  // a grid to the test.
  void clickCentre() {
    click(widget_.get_allocated_width() / 2.0, widget_.get_allocated_height() / 2.0);
  }
  void wheel(double x, double y, GdkScrollDirection direction) {
    send(GDK_SCROLL, x, y, direction);
  }

 private:
  // Turns a point of the widget into an event on a GdkWindow. The point is first moved into the
  // toplevel's coordinates; without a press pending windowAt picks the window there, with one the
  // event goes to the pressed window wherever the point lies. That imitates the implicit grab a
  // display holds while a button is down, without which a drag leaving its window would be cut
  // off.
  void send(GdkEventType type, double x, double y, GdkScrollDirection direction = GDK_SCROLL_UP) {
    Gtk::Widget* top = widget_.get_toplevel();
    int topX = 0;
    int topY = 0;
    widget_.translate_coordinates(*top, static_cast<int>(x), static_cast<int>(y), topX, topY);
    double windowX = topX;
    double windowY = topY;
    GdkWindow* target = grabbed_;
    if (target == nullptr) {
      target = windowAt(top->get_window()->gobj(), windowX, windowY);
    } else {
      int originX = 0, originY = 0, targetX = 0, targetY = 0;
      // Both origins are in root coordinates, which lets a point move from the toplevel to the
      // grabbed window. With the toplevel at x 100, the target at x 150 and topX 70, the event
      // gets 70 + 100 - 150 = 20. The result may be negative or past the window's edge when a drag
      // has left it.
      gdk_window_get_origin(top->get_window()->gobj(), &originX, &originY);
      gdk_window_get_origin(target, &targetX, &targetY);
      windowX = topX + originX - targetX;
      windowY = topY + originY - targetY;
    }
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference on the event's window, so the event needs one of its own;
    // without it the free would take away somebody else's.
    event->any.window = GDK_WINDOW(g_object_ref(target));
    event->any.send_event = TRUE;
    switch (type) {
      case GDK_BUTTON_PRESS:
      case GDK_BUTTON_RELEASE:
        event->button.button = GDK_BUTTON_PRIMARY;
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        event->button.time = ++time_;
        event->button.x = windowX;
        event->button.y = windowY;
        break;
      case GDK_MOTION_NOTIFY:
        event->motion.state = GDK_BUTTON1_MASK;
        event->motion.time = ++time_;
        event->motion.x = windowX;
        event->motion.y = windowY;
        break;
      default:
        event->scroll.direction = direction;
        event->scroll.time = ++time_;
        event->scroll.x = windowX;
        event->scroll.y = windowY;
        break;
    }
    gdk_event_set_device(event, gdk_seat_get_pointer(testing::defaultSeat()));
    gdk_event_set_source_device(event, gdk_seat_get_pointer(testing::defaultSeat()));
    // The grab takes a reference of its own before the event is handled, because a handler may
    // destroy the window while grabbed_ still points to it.
    if (type == GDK_BUTTON_PRESS) grabbed_ = GDK_WINDOW(g_object_ref(target));
    gtk_main_do_event(event);
    gdk_event_free(event);
    if (type == GDK_BUTTON_RELEASE && grabbed_ != nullptr) {
      g_object_unref(grabbed_);
      grabbed_ = nullptr;
    }
  }

  Gtk::Widget& widget_;
  GdkWindow* grabbed_ = nullptr;
  static inline guint32 time_ = 1000;
};

// Puts an ImagesGrid into a box that is the navigator's page in an 800 × 600 window, with pictures
// served by path from objects_. The order of the members matters: the timer source and the server
// come before the scoped objects built from them, and the grid comes last so that it is destroyed
// before the navigator, the page and the context it was given.
class EventImagesTest : public ::testing::Test {
 protected:
  static constexpr int kGridWidth = 408;

  void SetUp() override {
    Platform p;
    p.assetsPath = SORVANE_TEST_ASSETS_DIR;
    setPlatform(p);
    // The cache belongs to the process and not to the fixture. A picture left by an earlier test
    // would be shown without a request and upset the request counts.
    detail::clearPictureCache();
    objects_["/event-images/e1/a-300x200.jpg"] = {encodePicture(300, 200, "jpeg"), "image/jpeg"};
    objects_["/event-images/e1/a-150x100.webp"] = {encodePicture(150, 100, "webp"), "image/webp"};
    objects_["/event-images/e1/b-200x300.jpg"] = {encodePicture(200, 300, "jpeg"), "image/jpeg"};
    objects_["/event-images/e1/c-100x100.jpg"] = {encodePicture(100, 100, "jpeg"), "image/jpeg"};
    objects_["/event-images/e1/big-1500x1000.jpg"] = {encodePicture(1500, 1000, "jpeg"),
                                                      "image/jpeg"};
    // Served with status 200 and an image type, so the failure has to come from decoding and not
    // from the download.
    objects_["/event-images/e1/garbage.jpg"] = {"not a picture at all", "image/jpeg"};
    // The map is read at the time of the request, so a test may add or replace an object after
    // SetUp, as the one with the huge pictures does. A path that is not in it gets a 404.
    server_.setHandler([this](const testing::RecordedRequest& request) {
      const auto found = objects_.find(request.target);
      if (found == objects_.end()) return testing::Reply{404, "missing", "text/plain"};
      return testing::Reply{200, found->second.first, found->second.second};
    });

    context_.navigator = &navigator_;
    context_.localizations = english_.get();
    // A fixed width and start alignment keep the page at 408 pixels; left to fill, it would take
    // the 800 of the window and the tile sizes would differ.
    page_.set_size_request(kGridWidth, -1);
    page_.set_halign(Gtk::ALIGN_START);
    page_.set_valign(Gtk::ALIGN_START);
    navigator_.setPage(page_);
    window_.set_default_size(800, 600);
    window_.add(navigator_.widget());
    window_.show_all();
    ASSERT_TRUE(testing::iterateUntil([&] { return window_.get_mapped(); }));
  }

  void TearDown() override {
    while (navigator_.dialogCount() > 0) navigator_.pop();
    grid_.reset();
    // Downloads keep their time limit on this test's timer source.
    EXPECT_TRUE(testing::iterateUntil([] { return detail::pictureDownloadsInFlight() == 0; }));
  }

  // Builds a new grid, which destroys the one before: references to an earlier grid or its tiles
  // are no longer valid after a second call. It returns once the first tile has a real size; an
  // empty list has no tile to wait for and passes at once.
  ImagesGrid& show(const std::vector<EventImage>& images) {
    grid_ = std::make_unique<ImagesGrid>(context_, images);
    page_.pack_start(*grid_, false, false);
    grid_->show();
    EXPECT_TRUE(testing::iterateUntil(
        [&] { return grid_->tileCount() == 0 || grid_->tile(0).get_allocated_width() > 1; }));
    testing::drainMainLoop();
    return *grid_;
  }

  // True for anything that has stopped loading, a failed picture included, so tests check the
  // state afterwards. The kind is looked at first because picture() is dereferenced, which makes
  // sense only for a picture tile.
  static bool loaded(const ImageTile& tile) {
    return tile.kind() != ImageTile::Kind::picture ||
           tile.picture()->state() != NetworkPicture::State::loading;
  }

  std::size_t requestsFor(const std::string& target) const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) count += request.target == target ? 1 : 0;
    return count;
  }

  std::string url(const std::string& path) const { return server_.baseUrl() + path; }

  // The viewer that is open, once it has been laid out.
  ImageZoomDialog* viewer() {
    auto* zoom = findNamed<ImageZoomDialog>(navigator_.widget(), "image-zoom-dialog");
    if (zoom != nullptr) {
      EXPECT_TRUE(testing::iterateUntil([&] { return zoom->get_allocated_width() > 1; }));
      testing::drainMainLoop();
    }
    return zoom;
  }

  // Whether a click at the centre of `control` reaches it, not whatever
  // lies beneath.
  static bool onTop(Gtk::Widget& control) {
    Gtk::Widget* top = control.get_toplevel();
    int x = 0;
    int y = 0;
    control.translate_coordinates(*top, control.get_allocated_width() / 2,
                                  control.get_allocated_height() / 2, x, y);
    double windowX = x;
    double windowY = y;
    GdkWindow* target = windowAt(top->get_window()->gobj(), windowX, windowY);
    gpointer owner = nullptr;
    // GTK stores the owning widget as the user data of a GdkWindow. The window hit may belong to a
    // child of the control, so the loop climbs the parents until it meets the control or runs out.
    gdk_window_get_user_data(target, &owner);
    for (auto* widget = static_cast<GtkWidget*>(owner); widget != nullptr;
         widget = gtk_widget_get_parent(widget)) {
      if (widget == control.gobj()) return true;
    }
    return false;
  }

  // Sends a press without a release or modifiers to the toplevel, from where GTK takes it to the
  // focused widget. Which widget has the focus therefore decides what the key does.
  void sendKey(guint keyval) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window_.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.send_event = TRUE;
    gdk_event_set_device(event, gdk_seat_get_keyboard(testing::defaultSeat()));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  testing::ManualTimerSource timers_;
  // Timers run on timers_ while this is in scope, so a delay ends when a test calls advance() and
  // not through real time.
  ScopedTimerSource scopedTimers_{timers_};
  testing::TestHttpServer server_;
  detail::ScopedEventImagesBase base_{server_.baseUrl()};
  std::map<std::string, std::pair<std::string, std::string>> objects_;
  std::unique_ptr<AppLocalizations> english_ = lookupAppLocalizations(Locale{"en", "", ""});
  ViewContext context_;
  Gtk::Window window_;
  Navigator navigator_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<ImagesGrid> grid_;
};

// A key is taken as path segments: each is percent-encoded and the slashes between them stay. "a
// b/c?d#e.jpg" becomes a%20b/c%3Fd%23e.jpg, so its ? and # remain part of the path. An empty, "."
// or ".." segment yields no URL, which also rules out a leading, doubled or trailing slash and the
// empty key.
TEST(ObjectUrl, KeysStayBelowTheObjectStore) {
  const std::string base = "https://objects.example.com/store";
  struct Case {
    const char* key;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"event-images/e1/a-300x200.jpg", base + "/event-images/e1/a-300x200.jpg"},
      {"a b/c?d#e.jpg", base + "/a%20b/c%3Fd%23e.jpg"},
      {"@evil.example.com/x.jpg", base + "/%40evil.example.com/x.jpg"},
      {"https://evil.example.com/x.jpg", std::nullopt},  // "https:", "", …
      {"/etc/passwd", std::nullopt},
      {"../secrets.jpg", std::nullopt},
      {"a/./b.jpg", std::nullopt},
      {"a//b.jpg", std::nullopt},
      {"a/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(objectUrl(base, c.key), c.url) << c.key;
  }
  EXPECT_EQ(objectUrl(base, std::string_view("a\0b", 3)), std::nullopt);
}

TEST(PanZoomMath, ZoomStaysWithinLimitsAndPanKeepsThePictureInReach) {
  // A 1000 × 500 picture in an 800 × 600 viewport.
  PanZoom zoom;
  // Factors multiply the current scale and the product is clamped: 10 ends at the upper limit, and
  // a hundredth of that at the lower one, where the picture is centred.
  zoom.zoomAround(10, 0, 0, 800, 600, 1000, 500);
  EXPECT_DOUBLE_EQ(zoom.scale, PanZoom::kMaxScale);
  zoom.zoomAround(0.01, 0, 0, 800, 600, 1000, 500);
  EXPECT_DOUBLE_EQ(zoom.scale, PanZoom::kMinScale);
  EXPECT_EQ(zoom.x, 0);
  EXPECT_EQ(zoom.y, 0);

  // At 2× the picture is 2000 × 1000: it moves until its edges meet the
  // viewport's, no further.
  PanZoom pan;
  // The reach on each axis is half of what sticks out: (2000 - 800) / 2 = 600 across and (1000 -
  // 600) / 2 = 200 down, the values that 5000 and -5000 are cut to.
  pan.zoomAround(2, 0, 0, 800, 600, 1000, 500);
  pan.panTo(5000, -5000, 800, 600, 1000, 500);
  EXPECT_DOUBLE_EQ(pan.x, 600);
  EXPECT_DOUBLE_EQ(pan.y, -200);
  // Zooming out to where it fits brings it back to the centre.
  pan.zoomAround(0.25, 0, 0, 800, 600, 1000, 500);
  // 2 × 0.25 would be 0.5, below the lower limit of 0.8. There the picture is 800 × 400 and leaves
  // no room to pan, so both offsets return to 0.
  EXPECT_DOUBLE_EQ(pan.scale, 0.8);
  EXPECT_EQ(pan.x, 0);
  EXPECT_EQ(pan.y, 0);

  // The point under the pointer stays under it while there is room.
  PanZoom around;
  // Points are measured from the centre of the viewport. The content point at (100, 50) moves to
  // (200, 100) at 2×, so the picture shifts by (-100, -50) to put it back under the pointer.
  around.zoomAround(2, 100, 50, 800, 600, 1000, 500);
  EXPECT_DOUBLE_EQ(around.x, -100);
  EXPECT_DOUBLE_EQ(around.y, -50);
  // The scale is now 2.5 and y follows the same rule as x: (50 - (-50)) / 2 = 50, times 2.5 is
  // 125. The reach, 850 by 325, is larger than both offsets, so nothing is clamped.
  around.zoomAround(1.25, 100, 50, 800, 600, 1000, 500);
  // Content point (100 - (-100)) / 2 = 100 from the centre, at 2.5 → 250.
  EXPECT_DOUBLE_EQ(around.x, 100 - 250);
  EXPECT_DOUBLE_EQ(around.y, 50 - 125);
}

TEST_F(EventImagesTest, RowsOfTwoWithAnOddLastOneAtFullWidth) {
  const struct {
    int count;
    std::vector<int> rows;
  } cases[] = {{1, {1}}, {2, {2}}, {3, {2, 1}}, {5, {2, 2, 1}}};
  for (const auto& c : cases) {
    auto& grid = show(std::vector<EventImage>(c.count, withStatus("pending")));
    EXPECT_EQ(grid.rowSizes(), c.rows) << c.count << " pictures";
    const ImageTile& last = grid.tile(c.count - 1);
    // (408 - 8) / 2 = 200, the width of a tile in a pair. A last tile without a partner takes all
    // 408 and, being square, is 408 high as well.
    const int half = (kGridWidth - 8) / 2;
    EXPECT_EQ(last.get_allocated_width(), c.count % 2 == 1 ? kGridWidth : half) << c.count;
    for (std::size_t i = 0; i < grid.tileCount(); ++i) {
      EXPECT_EQ(grid.tile(i).get_allocated_height(), grid.tile(i).get_allocated_width())
          << "square tile " << i << " of " << c.count;
    }
    page_.remove(*grid_);
  }
}

TEST_F(EventImagesTest, EachStatusHasItsTile) {
  const struct {
    EventImage image;
    ImageTile::Kind kind;
    std::string message;
  } cases[] = {
      {ready("event-images/e1/a-300x200.jpg"), ImageTile::Kind::picture, ""},
      {withStatus("pending"), ImageTile::Kind::pending, ""},
      {withStatus("failed", "too_large"), ImageTile::Kind::broken, "Image too large"},
      {withStatus("failed", "bad_format"), ImageTile::Kind::broken, "Unsupported image format"},
      {withStatus("failed", "unreachable"), ImageTile::Kind::broken, "Image not found at that URL"},
      {withStatus("failed", "quota_exceeded"), ImageTile::Kind::broken, ""},
      {withStatus("none"), ImageTile::Kind::broken, ""},
      // No JPEG rendition, or one whose key would leave the object store.
      {ready(nullptr, "event-images/e1/a-150x100.webp"), ImageTile::Kind::broken, ""},
      {ready("../../etc/a.jpg", "event-images/e1/a-150x100.webp"), ImageTile::Kind::broken, ""},
  };
  for (const auto& c : cases) {
    // The tile is built outside any window: its kind, message and focusability follow from the
    // image alone. An error code without a text of its own, such as "quota_exceeded", gives the
    // broken tile and an empty message, and then there is no label at all.
    ImageTile tile(*english_, c.image, 0, [] {});
    EXPECT_EQ(tile.kind(), c.kind) << c.image.status();
    EXPECT_EQ(tile.message(), c.message) << c.image.status();
    EXPECT_EQ(tile.get_can_focus(), c.kind == ImageTile::Kind::picture);
    const bool hasLabel = findNamed(tile, "image-tile-message") != nullptr;
    EXPECT_EQ(hasLabel, !c.message.empty());
  }
}

TEST_F(EventImagesTest, ThumbnailIsTheWebpAndTheViewerTheJpeg) {
  auto& grid = show({ready("event-images/e1/a-300x200.jpg", "event-images/e1/a-150x100.webp")});
  ImageTile& tile = grid.tile(0);
  ASSERT_TRUE(testing::iterateUntil([&] { return loaded(tile); }));
  ASSERT_EQ(tile.picture()->state(), NetworkPicture::State::ready);
  EXPECT_EQ(requestsFor("/event-images/e1/a-150x100.webp"), 1u);
  EXPECT_EQ(requestsFor("/event-images/e1/a-300x200.jpg"), 0u);
  // Decoded at the size shown, covering the square.
  EXPECT_EQ(tile.picture()->sourceSize(), std::make_pair(150, 100));
  // In device pixels: twice the logical size under GDK_SCALE=2.
  const int scale = tile.get_scale_factor();
  const int edge = tile.get_allocated_width() * scale;
  const auto [width, height] = tile.picture()->renditionSize();
  // A lone tile is 408 wide, so at a scale of 1 the 3 : 2 picture covers it at 612 × 408: the
  // height matches the edge and the width runs over.
  EXPECT_EQ(height, edge);
  EXPECT_GE(width, edge);

  Pointer(tile).clickCentre();
  ImageZoomDialog* zoom = viewer();
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->urls(), std::vector<std::string>{url("/event-images/e1/a-300x200.jpg")});
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return zoom->picture().state() != NetworkPicture::State::loading; }));
  EXPECT_EQ(requestsFor("/event-images/e1/a-300x200.jpg"), 1u);
  // Fitted inside the window with 40 pixels to spare on every side: the
  // 720 × 520 box of an 800 × 600 window takes a 3 : 2 picture at 720 × 480.
  EXPECT_EQ(zoom->picture().renditionSize(), std::make_pair(720 * scale, 480 * scale));
  EXPECT_TRUE(zoom->is_focus()) << "the viewer takes the keyboard";
}

TEST_F(EventImagesTest, ViewerListsOnlyStoredJpegPictures) {
  // A pending picture and one without a JPEG rendition are not in the list.
  auto& grid = show({ready("event-images/e1/a-300x200.jpg"), withStatus("pending"),
                     ready(nullptr, "event-images/e1/a-150x100.webp"),
                     ready("event-images/e1/c-100x100.jpg")});
  EXPECT_EQ(grid.tile(1).kind(), ImageTile::Kind::pending);
  EXPECT_EQ(grid.tile(2).kind(), ImageTile::Kind::broken);

  Pointer(grid.tile(1)).clickCentre();
  Pointer(grid.tile(2)).clickCentre();
  EXPECT_EQ(navigator_.dialogCount(), 0u) << "only stored pictures open the viewer";

  // The fourth tile is second in the viewer's list, because the two tiles without a stored JPEG
  // are left out of the count. The index passed on must be the one in the filtered list.
  Pointer(grid.tile(3)).clickCentre();
  ImageZoomDialog* zoom = viewer();
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->urls(), (std::vector<std::string>{url("/event-images/e1/a-300x200.jpg"),
                                                    url("/event-images/e1/c-100x100.jpg")}));
  EXPECT_EQ(zoom->index(), 1);
}

TEST_F(EventImagesTest, KeyboardOpensTheViewerFromAFocusedTile) {
  auto& grid =
      show({ready("event-images/e1/a-300x200.jpg"), ready("event-images/e1/c-100x100.jpg")});
  for (const guint key : {GDK_KEY_Return, GDK_KEY_space}) {
    grid.tile(1).grab_focus();
    sendKey(key);
    ImageZoomDialog* zoom = viewer();
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->index(), 1);
    navigator_.pop();
  }
}

TEST_F(EventImagesTest, ThumbnailThatCannotBeLoadedShowsThePlaceholderWithoutText) {
  auto& grid = show({ready("event-images/e1/missing.jpg"), ready("event-images/e1/garbage.jpg")});
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(testing::iterateUntil([&] {
      return grid.tile(i).kind() == ImageTile::Kind::broken;
    })) << "tile "
        << i;
    EXPECT_EQ(grid.tile(i).message(), "");
    EXPECT_FALSE(grid.tile(i).get_can_focus());
  }
  // The polled event comes in again unchanged: no new download.
  const std::size_t before = server_.requests().size();
  grid.setImages({ready("event-images/e1/missing.jpg"), ready("event-images/e1/garbage.jpg")});
  testing::drainMainLoop();
  EXPECT_EQ(server_.requests().size(), before);
  EXPECT_EQ(grid.tile(0).kind(), ImageTile::Kind::broken);
}

// Pictures whose header claims billions of pixels are refused before any
// pixel buffer exists, in the grid and in the viewer alike.
TEST_F(EventImagesTest, PicturesClaimingHugeSizesAreRefusedInTheGridAndTheViewer) {
  for (const auto& bomb : testing::decompressionBombs()) {
    // The bombs share one path, so what the cache holds for it has to go before the next one.
    detail::clearPictureCache();
    objects_["/event-images/e1/bomb.jpg"] = {bomb.bytes, "image/jpeg"};
    const testing::PeakMemory memory;
    auto& grid = show({ready("event-images/e1/bomb.jpg", "event-images/e1/bomb.jpg")});
    EXPECT_TRUE(testing::iterateUntil([&] {
      return grid.tile(0).kind() == ImageTile::Kind::broken;
    })) << bomb.name;
    page_.remove(*grid_);

    auto closed = openImageZoom(context_, {url("/event-images/e1/bomb.jpg")}, 0);
    ImageZoomDialog* zoom = viewer();
    ASSERT_NE(zoom, nullptr);
    EXPECT_TRUE(testing::iterateUntil([&] {
      return zoom->picture().state() == NetworkPicture::State::failed;
    })) << bomb.name;
    EXPECT_EQ(zoom->picture().renditionSize(), std::make_pair(0, 0)) << bomb.name;
    navigator_.pop();
    // Stops at the first bomb that got through, before a larger one runs.
    ASSERT_TRUE(memory.stayedWithin(testing::kPictureMemoryBound))
        << bomb.name << ": peak rose " << memory.riseMiB() << " MiB";
  }
}

TEST_F(EventImagesTest, PendingPictureTurningReadyLoadsWhileTheOthersStay) {
  auto& grid = show({ready("event-images/e1/a-300x200.jpg"), withStatus("pending")});
  ASSERT_TRUE(testing::iterateUntil([&] { return loaded(grid.tile(0)); }));
  // Addresses are kept to tell a tile that was reused from an equal one built in its place.
  ImageTile* first = &grid.tile(0);
  NetworkPicture* firstPicture = first->picture();

  grid.setImages({ready("event-images/e1/a-300x200.jpg"), withStatus("pending")});
  EXPECT_EQ(&grid.tile(0), first);
  grid.setImages({ready("event-images/e1/a-300x200.jpg"), ready("event-images/e1/b-200x300.jpg")});
  EXPECT_EQ(&grid.tile(0), first) << "an unchanged tile is kept";
  EXPECT_EQ(grid.tile(0).picture(), firstPicture);
  EXPECT_EQ(grid.tile(0).picture()->state(), NetworkPicture::State::ready);
  ASSERT_EQ(grid.tile(1).kind(), ImageTile::Kind::picture);
  ASSERT_TRUE(testing::iterateUntil([&] { return loaded(grid.tile(1)); }));
  EXPECT_EQ(grid.tile(1).picture()->state(), NetworkPicture::State::ready);
  EXPECT_EQ(grid.tile(1).picture()->sourceSize(), std::make_pair(200, 300));
  EXPECT_EQ(grid.rowSizes(), std::vector<int>{2});

  // A panel built anew takes both from memory.
  page_.remove(*grid_);
  auto& again =
      show({ready("event-images/e1/a-300x200.jpg"), ready("event-images/e1/b-200x300.jpg")});
  ASSERT_TRUE(
      testing::iterateUntil([&] { return loaded(again.tile(0)) && loaded(again.tile(1)); }));
  EXPECT_EQ(requestsFor("/event-images/e1/a-300x200.jpg"), 1u);
  EXPECT_EQ(requestsFor("/event-images/e1/b-200x300.jpg"), 1u);
}

TEST_F(EventImagesTest, ViewerStepsWithoutWrappingAround) {
  const std::vector<std::string> urls = {url("/event-images/e1/a-300x200.jpg"),
                                         url("/event-images/e1/b-200x300.jpg"),
                                         url("/event-images/e1/missing.jpg")};
  auto closed = openImageZoom(context_, urls, 0);
  ImageZoomDialog* zoom = viewer();
  ASSERT_NE(zoom, nullptr);
  ASSERT_NE(zoom->previousButton(), nullptr);
  ASSERT_NE(zoom->nextButton(), nullptr);
  EXPECT_EQ(zoom->get_allocated_width(), 800) << "the viewer fills the window";
  // GTK 3 keeps the opacity in 255 steps, so 0.3 does not come back exactly and the check allows a
  // margin.
  EXPECT_NEAR(zoom->previousButton()->get_opacity(), 0.3, 0.01);
  EXPECT_EQ(zoom->nextButton()->get_opacity(), 1.0);

  sendKey(GDK_KEY_Left);
  zoom->previousButton()->clicked();
  EXPECT_EQ(zoom->index(), 0) << "nothing before the first";
  EXPECT_EQ(navigator_.dialogCount(), 1u) << "a dim button takes the click and does nothing";

  const NetworkPicture* shown = &zoom->picture();
  sendKey(GDK_KEY_Right);
  EXPECT_EQ(zoom->index(), 1);
  EXPECT_NE(&zoom->picture(), shown) << "each picture gets a view of its own";
  EXPECT_EQ(zoom->picture().url(), urls[1]);
  EXPECT_EQ(zoom->previousButton()->get_opacity(), 1.0);
  EXPECT_EQ(zoom->nextButton()->get_opacity(), 1.0);
  testing::drainMainLoop();
  EXPECT_TRUE(onTop(*zoom->previousButton())) << "the new picture does not cover the buttons";
  EXPECT_TRUE(onTop(*zoom->nextButton()));
  EXPECT_TRUE(onTop(zoom->closeButton()));

  // From index 1 the first of these steps reaches the last picture; the other two must leave it
  // there.
  zoom->nextButton()->clicked();
  sendKey(GDK_KEY_Right);
  zoom->nextButton()->clicked();
  EXPECT_EQ(zoom->index(), 2) << "nothing after the last";
  EXPECT_NEAR(zoom->nextButton()->get_opacity(), 0.3, 0.01);
  // A picture that cannot be loaded leaves its place empty; the rest works.
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return zoom->picture().state() == NetworkPicture::State::failed; }));
  sendKey(GDK_KEY_Left);
  EXPECT_EQ(zoom->index(), 1);

  sendKey(GDK_KEY_Escape);
  // Escape closes within the key's own handling, so the future is ready without running the main
  // loop.
  EXPECT_TRUE(closed.isReady());
}

TEST_F(EventImagesTest, SinglePictureHasNoStepButtonsAndCloses) {
  auto closed = openImageZoom(context_, {url("/event-images/e1/c-100x100.jpg")}, 0);
  ImageZoomDialog* zoom = viewer();
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(zoom->previousButton(), nullptr);
  EXPECT_EQ(zoom->nextButton(), nullptr);
  EXPECT_EQ(findNamed(*zoom, "image-zoom-previous"), nullptr);
  EXPECT_EQ(zoom->closeButton().get_accessible()->get_name(), "Close");
  EXPECT_TRUE(onTop(zoom->closeButton()));
  zoom->closeButton().clicked();
  EXPECT_TRUE(testing::iterateUntil([&] { return closed.isReady(); }));
}

TEST_F(EventImagesTest, PlainClickClosesTheViewerButDragsAndZoomsDoNot) {
  auto closed = openImageZoom(context_, {url("/event-images/e1/big-1500x1000.jpg")}, 0);
  ImageZoomDialog* zoom = viewer();
  ASSERT_NE(zoom, nullptr);
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return zoom->picture().state() == NetworkPicture::State::ready; }));
  PanZoomView& surface = zoom->surface();
  Pointer pointer(surface);

  pointer.wheel(400, 300, GDK_SCROLL_UP);
  pointer.wheel(400, 300, GDK_SCROLL_UP);
  EXPECT_GT(surface.transform().scale, 1.2);
  const int scale = zoom->get_scale_factor();
  EXPECT_EQ(zoom->picture().renditionSize(), std::make_pair(720 * scale, 480 * scale));
  // Once the zoom has settled, the picture is decoded again for it, up to
  // the source's own 1500 × 1000 pixels.
  timers_.advance(NetworkPicture::kResizeSettle);
  ASSERT_TRUE(testing::iterateUntil([&] { return !zoom->picture().decoding(); }));
  // 952 × 635 is 720 × 480 enlarged about 1.32 times. At a device scale of 2 the same zoom would
  // ask for about 1904 pixels across, more than the source has, so it stops at 1500 × 1000.
  EXPECT_EQ(zoom->picture().renditionSize(),
            scale == 1 ? std::make_pair(952, 635) : std::make_pair(1500, 1000));

  // Zoomed in, a drag pans (as far as the picture reaches) and does not close.
  pointer.press(400, 300);
  for (int step = 1; step <= 10; ++step) pointer.move(400 + step * 20, 300);
  pointer.release(600, 300);
  // The drag covers 200 pixels, but 952 pixels in an 800 pixel window leave a reach of (952 - 800)
  // / 2 = 76, so the offset is checked for its direction and not its size.
  EXPECT_GT(surface.transform().x, 0);
  testing::drainMainLoop();
  EXPECT_FALSE(closed.isReady()) << "zooming and dragging do not close";

  // Beside the picture, clear of the buttons.
  pointer.click(20, 580);
  EXPECT_TRUE(testing::iterateUntil([&] { return closed.isReady(); }));
}

}  // namespace
}  // namespace sorvane
