// Start-up and the shell on a real window with the real facilities: the
// secure store is this program's private keyring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "build_config.h"
#include "core/debug.h"
#include "core/listener_list.h"
#include "core/timer_source.h"
#include "engine/engine_view.h"
#include "main.h"
#include "platform.h"
#include "services/notification_service.h"
#include "shell/app_shell.h"
#include "shell/tray_menu.h"
#include "support/input_events.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/notification_server.h"
#include "support/shortcuts.h"
#include "utils/window_placement.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;

// The shell's timers run on a clock the tests move. It lives as long as the
// process: the root of one start is only replaced by the next start, and a
// debounce it left pending is cancelled then.
testing::ManualTimerSource& clock() {
  static auto* source = new testing::ManualTimerSource;
  return *source;
}

// A tray whose host the test starts and ends.
class TestTray final : public facilities::Tray {
 public:
  void setIcon(const std::string&, bool) override {
    iconSet_ = true;
    update();
  }
  void setToolTip(const std::string&) override {}
  void setContextMenu(std::vector<facilities::TrayMenuItem> items) override {
    menu = std::move(items);
  }
  void popUpContextMenu() override {}
  void destroy() override {
    iconSet_ = false;
    available_ = false;
  }
  Future<bool> hostPresent() override { return Future<bool>::ready(host_); }
  [[nodiscard]] bool available() const override { return available_; }
  Subscription addListener(facilities::TrayListener* listener) override {
    return listeners_.add(listener);
  }

  void setHost(bool present) {
    host_ = present;
    update();
  }

  std::vector<facilities::TrayMenuItem> menu;

 private:
  void update() {
    const bool available = host_ && iconSet_;
    if (available == available_) return;
    available_ = available;
    listeners_.notify(
        [available](facilities::TrayListener* l) { l->onTrayAvailabilityChanged(available); });
  }

  bool host_ = true;
  bool iconSet_ = false;
  bool available_ = false;
  ListenerList<facilities::TrayListener*> listeners_;
};

// A main window as the runner builds it, with the facilities registered on
// its view and the application library's start-up driven by the test.
class Window {
 public:
  Window() {
    testing::usePrivateKeyring();
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Quitting destroys it.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    // Its shortcuts are the application's, as the runner's window's are.
    gtk_window_set_application(window_, testing::testApplication());
    gtk_window_set_title(window_, "Sorvane");
    g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
    engine::EngineProject project;
    project.setApplicationLibraryPath("");
    project.setAssetsPath(SORVANE_TEST_ASSETS_DIR);
    view_ = engine_view_new(&project);
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect_swapped(view_, "first-frame", G_CALLBACK(gtk_widget_show), window_);
    gtk_widget_realize(GTK_WIDGET(view_));
    auto& registry = *engine_view_get_registry(view_);
    const struct {
      const char* name;
      void (*add)(engine::Registrar&);
    } all[] = {{facilities::kSecureStoreName, facilities::registerSecureStore},
               {facilities::kScreenInfoName, facilities::registerScreenInfo},
               {facilities::kWindowManagerName, facilities::registerWindowManager}};
    for (const auto& facility : all) facility.add(*registry.registrarFor(facility.name));
    host_ = std::make_unique<engine::EngineHost>(view_);

    Platform p;
    p.assetsPath = SORVANE_TEST_ASSETS_DIR;
    p.secureStore = registry.get<facilities::SecureStore>(facilities::kSecureStoreName);
    p.screenInfo = registry.get<facilities::ScreenInfo>(facilities::kScreenInfoName);
    p.windowManager = registry.get<facilities::WindowManager>(facilities::kWindowManagerName);
    p.tray = tray_;
    setPlatform(p);
  }
  ~Window() {
    if (window_ != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
      gtk_widget_destroy(GTK_WIDGET(window_));
    }
    testing::drainMainLoop();
  }

  void start() {
    testing::runUntilComplete(appMain(*host_));
    // Start-up ends by showing and focusing the window after its first frame.
    ASSERT_TRUE(testing::iterateUntil([&] { return gtk_window_is_active(window_); }));
    // Whatever the X server did with the window's requests has been handled.
    gdk_display_sync(gdk_display_get_default());
    testing::drainMainLoop();
  }

  // Waits until the window has been told (as the shell is) that it has this
  // geometry.
  ::testing::AssertionResult configuredTo(facilities::Size size, facilities::Point position) {
    return testing::iterateUntil(
        [&] { return configured_ && *configured_ == std::make_pair(size, position); });
  }

  [[nodiscard]] facilities::Size size() const { return platform().windowManager->getSize(); }
  [[nodiscard]] facilities::Point position() const {
    return *platform().windowManager->getPosition();
  }
  GtkWindow* gtk() { return window_; }
  // A key stroke to the window, as the display sends it.
  void press(guint key, GdkModifierType state) {
    testing::sendKey(*Glib::wrap(window_), key, state);
  }
  [[nodiscard]] bool destroyed() const { return window_ == nullptr; }
  TestTray& tray() { return *tray_; }
  [[nodiscard]] bool visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }

 private:
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<Window*>(data);
    self->configured_ = std::make_pair(self->size(), self->position());
    return FALSE;
  }

  std::shared_ptr<TestTray> tray_ = std::make_shared<TestTray>();
  GtkWindow* window_;
  EngineView* view_;
  std::unique_ptr<engine::EngineHost> host_;
  ScopedTimerSource installed_{clock()};
  std::optional<std::pair<facilities::Size, facilities::Point>> configured_;
};

std::optional<std::string> stored(const char* key) {
  return testing::runUntilComplete(platform().secureStore->read(key));
}

// The value once something has written it: reads again whenever a read comes
// back empty.
std::optional<std::string> storedOnceWritten(const char* key) {
  auto read = platform().secureStore->read(key);
  std::optional<std::string> value;
  EXPECT_TRUE(testing::iterateUntil([&] {
    if (!read.isReady()) return false;
    value = read.get();
    if (!value) read = platform().secureStore->read(key);
    return value.has_value();
  })) << key;
  return value;
}

void clearGeometry() {
  for (const char* key : {kWindowWidthKey, kWindowHeightKey, kWindowXKey, kWindowYKey}) {
    testing::runUntilComplete(platform().secureStore->remove(key));
  }
}

TEST(Startup, FirstStartThenReopensWhereTheWindowWasLeft) {
  {
    Window window;
    clearGeometry();
    window.start();
    EXPECT_EQ(window.size(), (facilities::Size{1512, 895}));
    GdkRectangle screen;
    gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
    EXPECT_EQ(window.position(), (facilities::Point{std::floor((screen.width - 1512) / 2.0),
                                                    std::floor((screen.height - 895) / 2.0)}));
    EXPECT_STREQ(gtk_window_get_title(window.gtk()), "Sorvane");

    // The minimum size holds against a smaller request.
    gtk_window_resize(window.gtk(), 400, 300);
    ASSERT_TRUE(testing::iterateUntil([&] {
      return window.size() != facilities::Size{1512, 895};
    }));
    EXPECT_EQ(window.size(), (facilities::Size{900, 600}));

    // A burst of moves and resizes is saved once, 400 ms after the last.
    gtk_window_resize(window.gtk(), 1000, 700);
    gtk_window_move(window.gtk(), 40, 30);
    ASSERT_TRUE(window.configuredTo({1000, 700}, {40, 30}));
    clock().advance(399ms);
    EXPECT_EQ(stored(kWindowWidthKey), std::nullopt);
    clock().advance(1ms);
    EXPECT_EQ(storedOnceWritten(kWindowYKey), "30.0");
    EXPECT_EQ(stored(kWindowWidthKey), "1000.0");
    EXPECT_EQ(stored(kWindowHeightKey), "700.0");
    EXPECT_EQ(stored(kWindowXKey), "40.0");

    // The close button hides the window and leaves it alive.
    gtk_window_close(window.gtk());
    EXPECT_TRUE(
        testing::iterateUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(window.gtk())); }));
    EXPECT_TRUE(GTK_IS_WINDOW(window.gtk()));
  }
  {
    Window window;
    window.start();
    EXPECT_EQ(window.size(), (facilities::Size{1000, 700}));
    EXPECT_EQ(window.position(), (facilities::Point{40, 30}));
  }
}

// Without a tray icon a hidden window could never come back, and the process
// could not be quit.
TEST(Startup, ClosingMinimizesWhileNoTrayIconLeadsBack) {
  Window window;
  window.tray().setHost(false);
  std::vector<std::string> printed;
  const ScopedDebugSink sink([&](const std::string& line) { printed.push_back(line); });
  window.start();
  // A line an earlier test's store work prints late may come first.
  EXPECT_TRUE(testing::iterateUntil([&] {
    return std::any_of(printed.begin(), printed.end(), [](const std::string& line) {
      return line.rfind("Failed to set up tray: ", 0) == 0;
    });
  }));

  gtk_window_close(window.gtk());
  testing::drainMainLoop();
  EXPECT_TRUE(window.visible()) << "minimized, not hidden";

  // A host comes: closing hides again.
  window.tray().setHost(true);
  gtk_window_close(window.gtk());
  ASSERT_TRUE(testing::iterateUntil([&] { return !window.visible(); }));

  // The host leaves while the window is hidden: it comes back minimized.
  window.tray().setHost(false);
  ASSERT_TRUE(testing::iterateUntil([&] { return window.visible(); }));
}

TEST(Startup, UnreadableOrPartialGeometryFallsBack) {
  struct Case {
    std::optional<std::string> width, height, x, y;
    facilities::Size size;
    bool centred;
  };
  const Case cases[] = {
      {"1100.0", "750.0", std::nullopt, std::nullopt, {1100, 750}, true},
      {"1100.0", std::nullopt, "10.0", "20.0", {1512, 895}, false},
      {"wide", "750.0", "10.0", std::nullopt, {1512, 895}, true},
  };
  for (const auto& c : cases) {
    Window window;
    clearGeometry();
    const std::pair<const char*, std::optional<std::string>> values[] = {
        {kWindowWidthKey, c.width},
        {kWindowHeightKey, c.height},
        {kWindowXKey, c.x},
        {kWindowYKey, c.y}};
    for (const auto& [key, value] : values) {
      if (value) testing::runUntilComplete(platform().secureStore->write(key, *value));
    }
    window.start();
    EXPECT_EQ(window.size(), c.size);
    GdkRectangle screen;
    gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &screen);
    const facilities::Point centre{std::floor((screen.width - c.size.width) / 2),
                                   std::floor((screen.height - c.size.height) / 2)};
    if (c.centred) {
      EXPECT_EQ(window.position(), centre);
    } else {
      EXPECT_EQ(window.position(), (facilities::Point{10, 20}));
    }
  }
  clearGeometry();
}

TEST(Startup, WaitForNavigatorContextAnswersAtOnceWhileTheRootExists) {
  Window window;
  window.start();
  auto context = _waitForNavigatorContext();
  ASSERT_TRUE(context.isReady());
  ASSERT_NE(context.get(), nullptr);
  EXPECT_NE(context.get()->navigator, nullptr);
}

TEST(Startup, TheRootGoesWithItsViewAndLeavesNothingPending) {
  {
    Window window;
    window.start();
    ASSERT_NE(_navigatorKey().currentContext(), nullptr);
    // A resize leaves the shell's geometry debounce pending.
    gtk_window_resize(window.gtk(), 1000, 700);
    ASSERT_TRUE(window.configuredTo({1000, 700}, window.position()));
    ASSERT_GT(clock().pending(), 0u);
  }
  EXPECT_EQ(_navigatorKey().currentContext(), nullptr) << "the root was destroyed with its view";
  // Requests still in flight (the update check, loads the root cancelled)
  // hold their time limits until they end, which they do promptly; the
  // debounce would stay forever.
  EXPECT_TRUE(testing::iterateUntil([] { return clock().pending() == 0u; }))
      << "its debounce went with it";
  clearGeometry();
}

TEST(Shortcuts, CtrlWClosesAsTheCloseButtonAndCtrlQQuitsAsTheTray) {
  Window window;
  window.start();
  window.press(GDK_KEY_w, GDK_CONTROL_MASK);
  ASSERT_TRUE(testing::iterateUntil([&] { return !window.visible(); }));
  EXPECT_FALSE(window.destroyed());
  EXPECT_TRUE(window.tray().available());

  platform().windowManager->show();
  ASSERT_TRUE(testing::iterateUntil([&] { return window.visible(); }));
  window.press(GDK_KEY_q, GDK_CONTROL_MASK);
  EXPECT_TRUE(window.destroyed()) << "closing is bypassed";
  EXPECT_FALSE(window.tray().available()) << "the icon is gone";
  EXPECT_EQ(_navigatorKey().currentContext(), nullptr) << "the root went with the window";
}

// The window that Ctrl+? and F1 open, transient for the main window.
GtkWindow* shownShortcutsWindow(GtkWindow* parent) {
  GtkWindow* found = nullptr;
  EXPECT_TRUE(testing::iterateUntil([&] {
    GList* all = gtk_window_list_toplevels();
    for (GList* at = all; at != nullptr; at = at->next) {
      auto* window = static_cast<GtkWindow*>(at->data);
      if (GTK_IS_SHORTCUTS_WINDOW(window) && gtk_widget_get_visible(GTK_WIDGET(window)) &&
          gtk_window_get_transient_for(window) == parent) {
        found = window;
      }
    }
    g_list_free(all);
    return found != nullptr;
  }));
  return found;
}

TEST(Shortcuts, CtrlQuestionMarkAndF1ListWhatWorks) {
  Window window;
  // Signed out, whatever session another test left.
  for (const char* key : {"auth_token", "cached_user"}) {
    testing::runUntilComplete(platform().secureStore->remove(key));
  }
  window.start();
  const struct {
    guint key;
    GdkModifierType state;
  } keys[] = {{GDK_KEY_question, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
              {GDK_KEY_F1, GdkModifierType(0)}};
  for (const auto& key : keys) {
    window.press(key.key, key.state);
    GtkWindow* shortcuts = shownShortcutsWindow(window.gtk());
    ASSERT_NE(shortcuts, nullptr) << key.key;
    EXPECT_STREQ(gtk_window_get_title(shortcuts), "Keyboard shortcuts");
    // Signed out: the sections and their screens' keys are not on offer.
    EXPECT_EQ(testing::listedShortcuts(GTK_WIDGET(shortcuts)),
              (std::vector<testing::ListedGroup>{{"Window",
                                                  {{"Keyboard shortcuts", "<Primary>question F1"},
                                                   {"Close the window", "<Primary>w"},
                                                   {"Quit", "<Primary>q"}}}}));
    gtk_window_close(shortcuts);
    ASSERT_TRUE(
        testing::iterateUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(shortcuts)); }));
  }
}

// Whether the desktop was told of anything between now and the notice this
// raises: notices reach the server in the order they are raised.
bool nothingNotifiedSince(testing::TestNotificationServer& server) {
  const std::size_t before = server.calls().size();
  testing::runUntilComplete(NotificationService::showNotice("marker", ""));
  return server.waitForCall(before + 1).summary == "marker";
}

TEST(Shortcuts, ClosingToTheTrayIsExplainedTheFirstTimeOnly) {
  testing::usePrivateKeyring();
  testing::TestNotificationServer notifications;
  // Waits for the store to answer what was asked of it before.
  auto flushStore = [] {
    static_cast<void>(
        testing::runUntilComplete(platform().secureStore->read(kCloseToTrayExplainedKey)));
  };
  {
    Window window;
    testing::runUntilComplete(platform().secureStore->remove(kCloseToTrayExplainedKey));
    window.tray().setHost(false);
    window.start();
    // Minimized, not hidden: nothing to explain.
    gtk_window_close(window.gtk());
    flushStore();
    EXPECT_TRUE(nothingNotifiedSince(notifications));

    window.tray().setHost(true);
    gtk_window_close(window.gtk());
    ASSERT_TRUE(testing::iterateUntil([&] { return !window.visible(); }));
    const testing::NotifyCall& notice = notifications.waitForCall(notifications.calls().size() + 1);
    EXPECT_EQ(notice.summary, "Sorvane is still running");
    EXPECT_NE(notice.body.find("Quit"), std::string::npos) << notice.body;
    EXPECT_NE(notice.body.find("Ctrl+Q"), std::string::npos) << notice.body;
    EXPECT_EQ(notice.appIcon, kApplicationId);

    platform().windowManager->show();
    ASSERT_TRUE(testing::iterateUntil([&] { return window.visible(); }));
    window.press(GDK_KEY_w, GDK_CONTROL_MASK);
    ASSERT_TRUE(testing::iterateUntil([&] { return !window.visible(); }));
    EXPECT_TRUE(nothingNotifiedSince(notifications));
  }
  EXPECT_EQ(storedOnceWritten(kCloseToTrayExplainedKey), "true");
  {
    // Remembered across starts.
    Window window;
    window.start();
    gtk_window_close(window.gtk());
    ASSERT_TRUE(testing::iterateUntil([&] { return !window.visible(); }));
    flushStore();
    EXPECT_TRUE(nothingNotifiedSince(notifications));
  }
  testing::runUntilComplete(platform().secureStore->remove(kCloseToTrayExplainedKey));
}

}  // namespace
}  // namespace sorvane
