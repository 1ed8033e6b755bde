// Start-up and the shell on a real window with the real facilities: the
// secure store is this program's private keyring.
#include <gtest/gtest.h>

#include <cmath>

#include "core/timer_source.h"
#include "engine/engine_view.h"
#include "main.h"
#include "platform.h"
#include "shell/app_shell.h"
#include "shell/tray_menu.h"
#include "support/keyring.h"
#include "support/loop.h"
#include "support/manual_timer_source.h"
#include "utils/window_placement.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;

// A main window as the runner builds it, with the facilities registered on
// its view and the application library's start-up driven by the test.
class Window {
 public:
  Window() {
    testing::usePrivateKeyring();
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, "Sorvane");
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
    setPlatform(p);
  }
  ~Window() {
    if (GTK_IS_WIDGET(window_)) gtk_widget_destroy(GTK_WIDGET(window_));
    testing::drain();
  }

  void start() {
    testing::await(appMain(*host_));
    ASSERT_TRUE(testing::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); }));
    testing::runUntil([] { return false; }, 200);  // let the window settle
  }

  [[nodiscard]] facilities::Size size() const { return platform().windowManager->getSize(); }
  [[nodiscard]] facilities::Point position() const {
    return *platform().windowManager->getPosition();
  }
  GtkWindow* gtk() { return window_; }

 private:
  GtkWindow* window_;
  EngineView* view_;
  std::unique_ptr<engine::EngineHost> host_;
};

std::optional<std::string> stored(const char* key) {
  return testing::await(platform().secureStore->read(key));
}

void clearGeometry() {
  for (const char* key : {kWindowWidthKey, kWindowHeightKey, kWindowXKey, kWindowYKey}) {
    testing::await(platform().secureStore->remove(key));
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
    EXPECT_EQ(window.position(), (facilities::Point{double((screen.width - 1512) / 2),
                                                    double((screen.height - 895) / 2)}));
    EXPECT_STREQ(gtk_window_get_title(window.gtk()), "Sorvane");

    // The minimum size holds against a smaller request.
    gtk_window_resize(window.gtk(), 400, 300);
    testing::runUntil([] { return false; }, 200);
    EXPECT_GE(window.size().width, 900);
    EXPECT_GE(window.size().height, 600);

    // A burst of moves and resizes is saved once, 400 ms after the last.
    testing::ManualTimerSource clock;
    ScopedTimerSource installed(clock);
    gtk_window_resize(window.gtk(), 1000, 700);
    gtk_window_move(window.gtk(), 40, 30);
    testing::runUntil([&] { return window.size() == facilities::Size{1000, 700}; });
    testing::runUntil([&] { return window.position() == facilities::Point{40, 30}; });
    testing::runUntil([] { return false; }, 100);
    clock.advance(399ms);
    testing::runUntil([] { return false; }, 100);
    EXPECT_EQ(stored(kWindowWidthKey), std::nullopt);
    clock.advance(1ms);
    ASSERT_TRUE(testing::runUntil([] { return stored(kWindowYKey).has_value(); }));
    EXPECT_EQ(stored(kWindowWidthKey), "1000.0");
    EXPECT_EQ(stored(kWindowHeightKey), "700.0");
    EXPECT_EQ(stored(kWindowXKey), "40.0");
    EXPECT_EQ(stored(kWindowYKey), "30.0");

    // The close button hides the window and leaves it alive.
    gtk_window_close(window.gtk());
    testing::drain();
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window.gtk())));
    EXPECT_TRUE(GTK_IS_WINDOW(window.gtk()));
  }
  {
    Window window;
    window.start();
    EXPECT_EQ(window.size(), (facilities::Size{1000, 700}));
    EXPECT_EQ(window.position(), (facilities::Point{40, 30}));
  }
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
      if (value) testing::await(platform().secureStore->write(key, *value));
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

}  // namespace
}  // namespace sorvane
