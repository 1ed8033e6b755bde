// What start-up puts on screen first, and what it leaves until then: a
// program of its own, so that no other test has loaded an SVG decoder into
// the process before these look for one.
#include <gtest/gtest.h>
#include <gtkmm/spinner.h>

#include <fstream>
#include <string>

#include "core/first_frame_gate.h"
#include "engine/engine_view.h"
#include "main.h"
#include "platform.h"
#include "screens/main_screen.h"
#include "services/auth_service.h"
#include "services/http_client.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/signed_in_fixture.h"
#include "support/widget_tree.h"
#include "theme/theme.h"
#include "utils/window_placement.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;

// Whether the process has mapped a library or module whose path holds `name`.
bool mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

bool svgDecoderLoaded() { return mapped("librsvg") || mapped("pixbufloader-svg"); }

// The dashboard's requests never answer: the first frame shows its spinner.
class MainScreenFirstFrame : public testing::SignedInScreenTest<MainScreen> {
 protected:
  testing::Reply answer(const testing::RecordedRequest&) override {
    return testing::Reply{.hang = true};
  }
};

// Runs first: the check is only worth something in a process that has not
// decoded an SVG yet.
TEST_F(MainScreenFirstFrame, IsDrawnWithoutAnSvgDecoder) {
  applySvTheme(buildSvTheme(), SORVANE_TEST_ASSETS_DIR);
  ASSERT_FALSE(svgDecoderLoaded());
  logIn();
  loadSelection();
  auto& screen = openScreen(1512, 895);
  settle();
  ASSERT_NE(
      testing::findWidget<Gtk::Spinner>(screen, [](Gtk::Widget& w) { return w.get_is_drawable(); }),
      nullptr)
      << "the dashboard is loading";
  EXPECT_FALSE(svgDecoderLoaded()) << "the sidebar's icons and the spinner come from PNGs";
}

// A main window as the runner builds it, with start-up driven by the test.
// The store reads ahead, as the runner's does.
class StartedWindow {
 public:
  explicit StartedWindow(bool showOnFirstFrame = true) {
    testing::usePrivateKeyring();
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    engine::EngineProject project;
    project.setApplicationLibraryPath("");
    project.setAssetsPath(SORVANE_TEST_ASSETS_DIR);
    view_ = engine_view_new(&project);
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(view_, "first-frame", G_CALLBACK(onFirstFrame), this);
    if (showOnFirstFrame) {
      g_signal_connect_swapped(view_, "first-frame", G_CALLBACK(gtk_widget_show), window_);
    }
    gtk_widget_realize(GTK_WIDGET(view_));
    auto& registry = *engine_view_get_registry(view_);
    facilities::registerWindowManager(*registry.registrarFor(facilities::kWindowManagerName));
    host_ = std::make_unique<engine::EngineHost>(view_);
    Platform p;
    p.assetsPath = SORVANE_TEST_ASSETS_DIR;
    p.secureStore = facilities::openReadAheadSecureStore();
    p.windowManager = registry.get<facilities::WindowManager>(facilities::kWindowManagerName);
    p.tray = tray_;
    setPlatform(p);
  }
  ~StartedWindow() {
    if (GTK_IS_WIDGET(window_)) gtk_widget_destroy(GTK_WIDGET(window_));
    testing::drainMainLoop();
  }

  void start() { testing::runUntilComplete(appMain(*host_)); }

  // A tray that records when it was set up.
  class Tray final : public facilities::Tray {
   public:
    void setIcon(const std::string&, bool) override { ++setUps; }
    void setToolTip(const std::string&) override {}
    void setContextMenu(std::vector<facilities::TrayMenuItem>) override {}
    void popUpContextMenu() override {}
    void destroy() override {}
    Future<bool> hostPresent() override { return Future<bool>::ready(true); }
    [[nodiscard]] bool available() const override { return setUps > 0; }
    Subscription addListener(facilities::TrayListener*) override { return {}; }
    int setUps = 0;
  };

  GtkWindow* window_;
  EngineView* view_;
  std::unique_ptr<engine::EngineHost> host_;
  std::shared_ptr<Tray> tray_ = std::make_shared<Tray>();
  // Which screens the view held when its first frame was made.
  bool firstFrameMade = false;
  bool splashAtFirstFrame = false;
  bool signInAtFirstFrame = false;

 private:
  static void onFirstFrame(EngineView* view, gpointer data) {
    auto* self = static_cast<StartedWindow*>(data);
    self->firstFrameMade = true;
    Gtk::Widget* content = Glib::wrap(gtk_bin_get_child(GTK_BIN(view)));
    self->splashAtFirstFrame = testing::findNamed(*content, "splash") != nullptr;
    self->signInAtFirstFrame = testing::findNamed(*content, "login-screen") != nullptr;
  }
};

TEST(StartupFirstFrame, IsTheSignInScreenWithoutASplashWhenNoSessionIsStored) {
  testing::usePrivateKeyring();
  testing::runUntilComplete(testing::keyring()->remove("auth_token"));
  StartedWindow window;
  window.start();
  ASSERT_TRUE(testing::iterateUntil([&] { return window.firstFrameMade; }));
  EXPECT_TRUE(window.signInAtFirstFrame);
  EXPECT_FALSE(window.splashAtFirstFrame);
}

TEST(StartupFirstFrame, AStoredSessionIsDecidedAtOnceOnceTheStoreHasAnswered) {
  testing::usePrivateKeyring();
  testing::runUntilComplete(testing::keyring()->write("auth_token", "tok"));
  testing::runUntilComplete(testing::keyring()->write("cached_user", testing::kAcmeUser.dump()));
  const auto store = facilities::openReadAheadSecureStore();
  // As start-up does: the geometry first, which waits for the store's search.
  testing::runUntilComplete(store->read(kWindowWidthKey));
  // Nothing answers there: the cached session stands.
  const auto auth = std::make_shared<AuthService>(
      store, "http://127.0.0.1:" + std::to_string(testing::closedLoopbackPort()) + "/api/v1/app");
  detach(auth->init());
  EXPECT_FALSE(auth->isLoading()) << "the shell's first choice is the main screen, not the splash";
  EXPECT_TRUE(auth->user().has_value());
  testing::drainMainLoop();
  for (const char* key : {"auth_token", "cached_user"}) {
    testing::runUntilComplete(testing::keyring()->remove(key));
  }
}

// Timers of the shells started here run on a clock the tests move. It lives
// as long as the process: work a shell left behind (the update check's next
// round) may still hold a timer on it after its test.
testing::ManualTimerSource& clock() {
  static auto* source = new testing::ManualTimerSource;
  return *source;
}

TEST(StartupFirstFrame, TheTrayWaitsForTheFirstFrameOrTheFallbackWithoutOne) {
  const ScopedTimerSource installed(clock());
  testing::runUntilComplete(testing::keyring()->remove("auth_token"));
  {
    StartedWindow shown;
    shown.start();
    EXPECT_EQ(shown.tray_->setUps, 0) << "nothing drawn yet";
    ASSERT_TRUE(testing::iterateUntil([&] { return shown.tray_->setUps > 0; }));
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(shown.window_)));
  }
  {
    StartedWindow hidden(false);
    hidden.start();
    testing::drainMainLoop();
    EXPECT_EQ(hidden.tray_->setUps, 0);
    clock().advance(kFirstFrameFallback);
    EXPECT_TRUE(testing::iterateUntil([&] { return hidden.tray_->setUps > 0; }));
  }
}

TEST(StartupFirstFrame, RequestsWaitForTheGateAndTheirTimeLimitStartsThen) {
  const ScopedTimerSource installed(clock());
  testing::TestHttpServer server;
  holdFirstFrameGate();
  auto response = httpClient().get(server.baseUrl() + "/early");
  testing::drainMainLoop();
  EXPECT_TRUE(server.requests().empty());
  // Held past its own limit: the limit counts from the send.
  clock().advance(detail::TimeoutClient::kResponseStartLimit);
  openFirstFrameGate();
  EXPECT_EQ(testing::runUntilComplete(response).status, 200);
  ASSERT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace sorvane
