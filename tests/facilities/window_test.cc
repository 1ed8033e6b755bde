// Window manager and full screen over a real GtkWindow on the test display
// (Xvfb without a window manager, so requested geometry is what happens).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "environment.h"
#include "facilities/fullscreen/fullscreen.h"
#include "facilities/window_manager/window_manager.h"
#include "support/main_loop.h"

namespace {

using facilities::Point;
using facilities::Size;
using facilities::WindowManager;
using sorvane::testing::drainMainLoop;
using sorvane::testing::iterateUntil;

// Counts each kind of notification, so tests can check both that one came and that no other did.
// Tests declare it before its subscription, so it outlives the time in which it can be called.
struct CountingListener : facilities::WindowListener {
  void onWindowResize() override { ++resized; }
  void onWindowMoved() override { ++moved; }
  void onWindowClose() override { ++closeRequests; }
  int resized = 0;
  int moved = 0;
  int closeRequests = 0;
};

// The area the centred position is computed from. A display need not name a primary monitor, in
// which case the first one stands in.
GdkRectangle primaryWorkArea() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The engine view sits inside the window like in the runner; the facilities
// only ever get the view.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(facility_test::initGtk()) << "needs a display";
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Turns `window` null when the window is finalized. The close tests read this as the sign that
    // it is gone, and TearDown() uses it to avoid destroying it twice.
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    view = gtk_label_new("view");
    gtk_widget_show(view);  // as the runner does before the window shows
    gtk_container_add(GTK_CONTAINER(window), view);
    registry = std::make_unique<engine::FacilityRegistry>(view);
    facilities::registerWindowManager(*registry->registrarFor(facilities::kWindowManagerName));
    manager = registry->get<WindowManager>(facilities::kWindowManagerName);
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    // The manager and registry go while the window still exists. Draining afterwards handles what
    // the destruction left queued, so that it does not run into the next test.
    manager.reset();
    registry.reset();
    if (window != nullptr) gtk_widget_destroy(window);
    drainMainLoop();
  }

  // Shows the window and waits until the X server has it on screen.
  void showAndSettle() {
    manager->show();
    ASSERT_TRUE(iterateUntil([&] {
      // There is no GdkWindow until the widget is realized, hence the null check before asking
      // whether it is viewable.
      GdkWindow* gdkWindow = gtk_widget_get_window(window);
      return gdkWindow != nullptr && gdk_window_is_viewable(gdkWindow);
    }));
    // The sync returns once the server has handled the requests sent so far, so the events they
    // caused are there for the drain to deliver.
    gdk_display_sync(gdk_display_get_default());
    drainMainLoop();
  }

  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  std::unique_ptr<engine::FacilityRegistry> registry;
  std::shared_ptr<WindowManager> manager;
};

TEST_F(WindowTest, AppliesOptionsToTheHiddenWindow) {
  facilities::WindowOptions options;
  options.size = Size{640, 480};
  options.center = true;
  options.minimumSize = Size{400, 300};
  options.backgroundColor = GdkRGBA{0.25, 0.5, 0.75, 1};
  options.title = "Sorvane";
  manager->applyOptions(options);

  // Applying options must not show the window by itself; show() is a separate step.
  EXPECT_FALSE(manager->isVisible());
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Sorvane");
  GdkRGBA* background = nullptr;
  GtkStyleContext* style = gtk_widget_get_style_context(window);
  // GTK hands out a newly allocated colour here, which is why it is freed below.
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &background,
                        nullptr);
  ASSERT_NE(background, nullptr);
  // Colours travel as 8-bit CSS values.
  EXPECT_NEAR(background->red, 0.25, 1 / 255.0);
  // Half of 255 is 127.5, so the value travels as 127 or 128 and comes back as about 0.498 or
  // 0.502, both within the tolerance of 1/255, about 0.004.
  EXPECT_NEAR(background->green, 0.5, 1 / 255.0);
  EXPECT_NEAR(background->blue, 0.75, 1 / 255.0);
  EXPECT_EQ(background->alpha, 1);
  gdk_rgba_free(background);

  showAndSettle();
  EXPECT_EQ(manager->getSize(), (Size{640, 480}));
  const GdkRectangle area = primaryWorkArea();
  ASSERT_TRUE(iterateUntil([&] { return manager->getPosition().has_value(); }));
  // In a work area of 1280 by 720 at the origin, for example, the 640 by 480 window would sit at
  // 320, 120.
  EXPECT_EQ(manager->getPosition(),
            (Point{area.x + (area.width - 640) / 2.0, area.y + (area.height - 480) / 2.0}));

  // Smaller than the minimum: the window stops at the minimum.
  manager->setSize(Size{100, 100});
  // Waits for any change rather than for the expected size, so a wrong minimum shows up as a
  // mismatch below and not as a timeout.
  ASSERT_TRUE(iterateUntil([&] { return manager->getSize() != Size{640, 480}; }));
  EXPECT_EQ(manager->getSize(), (Size{400, 300}));
}

// With a header bar (the runner's title bar on Wayland and under GNOME
// Shell) the minimum is still the content's: the header bar comes on top.
// A size saved below the minimum opens at the minimum.
TEST_F(WindowTest, MinimumSizeIsTheContentsBelowTheHeaderBar) {
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(bar), "Sorvane");
  gtk_widget_show(bar);
  // The title bar has to be set before the window is realized, so this comes ahead of
  // showAndSettle().
  gtk_window_set_titlebar(GTK_WINDOW(window), bar);
  facilities::WindowOptions options;
  options.size = Size{848, 548};
  options.minimumSize = Size{900, 600};
  manager->applyOptions(options);
  showAndSettle();

  // Measures the view itself rather than the window, which leaves the header bar out of the
  // figure.
  auto content = [&] {
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    return Size{static_cast<double>(allocation.width), static_cast<double>(allocation.height)};
  };
  // A widget that has not been laid out yet reports a width of 1.
  ASSERT_TRUE(iterateUntil([&] { return content().width > 1; }));
  EXPECT_EQ(content(), (Size{900, 600}));

  manager->setSize(Size{100, 100});
  // The size is expected to stay as it is, so there is no change to wait for. Syncing and draining
  // gives a wrong resize the chance to show before the check.
  gdk_display_sync(gdk_display_get_default());
  drainMainLoop();
  EXPECT_EQ(content(), (Size{900, 600}));
  EXPECT_EQ(manager->getSize(), (Size{900, 600})) << "sizes leave the header bar out";
}

TEST_F(WindowTest, ReportsRealResizesAndMovesOnly) {
  showAndSettle();
  CountingListener listener;
  // Subscribed after the window has settled, so the geometry events of its first showing are not
  // counted.
  auto subscription = manager->addListener(&listener);

  manager->setSize(Size{500, 400});
  ASSERT_TRUE(iterateUntil([&] { return listener.resized > 0; }));
  EXPECT_EQ(manager->getSize(), (Size{500, 400}));
  EXPECT_EQ(listener.moved, 0) << "a resize in place is not a move";

  manager->setPosition(Point{130, 170});
  ASSERT_TRUE(iterateUntil([&] { return listener.moved > 0; }));
  EXPECT_EQ(manager->getPosition(), (Point{130, 170}));
  // Still the one resize from the setSize() call above, so the move added none.
  EXPECT_EQ(listener.resized, 1) << "a move is not a resize";

  // Asking for the geometry the window already has changes nothing.
  manager->setSize(Size{500, 400});
  manager->setPosition(Point{130, 170});
  gdk_display_sync(gdk_display_get_default());
  drainMainLoop();
  EXPECT_EQ(listener.resized, 1);
  EXPECT_EQ(listener.moved, 1);

  subscription.reset();
  manager->setSize(Size{520, 420});
  // The listener is unsubscribed and can't signal the change, so the wait is on the manager's own
  // size.
  ASSERT_TRUE(iterateUntil([&] { return manager->getSize() == Size{520, 420}; }));
  drainMainLoop();
  EXPECT_EQ(listener.resized, 1) << "a removed listener is not told";
}

TEST_F(WindowTest, InterceptedCloseKeepsTheWindowUntilDestroyed) {
  showAndSettle();
  CountingListener listener;
  auto subscription = manager->addListener(&listener);
  manager->setPreventClose(true);

  // GTK delivers the close request from the main loop, not within this call, so its effect has to
  // be waited for.
  gtk_window_close(GTK_WINDOW(window));
  ASSERT_TRUE(iterateUntil([&] { return listener.closeRequests > 0; }));
  drainMainLoop();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(manager->isVisible());

  manager->destroy();
  // Checked with no turn of the main loop in the test, so destroy() has to finish its work before
  // it returns.
  EXPECT_EQ(window, nullptr) << "destroy bypasses interception";
  EXPECT_EQ(listener.closeRequests, 1);
  EXPECT_FALSE(manager->isVisible());
}

TEST_F(WindowTest, CloseWithoutInterceptionClosesTheWindow) {
  showAndSettle();
  CountingListener listener;
  auto subscription = manager->addListener(&listener);
  // Switched on and off again, so this covers undoing the interception and not just a manager that
  // never had any.
  manager->setPreventClose(true);
  manager->setPreventClose(false);

  gtk_window_close(GTK_WINDOW(window));
  ASSERT_TRUE(iterateUntil([&] { return window == nullptr; }));
  EXPECT_EQ(listener.closeRequests, 0);
}

TEST_F(WindowTest, ListenersMayUnsubscribeWhileToldAndOutliveTheManager) {
  showAndSettle();
  manager->setPreventClose(true);
  // Ends its own subscription and another listener's from inside the callback, changing the set of
  // listeners while the manager is going through it. Interception stays on so that the window
  // survives the first close and a second can be sent.
  struct Unsubscriber : facilities::WindowListener {
    void onWindowClose() override {
      ++calls;
      own.reset();
      other->reset();
    }
    sorvane::Subscription own;
    sorvane::Subscription* other = nullptr;
    int calls = 0;
  } unsubscriber;
  CountingListener removedWhileTold;
  CountingListener staying;
  sorvane::Subscription removedSubscription;
  // The order of adding matters: this listener is told first and removes the next one before its
  // turn, while the last shows that the notification still reaches those after the removed ones.
  unsubscriber.own = manager->addListener(&unsubscriber);
  removedSubscription = manager->addListener(&removedWhileTold);
  unsubscriber.other = &removedSubscription;
  auto stayingSubscription = manager->addListener(&staying);

  gtk_window_close(GTK_WINDOW(window));
  ASSERT_TRUE(iterateUntil([&] { return staying.closeRequests == 1; }));
  EXPECT_EQ(removedWhileTold.closeRequests, 0) << "removed during the notification";
  gtk_window_close(GTK_WINDOW(window));
  ASSERT_TRUE(iterateUntil([&] { return staying.closeRequests == 2; }));
  EXPECT_EQ(unsubscriber.calls, 1);
  EXPECT_EQ(removedWhileTold.closeRequests, 0);

  // Both are reset because each may hold the manager. The handle kept below then has to cope with
  // its manager being gone.
  manager.reset();
  registry.reset();
  stayingSubscription.reset();  // the manager is gone: nothing to do
  EXPECT_FALSE(stayingSubscription.active());
}

TEST_F(WindowTest, FullScreenFollowsTheWindowState) {
  facilities::registerFullscreen(*registry->registrarFor(facilities::kFullscreenName));
  auto fullscreen = registry->get<facilities::Fullscreen>(facilities::kFullscreenName);
  ASSERT_NE(fullscreen, nullptr);
  // Without a window manager only a window not yet on screen changes state
  // (GDK applies it itself), which is enough to see the state tracked.
  gtk_widget_realize(window);
  EXPECT_FALSE(fullscreen->isFullScreen());
  fullscreen->setFullScreen(true);
  // The state is read from the window, which changes only once GDK's event has come through the
  // main loop, so it is polled after each request.
  ASSERT_TRUE(iterateUntil([&] { return fullscreen->isFullScreen(); }));
  fullscreen->setFullScreen(false);
  ASSERT_TRUE(iterateUntil([&] { return !fullscreen->isFullScreen(); }));
}

}  // namespace
