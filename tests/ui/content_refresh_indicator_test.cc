/*
 * Checks ContentRefreshIndicator against synthetic GDK events and a clock moved by hand. The
 * fixture puts a row and a tall label in a scrolled window, wraps that in the indicator and shows
 * it as a navigator page. A gesture goes through pullTo, or press and move, then letGo; these
 * build events in eventAt and give them to GTK through send, while keys go through sendKey. A
 * press is remembered until letGo, so each gesture has to be ended before the next starts. Delays
 * pass when timers_.advance is called, and a refresh stays running until the test completes or
 * fails refreshDone_.
 */
#include "widgets/content_refresh_indicator.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "ui/navigator.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;

// The two touchpad kinds pull with the same events and differ in how letGo ends them: one sends a
// stop event, the other sends nothing and lets the scroll pause run out.
enum class Input { mouse, touch, touchpad, touchpadPaused };

const char* inputName(Input input) {
  switch (input) {
    case Input::mouse:
      return "mouse drag";
    case Input::touch:
      return "touch drag";
    case Input::touchpad:
      return "touchpad, fingers lifted";
    case Input::touchpadPaused:
      return "touchpad, scrolling paused";
  }
  return "";
}

// A device of the kind the X server would name as the source of an event;
// Xvfb has only a mouse and a keyboard. (By type name: the X11 headers'
// macros do not mix with the test framework's.)
GdkDevice* fakeDevice(GdkInputSource source, const char* name, int id) {
  // The type is looked up by name, so GDK must have registered it already, which is why the
  // display is needed first. The caller owns the returned reference.
  GdkDisplay* display = gdk_display_get_default();
  return GDK_DEVICE(g_object_new(g_type_from_name("GdkX11DeviceXI2"), "display", display, "name",
                                 name, "type", GDK_DEVICE_TYPE_SLAVE, "input-source", source,
                                 "input-mode", GDK_MODE_SCREEN, "has-cursor", FALSE, "device-id",
                                 id, "seat", gdk_display_get_default_seat(display), nullptr));
}

// Where GDK would deliver input at a point of `window` (window coordinates):
// the deepest window there that takes input, pass-through windows skipped.
GdkWindow* deepestAt(GdkWindow* window, double x, double y) {
  // Recurses into the first visible child that holds the point. If everything under the point in
  // that child passes input through, the recursion returns null and the loop goes on to the next
  // sibling, so a pass-through overlay does not hide what lies beneath it.
  GList* children = gdk_window_get_children(window);
  GdkWindow* found = nullptr;
  for (GList* link = children; link != nullptr && found == nullptr; link = link->next) {
    auto* child = GDK_WINDOW(link->data);
    if (gdk_window_is_visible(child) == FALSE) continue;
    int left = 0;
    int top = 0;
    gdk_window_get_position(child, &left, &top);
    // The recursion works in the child's own coordinates: the point (200, 100) in a parent is
    // (150, 80) in a child placed at (50, 20).
    const double cx = x - left;
    const double cy = y - top;
    if (cx < 0 || cy < 0 || cx >= gdk_window_get_width(child) ||
        cy >= gdk_window_get_height(child)) {
      continue;
    }
    found = deepestAt(child, cx, cy);
  }
  // The list belongs to this function but the windows in it do not, so only the list is freed.
  g_list_free(children);
  if (found != nullptr) return found;
  return gdk_window_get_pass_through(window) != FALSE ? nullptr : window;
}

class ContentRefreshIndicatorTest : public ::testing::Test {
 protected:
  static constexpr double kX = 200;
  // On the row at the top of the content, and below it.
  static constexpr double kRowY = 30;
  // The row is 60 pixels high, so y = 30 hits it and y = 100 falls on the label below, unless a
  // test makes the row taller.
  static constexpr double kBelowRowY = 100;

  void SetUp() override {
    // These three are references the fixture owns and TearDown releases; the ids only have to
    // differ from each other and from those of real devices.
    touchscreen_ = fakeDevice(GDK_SOURCE_TOUCHSCREEN, "test touchscreen", 9001);
    touchpad_ = fakeDevice(GDK_SOURCE_TOUCHPAD, "test touchpad", 9002);
    mouse_ = fakeDevice(GDK_SOURCE_MOUSE, "test wheel mouse", 9003);

    content_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    row_ = Gtk::make_managed<Gtk::Button>("row");
    row_->set_size_request(-1, 60);
    row_->signal_clicked().connect([this] { ++clicks_; });
    column->add(*row_);
    auto* rest = Gtk::make_managed<Gtk::Label>("the rest of the screen");
    // Much taller than the 600 pixel window, so that the content can really scroll and has a place
    // that is not its top.
    rest->set_size_request(-1, 3000);
    column->add(*rest);
    content_->add(*column);

    indicator_ = std::make_unique<ContentRefreshIndicator>(
        *content_, ContentRefreshIndicator::Options{[this] { return onRefresh(); }, 900, 24});
    navigator_.setPage(*indicator_);
    window_.set_default_size(800, 600);
    window_.add(navigator_.widget());
    window_.show_all();
    // Events need realized windows and final positions: eventAt looks for its target among the GDK
    // windows, so nothing may be sent before the row has its size.
    ASSERT_TRUE(testing::iterateUntil(
        [&] { return window_.get_mapped() && row_->get_allocated_height() >= 60; }));
    testing::drainMainLoop();
  }

  void TearDown() override {
    // The indicator's callback uses this fixture, so the indicator goes first, while every member
    // it could reach is still alive.
    indicator_.reset();
    g_object_unref(touchscreen_);
    g_object_unref(touchpad_);
    g_object_unref(mouse_);
  }

  Future<void> onRefresh() {
    ++refreshes_;
    // Each refresh gets a completer of its own, so a test must finish refreshDone_ only after the
    // refresh it means has begun; before that it still holds the previous one.
    refreshDone_ = Completer<void>();
    return refreshDone_.future();
  }

  GdkDevice* pointer() {
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  }

  // An event at the toplevel's (x, y), on the window that would get it, or on
  // `grabbed` when a press has already taken the pointer there.
  GdkEvent* eventAt(GdkEventType type, double x, double y, GdkEventMask mask,
                    GdkWindow* grabbed = nullptr) {
    GdkWindow* top = window_.get_window()->gobj();
    GdkWindow* target = grabbed;
    if (target == nullptr) {
      // The deepest window may not listen for this kind of event, so the search climbs to the
      // nearest ancestor that selected it and stops at the toplevel at the latest. A grabbed
      // window skips this, as moves and releases follow the press wherever the pointer is.
      target = deepestAt(top, x, y);
      while (target != top && (gdk_window_get_events(target) & mask) == 0) {
        target = gdk_window_get_parent(target);
      }
    }
    // Both origins are in root coordinates and turn the toplevel's point into the target's. With
    // the toplevel at (100, 50) and the target at (110, 70), the point (200, 30) becomes (190, 10)
    // in the target and (300, 80) on the root.
    int topX = 0, topY = 0, targetX = 0, targetY = 0;
    gdk_window_get_origin(top, &topX, &topY);
    gdk_window_get_origin(target, &targetX, &targetY);
    GdkEvent* event = gdk_event_new(type);
    // The event holds its own reference to the window, which gdk_event_free drops.
    event->any.window = GDK_WINDOW(g_object_ref(target));
    event->any.send_event = TRUE;
    gdouble* coords[4] = {};
    switch (type) {
      case GDK_BUTTON_PRESS:
      case GDK_BUTTON_RELEASE:
        event->button.button = GDK_BUTTON_PRIMARY;
        // The state tells which buttons were down just before the event, so a release carries the
        // button's mask and a press does not.
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        event->button.time = ++time_;
        coords[0] = &event->button.x, coords[1] = &event->button.y;
        coords[2] = &event->button.x_root, coords[3] = &event->button.y_root;
        break;
      case GDK_MOTION_NOTIFY:
        event->motion.state = GDK_BUTTON1_MASK;
        event->motion.time = ++time_;
        coords[0] = &event->motion.x, coords[1] = &event->motion.y;
        coords[2] = &event->motion.x_root, coords[3] = &event->motion.y_root;
        break;
      case GDK_TOUCH_BEGIN:
      case GDK_TOUCH_UPDATE:
      case GDK_TOUCH_END:
        // Any address that names this touch apart from the others.
        event->touch.sequence =
            reinterpret_cast<GdkEventSequence*>(&touchTags_[touchCount_ % touchTags_.size()]);
        // The first finger on a touch screen stands in for the pointer.
        event->touch.emulating_pointer = TRUE;
        event->touch.time = ++time_;
        coords[0] = &event->touch.x, coords[1] = &event->touch.y;
        coords[2] = &event->touch.x_root, coords[3] = &event->touch.y_root;
        break;
      case GDK_SCROLL:
        event->scroll.time = ++time_;
        coords[0] = &event->scroll.x, coords[1] = &event->scroll.y;
        coords[2] = &event->scroll.x_root, coords[3] = &event->scroll.y_root;
        break;
      default:
        // Without this, the null pointers in coords would be written through below.
        throw std::logic_error("no such event here");
    }
    *coords[0] = x + topX - targetX;
    *coords[1] = y + topY - targetY;
    *coords[2] = x + topX;
    *coords[3] = y + topY;
    gdk_event_set_device(event, pointer());
    gdk_event_set_source_device(event, pointer());
    return event;
  }

  // Takes over the event and frees it, so callers must not use it afterwards. Without a source the
  // event keeps the seat's pointer, which eventAt set; with one, only the source device changes.
  void send(GdkEvent* event, GdkDevice* source = nullptr) {
    if (source != nullptr) gdk_event_set_source_device(event, source);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  void press(Input input, double x, double y) {
    pressY_ = y;
    if (input == Input::touch) {
      // Counted up here alone, so the updates and the end of a touch get the same sequence as its
      // beginning. There are 16 tags, so touch 17 uses the address of touch 1 again, long after
      // that one ended.
      ++touchCount_;
      GdkEvent* event = eventAt(GDK_TOUCH_BEGIN, x, y, GDK_TOUCH_MASK);
      // The reference is taken before send, which frees the event along with the event's own
      // reference. It is held until letGo.
      grabbed_ = GDK_WINDOW(g_object_ref(event->any.window));
      send(event, touchscreen_);
    } else {
      GdkEvent* event = eventAt(GDK_BUTTON_PRESS, x, y, GDK_BUTTON_PRESS_MASK);
      grabbed_ = GDK_WINDOW(g_object_ref(event->any.window));
      send(event);
    }
  }

  void move(Input input, double x, double y) {
    if (input == Input::touch) {
      send(eventAt(GDK_TOUCH_UPDATE, x, y, GDK_TOUCH_MASK, grabbed_), touchscreen_);
    } else {
      send(eventAt(GDK_MOTION_NOTIFY, x, y, GDK_BUTTON_MOTION_MASK, grabbed_));
    }
  }

  void scroll(double deltaY, GdkDevice* source, GdkScrollDirection direction = GDK_SCROLL_SMOOTH,
              bool stop = false) {
    GdkEvent* event = eventAt(GDK_SCROLL, kX, kRowY, static_cast<GdkEventMask>(GDK_SCROLL_MASK));
    event->scroll.direction = direction;
    // A negative delta scrolls up, which at the top of the content pulls it down.
    event->scroll.delta_y = deltaY;
    event->scroll.is_stop = stop ? TRUE : FALSE;
    send(event, source);
  }

  // Pulls the content down to `distance` pixels from where the input began.
  void pullTo(Input input, double distance) {
    if (input == Input::mouse || input == Input::touch) {
      // A press the test has already made is kept, so a pull can start on the row instead of below
      // it.
      if (grabbed_ == nullptr) press(input, kX, kBelowRowY);
      // Distances count from the press, not from the last call. A first pull to 40 from y = 100
      // moves to 104, 108 and so on up to 140; a later call starts at lastPull_ and can go back
      // up.
      const double from = lastPull_;
      const int steps = 10;
      for (int i = 1; i <= steps; ++i) {
        move(input, kX, pressY_ + from + (distance - from) * i / steps);
      }
    } else {
      // In the scrolled window's own unit for smooth scrolling.
      const double unit = std::pow(content_->get_vadjustment()->get_page_size(), 2.0 / 3.0);
      // With a page of 512 pixels the unit is 64, so a pull from 0 to 40 sends ten deltas of
      // -0.0625, each worth 4 pixels. A pull back to a smaller distance gives positive deltas.
      const int steps = 10;
      for (int i = 0; i < steps; ++i) scroll(-(distance - lastPull_) / steps / unit, touchpad_);
    }
    lastPull_ = distance;
  }

  void letGo(Input input) {
    // Ends the gesture in the way its device does, then clears what press and pullTo left, so that
    // the next pull starts from zero.
    switch (input) {
      case Input::mouse:
        send(eventAt(GDK_BUTTON_RELEASE, kX, pressY_ + lastPull_, GDK_BUTTON_RELEASE_MASK,
                     grabbed_));
        break;
      case Input::touch:
        send(eventAt(GDK_TOUCH_END, kX, pressY_ + lastPull_, GDK_TOUCH_MASK, grabbed_),
             touchscreen_);
        break;
      case Input::touchpad:
        scroll(0, touchpad_, GDK_SCROLL_SMOOTH, true);
        break;
      case Input::touchpadPaused:
        // No event marks the end here; the indicator has to conclude it from the time without
        // scrolling.
        timers_.advance(PullToRefresh::kScrollPause);
        break;
    }
    // Touchpad pulls make no press, so there may be nothing to release.
    if (grabbed_ != nullptr) g_object_unref(grabbed_);
    grabbed_ = nullptr;
    lastPull_ = 0;
  }

  // Sends the press alone, to the toplevel's window and from the keyboard device, so that it takes
  // GTK's usual way through the window to the page.
  void sendKey(guint keyval, guint state) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window_.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.send_event = TRUE;
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  // From an ended refresh back to nothing shown.
  void settle() {
    // The order matters: the end of the done state starts the fade-out, which the second step then
    // finishes.
    timers_.advance(PullToRefresh::kDoneDuration);
    timers_.advance(ContentRefreshIndicator::kFadeDuration);
  }

  testing::ManualTimerSource timers_;
  // Installed before the navigator and the indicator are built and removed after they are gone, by
  // the order of these members.
  ScopedTimerSource scopedTimers_{timers_};
  Gtk::Window window_;
  Navigator navigator_;
  Gtk::ScrolledWindow* content_ = nullptr;
  Gtk::Button* row_ = nullptr;
  std::unique_ptr<ContentRefreshIndicator> indicator_;
  GdkDevice* touchscreen_ = nullptr;
  GdkDevice* touchpad_ = nullptr;
  GdkDevice* mouse_ = nullptr;
  // Owned reference to the window that took the press, null while nothing is held down.
  GdkWindow* grabbed_ = nullptr;
  double lastPull_ = 0;
  double pressY_ = 0;
  // Only the addresses of these are used, never their contents.
  std::array<char, 16> touchTags_{};
  std::size_t touchCount_ = 0;
  // Raised for each pointer, touch and scroll event, so that each is later than the one before; it
  // starts above zero because GDK reads a time of 0 as the current time.
  guint32 time_ = 1000;
  int refreshes_ = 0;
  int clicks_ = 0;
  Completer<void> refreshDone_;
};

TEST_F(ContentRefreshIndicatorTest, AnArmedPullRefreshesOnceAndKeepsTheSpinnerUntilItEnds) {
  const struct {
    Input input;
    bool fails;
  } cases[] = {{Input::mouse, false},
               {Input::touch, true},
               {Input::touchpad, false},
               {Input::touchpadPaused, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(inputName(c.input));
    // The count runs on through all the cases, so each one compares with its own start.
    const int before = refreshes_;
    pullTo(c.input, 2 * PullToRefresh::kArmDistance);
    EXPECT_EQ(indicator_->status(), RefreshStatus::armed);
    EXPECT_TRUE(indicator_->pulledPastTop());
    EXPECT_TRUE(indicator_->spinnerShown());
    EXPECT_EQ(content_->get_vadjustment()->get_value(), 0) << "the content stays where it is";

    letGo(c.input);
    EXPECT_EQ(indicator_->status(), RefreshStatus::snap);
    timers_.advance(PullToRefresh::kSnapDuration);
    EXPECT_EQ(indicator_->status(), RefreshStatus::refresh);
    EXPECT_EQ(refreshes_, before + 1);

    // Only the future ends a refresh: ten seconds without an answer leave the spinner up and start
    // no second refresh.
    timers_.advance(10s);
    EXPECT_EQ(indicator_->status(), RefreshStatus::refresh);
    EXPECT_TRUE(indicator_->spinnerShown());
    EXPECT_DOUBLE_EQ(indicator_->spinnerOpacity(), 1.0);
    EXPECT_EQ(refreshes_, before + 1);

    // A failed refresh ends just as a successful one does, and the status changes at once, without
    // a turn of the main loop.
    if (c.fails) {
      refreshDone_.fail(std::runtime_error("offline"));
    } else {
      refreshDone_.complete();
    }
    EXPECT_EQ(indicator_->status(), RefreshStatus::done);
    EXPECT_TRUE(indicator_->spinnerShown());
    settle();
    EXPECT_EQ(indicator_->status(), RefreshStatus::none);
    EXPECT_FALSE(indicator_->spinnerLayer().get_visible());
  }
}

TEST_F(ContentRefreshIndicatorTest, APullLetGoBeforeItArmsIsCanceled) {
  const struct {
    Input input;
    std::vector<double> pulls;
  } cases[] = {
      {Input::mouse, {40}},
      {Input::touch, {40}},
      {Input::touchpad, {40}},
      {Input::touchpadPaused, {40}},
      // Armed, then pushed back below the threshold.
      {Input::mouse, {2 * PullToRefresh::kArmDistance, 40}},
      {Input::touchpad, {2 * PullToRefresh::kArmDistance, 40}},
  };
  for (const auto& c : cases) {
    // The number of pulls tells the plain case from the one that was armed first with the same
    // input.
    SCOPED_TRACE(std::string(inputName(c.input)) + ", " + std::to_string(c.pulls.size()));
    for (const double pull : c.pulls) pullTo(c.input, pull);
    EXPECT_EQ(indicator_->status(), RefreshStatus::drag);
    EXPECT_TRUE(indicator_->spinnerShown()) << "the content is pulled past its top";

    letGo(c.input);
    EXPECT_EQ(indicator_->status(), RefreshStatus::none);
    EXPECT_FALSE(indicator_->pulledPastTop());
    EXPECT_FALSE(indicator_->spinnerShown());
    // Gives a refresh that was merely put off the time to show itself.
    timers_.advance(10s);
    EXPECT_EQ(refreshes_, 0);
    EXPECT_FALSE(indicator_->spinnerLayer().get_visible());
  }
}

// The device alone does not decide: the last case sends wheel clicks from the touchpad, and they
// must not pull either. Ten steps per case would add up to a pull if any of them counted.
TEST_F(ContentRefreshIndicatorTest, TheWheelAtTheTopNeverShowsTheSpinner) {
  const struct {
    const char* name;
    GdkScrollDirection direction;
    double deltaY;
    bool fromTouchpadDevice;
  } wheels[] = {
      {"wheel clicks", GDK_SCROLL_UP, 0, false},
      {"smooth wheel steps", GDK_SCROLL_SMOOTH, -1, false},
      {"wheel clicks on a touchpad's pointer", GDK_SCROLL_UP, 0, true},
  };
  for (const auto& wheel : wheels) {
    SCOPED_TRACE(wheel.name);
    for (int i = 0; i < 10; ++i) {
      scroll(wheel.deltaY, wheel.fromTouchpadDevice ? touchpad_ : mouse_, wheel.direction);
      EXPECT_EQ(indicator_->status(), RefreshStatus::none);
      EXPECT_FALSE(indicator_->spinnerLayer().get_visible());
    }
    timers_.advance(10s);
    EXPECT_EQ(refreshes_, 0);
  }
}

TEST_F(ContentRefreshIndicatorTest, FingersOnTheTouchpadScrollContentThatIsNotAtItsTop) {
  content_->get_vadjustment()->set_value(500);
  const double unit = std::pow(content_->get_vadjustment()->get_page_size(), 2.0 / 3.0);
  // Worth 100 pixels upwards, from 500 to 400, so the scrolled window must use it and leave
  // nothing for a pull.
  scroll(-100 / unit, touchpad_);
  EXPECT_NEAR(content_->get_vadjustment()->get_value(), 400, 1);
  EXPECT_EQ(indicator_->status(), RefreshStatus::none);
  EXPECT_FALSE(indicator_->spinnerShown());
}

TEST_F(ContentRefreshIndicatorTest, AClickOnARowStillReachesIt) {
  // The drag threshold of the desktop; a wobble below it is still a click.
  int threshold = 0;
  g_object_get(gtk_settings_get_default(), "gtk-dnd-drag-threshold", &threshold, nullptr);
  // Half the threshold must be more than a pixel for the wobble to be a real movement; a threshold
  // of 8 gives a move from y = 30 to 34.
  ASSERT_GT(threshold, 2);
  const struct {
    const char* name;
    Input input;
    double wobble;
    bool spinnerUp;
  } clicks[] = {
      {"plain click", Input::mouse, 0, false},
      {"click with a wobble", Input::mouse, threshold / 2.0, false},
      {"tap", Input::touch, 0, false},
      {"click under the spinner", Input::mouse, 0, true},
  };
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.name);
    // The spinner's layer has to reach below the click's y before the click is made, or it would
    // not lie over the row and the case would prove nothing.
    if (click.spinnerUp) {
      indicator_->refresh();
      timers_.advance(ContentRefreshIndicator::kFadeDuration);
      ASSERT_TRUE(indicator_->spinnerLayer().get_visible());
      ASSERT_TRUE(testing::iterateUntil(
          [&] { return indicator_->spinnerLayer().get_allocated_height() > kRowY; }));
    }
    const int before = clicks_;
    press(click.input, kX, kRowY);
    if (click.wobble > 0) move(click.input, kX, kRowY + click.wobble);
    // The wobble does not change lastPull_, so the release comes at the point of the press.
    letGo(click.input);
    EXPECT_EQ(clicks_, before + 1);
    if (click.spinnerUp) {
      refreshDone_.complete();
      settle();
    }
    EXPECT_EQ(indicator_->status(), RefreshStatus::none);
  }
}

TEST_F(ContentRefreshIndicatorTest, AMousePullThatBeginsOnARowDoesNotClickIt) {
  // A row as tall as the pull, so that the button is let go over the row.
  row_->set_size_request(-1, 400);
  ASSERT_TRUE(testing::iterateUntil([&] { return row_->get_allocated_height() >= 400; }));
  // Pressing first makes pullTo carry on from the row rather than press at kBelowRowY.
  press(Input::mouse, kX, kRowY);
  pullTo(Input::mouse, 2 * PullToRefresh::kArmDistance);
  ASSERT_EQ(indicator_->status(), RefreshStatus::armed);
  letGo(Input::mouse);
  EXPECT_EQ(clicks_, 0);
  EXPECT_EQ(indicator_->status(), RefreshStatus::snap);
}

TEST_F(ContentRefreshIndicatorTest, F5AndCtrlRRefreshUnlessADialogIsOpen) {
  const struct {
    const char* name;
    guint keyval;
    guint state;
  } keys[] = {{"F5", GDK_KEY_F5, 0}, {"Ctrl+R", GDK_KEY_r, GDK_CONTROL_MASK}};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    const int before = refreshes_;
    sendKey(key.keyval, key.state);
    EXPECT_TRUE(indicator_->spinnerShown());
    timers_.advance(PullToRefresh::kSnapDuration);
    EXPECT_EQ(refreshes_, before + 1);
    // The first refresh is still unfinished here, so the second key press must not start another.
    sendKey(key.keyval, key.state);
    timers_.advance(PullToRefresh::kSnapDuration);
    EXPECT_EQ(refreshes_, before + 1) << "one refresh at a time";
    refreshDone_.complete();
    settle();

    auto dialog = navigator_.showDialog(std::make_unique<Gtk::Button>("modal"));
    testing::drainMainLoop();
    sendKey(key.keyval, key.state);
    timers_.advance(PullToRefresh::kSnapDuration);
    EXPECT_EQ(indicator_->status(), RefreshStatus::none) << "the dialog has the keyboard";
    navigator_.pop();
    EXPECT_EQ(refreshes_, before + 1);
  }

  // Out of the window, the keys are no longer its.
  Gtk::Label elsewhere("another page");
  navigator_.setPage(elsewhere);
  sendKey(GDK_KEY_F5, 0);
  EXPECT_EQ(indicator_->status(), RefreshStatus::none);
  // Other keys and other modifiers are left alone.
  navigator_.setPage(*indicator_);
  testing::drainMainLoop();
  // Each is one modifier away from a working key: R without Ctrl, and F5 with Shift.
  sendKey(GDK_KEY_r, 0);
  sendKey(GDK_KEY_F5, GDK_SHIFT_MASK);
  EXPECT_EQ(indicator_->status(), RefreshStatus::none);
}

TEST_F(ContentRefreshIndicatorTest, TheSpinnerCrossFadesOverItsDuration) {
  indicator_->refresh();
  EXPECT_TRUE(indicator_->spinnerLayer().get_visible());
  // The layer is visible from the start of the fade, though still fully transparent.
  EXPECT_DOUBLE_EQ(indicator_->spinnerOpacity(), 0.0);
  timers_.advance(ContentRefreshIndicator::kFadeDuration / 2);
  const double halfway = indicator_->spinnerOpacity();
  // Wide bounds, so that the test does not depend on the curve of the fade.
  EXPECT_GT(halfway, 0.25);
  EXPECT_LT(halfway, 0.75);
  // GTK keeps a widget's opacity in steps of 1/255, so it can differ slightly from the value that
  // was set.
  EXPECT_NEAR(indicator_->spinnerLayer().get_opacity(), halfway, 0.01);
  timers_.advance(ContentRefreshIndicator::kFadeDuration / 2);
  EXPECT_DOUBLE_EQ(indicator_->spinnerOpacity(), 1.0);

  // The refresh callback has run by the end of the snap, so refreshDone_ now belongs to this
  // refresh.
  timers_.advance(PullToRefresh::kSnapDuration);
  refreshDone_.complete();
  timers_.advance(PullToRefresh::kDoneDuration);
  ASSERT_EQ(indicator_->status(), RefreshStatus::none);
  timers_.advance(ContentRefreshIndicator::kFadeDuration / 2);
  EXPECT_GT(indicator_->spinnerOpacity(), 0.25);
  EXPECT_LT(indicator_->spinnerOpacity(), 0.75);
  EXPECT_TRUE(indicator_->spinnerLayer().get_visible());
  timers_.advance(ContentRefreshIndicator::kFadeDuration / 2);
  EXPECT_DOUBLE_EQ(indicator_->spinnerOpacity(), 0.0);
  EXPECT_FALSE(indicator_->spinnerLayer().get_visible());
  // Once faded out, the indicator must leave no timer running.
  EXPECT_EQ(timers_.pending(), 0u);
}

TEST(ContentRefreshIndicatorLayout, TheSpinnerLayerCoversTheContentColumn) {
  testing::ManualTimerSource timers;
  // Outside the fixture the test installs its own timers, before any indicator is built.
  ScopedTimerSource scoped(timers);
  // The layer is as wide as the content plus an inset on both sides, up to the window's width: 640
  // + 2 * 24 = 688, while 900 + 2 * 24 = 948 is cut to 800.
  const struct {
    double maxContentWidth;
    double horizontalInset;
    int width;
  } columns[] = {{640, 24, 688}, {900, 24, 800}};
  for (const auto& column : columns) {
    SCOPED_TRACE(column.maxContentWidth);
    Gtk::Window window;
    window.set_default_size(800, 600);
    auto* content = Gtk::make_managed<Gtk::ScrolledWindow>();
    content->add(*Gtk::make_managed<Gtk::Label>("content"));
    ContentRefreshIndicator indicator(*content, {[] { return Future<void>::ready(); },
                                                 column.maxContentWidth, column.horizontalInset});
    window.add(indicator);
    window.show_all();
    indicator.refresh();
    Gtk::Widget& layer = indicator.spinnerLayer();
    // Sizes mean nothing until GTK has laid the window out; an unallocated widget reports a height
    // of 1.
    ASSERT_TRUE(testing::iterateUntil([&] {
      return indicator.get_allocated_width() == 800 && layer.get_allocated_height() > 1;
    }));
    const Gtk::Allocation area = layer.get_allocation();
    const Gtk::Allocation whole = indicator.get_allocation();
    EXPECT_EQ(area.get_x(), whole.get_x());
    EXPECT_EQ(area.get_y(), whole.get_y());
    EXPECT_EQ(area.get_height(), whole.get_height());
    EXPECT_EQ(area.get_width(), column.width);
    const Gtk::Allocation disc = indicator.disc().get_allocation();
    EXPECT_EQ(disc.get_y() - area.get_y(), ContentRefreshIndicator::kDiscOffset);
    // The disc is centred in the layer: its middle is at 344 in a layer of 688.
    EXPECT_EQ(disc.get_x() - area.get_x() + disc.get_width() / 2, column.width / 2);
    EXPECT_FALSE(layer.get_can_focus());
    // The indicator is a local object, not a managed one, so it is taken out of the window before
    // both are destroyed.
    window.remove();
  }
}

}  // namespace
}  // namespace sorvane
