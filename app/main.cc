#include "main.h"

#include <glib.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>

#include <charconv>
#include <cmath>
#include <exception>
#include <string>

#include "core/async.h"
#include "core/debug.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "screens/login_screen.h"
#include "services/auth_service.h"
#include "services/force_update_state.h"
#include "theme/theme.h"
#include "ui/asset_picture.h"
#include "utils/window_placement.h"
#include "widgets/force_update_screen.h"

namespace sorvane {

using namespace std::chrono_literals;

std::string formatGeometryValue(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::optional<double> parseGeometryValue(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const char* begin = text->c_str();
  gchar* end = nullptr;
  const double value = g_ascii_strtod(begin, &end);
  if (end == begin || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

NavigatorKey& _navigatorKey() {
  static NavigatorKey key;
  return key;
}

Future<ViewContext*> _waitForNavigatorContext() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (ViewContext* context = _navigatorKey().currentContext()) co_return context;
    co_await delay(100ms);
  }
  co_return nullptr;
}

// ---------------------------------------------------------------------------
// Shell

namespace {

// A white page with the logo in the middle: the splash, and for now the
// stand-in for the main screen.
std::unique_ptr<Gtk::Widget> logoPage(const char* name, const std::string& caption = {}) {
  auto page = std::make_unique<Gtk::Box>();
  page->set_name(name);
  page->get_style_context()->add_class("sv-white");
  auto* logo = Gtk::manage(new AssetPicture(platform().asset("assets/logo-title-40.png"), 40));
  logo->set_hexpand(true);
  logo->set_vexpand(true);
  logo->set_halign(Gtk::ALIGN_CENTER);
  logo->set_valign(Gtk::ALIGN_CENTER);
  logo->get_accessible()->set_name("Sorvane");
  if (caption.empty()) {
    page->pack_start(*logo, true, true);
  } else {
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
    column->set_valign(Gtk::ALIGN_CENTER);
    column->pack_start(*logo, false, false);
    auto* label = Gtk::manage(new Gtk::Label(caption));
    label->get_style_context()->add_class("body-small");
    column->pack_start(*label, false, false);
    page->pack_start(*column, true, true);
  }
  page->show_all();
  return page;
}

}  // namespace

AppShell::AppShell(ViewContext& context)
    : context_(context), windowManager_(platform().windowManager), tray_(platform().tray) {
  root_.set_name("app-shell");
  root_.set_hexpand(true);
  root_.set_vexpand(true);
  if (windowManager_) {
    windowSubscription_ = windowManager_->addListener(this);
    windowManager_->setPreventClose(true);
  }
  if (tray_) traySubscription_ = tray_->addListener(this);
  forceUpdateSubscription_ = forceUpdateMinVersion().addListener([this] { rebuild(); });
  authSubscription_ = context_.auth->addListener([this] { rebuild(); });
  rebuild();
}

AppShell::~AppShell() { geometryTimer_.cancel(); }

AppShell::Screen AppShell::chooseScreen() const {
  if (forceUpdateMinVersion().get()) return Screen::forceUpdate;
  if (context_.auth->isLoading()) return Screen::splash;
  return context_.auth->user() ? Screen::main : Screen::login;
}

void AppShell::rebuild() {
  const Screen wanted = chooseScreen();
  if (wanted == shown_) return;
  if (screen_) root_.remove(*screen_);
  switch (wanted) {
    case Screen::forceUpdate:
      screen_ = std::make_unique<ForceUpdateScreen>(context_);
      break;
    case Screen::splash:
      screen_ = logoPage("splash");
      break;
    case Screen::login:
      screen_ = std::make_unique<LoginScreen>(context_);
      break;
    case Screen::main:
    case Screen::none: {
      // Until the main screen lands: who is signed in.
      const auto& user = context_.auth->user();
      std::string email;
      if (user && user->contains("email") && (*user)["email"].is_string()) {
        email = (*user)["email"].get<std::string>();
      }
      screen_ = logoPage("main-screen", email);
      break;
    }
  }
  shown_ = wanted;
  root_.pack_start(*screen_, true, true);
}

void AppShell::onWindowResize() { _scheduleSaveWindowGeometry(); }
void AppShell::onWindowMoved() { _scheduleSaveWindowGeometry(); }

void AppShell::onWindowClose() {
  if (windowManager_) windowManager_->hide();
}

void AppShell::onTrayIconMouseDown() {
  if (tray_) tray_->popUpContextMenu();
}
void AppShell::onTrayIconRightMouseDown() { onTrayIconMouseDown(); }

void AppShell::_scheduleSaveWindowGeometry() {
  // A burst of moves and resizes saves once, after the last of them.
  geometryTimer_.start(400ms, [this] { detach(_saveWindowGeometry()); });
}

namespace {

Future<void> saveGeometry(std::shared_ptr<facilities::WindowManager> wm,
                          std::shared_ptr<facilities::SecureStore> store) {
  const facilities::Size size = wm->getSize();
  const std::optional<facilities::Point> position = wm->getPosition();
  co_await store->write(kWindowWidthKey, formatGeometryValue(size.width));
  co_await store->write(kWindowHeightKey, formatGeometryValue(size.height));
  // Where positions cannot be read (Wayland) only the size is kept.
  if (!position) co_return;
  co_await store->write(kWindowXKey, formatGeometryValue(position->x));
  co_await store->write(kWindowYKey, formatGeometryValue(position->y));
}

}  // namespace

Future<void> AppShell::_saveWindowGeometry() {
  auto store = platform().secureStore;
  if (!windowManager_ || !store) co_return;
  try {
    co_await saveGeometry(windowManager_, std::move(store));
  } catch (const std::exception& e) {
    // A failed save ends quietly; the keys already written stay.
  }
}

// ---------------------------------------------------------------------------
// Root

SorvaneApp::SorvaneApp()
    : localizations_(lookupAppLocalizations(resolveAppLocale())),
      auth_(std::make_shared<AuthService>(platform().secureStore)) {
  applySvTheme(buildSvTheme(), platform().assetsPath);
  context_.navigator = &navigator_;
  context_.localizations = localizations_.get();
  context_.auth = auth_;
  context_.orgProvider = [this] {
    if (!orgProvider_) {
      orgProvider_ = std::make_shared<OrgProvider>(auth_, platform().secureStore);
      detach(orgProvider_->init());
    }
    return orgProvider_;
  };
  detach(auth_->init());
  shell_ = std::make_unique<AppShell>(context_);
  navigator_.setPage(shell_->widget());
  navigator_.widget().show_all();
  _navigatorKey().attach(&context_);
}

SorvaneApp::~SorvaneApp() {
  _navigatorKey().detach(&context_);
  shell_.reset();
  if (orgProvider_) orgProvider_->dispose();
}

// ---------------------------------------------------------------------------
// Tray

std::vector<facilities::TrayMenuItem> trayMenuItems(bool muted,
                                                    const AppLocalizations& localizations,
                                                    std::function<void()> toggleMute) {
  using Item = facilities::TrayMenuItem;
  const Item separator{Item::Type::separator, "", false, false, {}};
  return {
      Item{Item::Type::normal, localizations.trayOpenApp(), false, true,
           [] {
             if (auto& wm = platform().windowManager) {
               wm->show();
               wm->focus();
             }
           }},
      separator,
      Item{Item::Type::normal,
           (muted ? std::string("✓ ") : std::string()) + localizations.trayMuteNotifications(),
           muted, true,
           [toggleMute = std::move(toggleMute)] {
             if (toggleMute) toggleMute();
           }},
      separator,
      Item{Item::Type::normal, localizations.trayCheckForUpdates(), false, true,
           [] { detach(_checkForUpdatesNow()); }},
      separator,
      Item{Item::Type::normal, localizations.trayQuit(), false, true,
           [] {
             // The icon goes first so it never outlives the window.
             if (auto& tray = platform().tray) tray->destroy();
             if (auto& wm = platform().windowManager) wm->destroy();
           }},
  };
}

Future<void> buildTrayMenu(bool muted, const AppLocalizations& localizations,
                           std::function<void()> toggleMute) {
  auto tray = platform().tray;
  if (!tray) throw std::runtime_error("No tray facility");
  tray->setContextMenu(trayMenuItems(muted, localizations, std::move(toggleMute)));
  co_return;
}

Future<void> _setupTray() {
  auto tray = platform().tray;
  if (!tray) throw std::runtime_error("No tray facility");
  tray->setIcon(platform().asset("assets/tray_iconTemplate.png"), true);
  tray->setToolTip("Sorvane");
  const auto english = lookupAppLocalizations(Locale{"en", "", ""});
  co_await buildTrayMenu(false, *english);
}

Future<void> _checkForUpdatesNow() {
  if (auto wm = platform().windowManager) {
    wm->show();
    wm->focus();
  }
  co_return;
}

// ---------------------------------------------------------------------------
// Start-up

namespace {

Future<void> _showWindowWhenReady(engine::EngineHost& host) {
  Completer<void> rasterized;
  host.whenFirstFrameRasterized([rasterized] { rasterized.complete(); });
  co_await rasterized.future();
  if (auto wm = platform().windowManager) {
    wm->show();
    wm->focus();
  }
}

Future<void> setUpTrayOrReport() {
  try {
    co_await _setupTray();
  } catch (const std::exception& e) {
    debugPrint(std::string("Failed to set up tray: ") + e.what());
  }
}

std::unique_ptr<SorvaneApp>& rootInstance() {
  static std::unique_ptr<SorvaneApp> root;
  return root;
}

}  // namespace

Future<void> appMain(engine::EngineHost& host) {
  // 1. The C++ bindings, before any facility is called.
  Gtk::Main::init_gtkmm_internals();

  // 2. The window manager facility works on the window the view sits in.
  auto wm = platform().windowManager;
  auto store = platform().secureStore;

  // 4. Saved geometry, read one after the other.
  std::optional<std::string> saved[4];
  if (store) {
    const char* keys[] = {kWindowWidthKey, kWindowHeightKey, kWindowXKey, kWindowYKey};
    for (int i = 0; i < 4; ++i) saved[i] = co_await store->read(keys[i]);
  }
  const auto width = parseGeometryValue(saved[0]);
  const auto height = parseGeometryValue(saved[1]);
  const auto x = parseGeometryValue(saved[2]);
  const auto y = parseGeometryValue(saved[3]);

  // 5–6. The still hidden window gets its size, centring, limits and title.
  facilities::WindowOptions options;
  options.size = (width && height && *width > 0 && *height > 0) ? facilities::Size{*width, *height}
                                                                : kDefaultWindowSize;
  options.center = !x || !y;
  options.minimumSize = kMinimumWindowSize;
  options.backgroundColor = GdkRGBA{1, 1, 1, 1};
  options.title = "Sorvane";
  options.titleBarStyle = facilities::TitleBarStyle::normal;
  if (wm) {
    wm->applyOptions(options);
    // 7. A saved position, kept on a connected monitor.
    if (x && y) {
      std::vector<facilities::Display> displays;
      if (platform().screenInfo) displays = platform().screenInfo->displays();
      wm->setPosition(clampOntoDisplays({*x, *y}, *options.size, displays));
    }
  }

  // 8. The interface.
  rootInstance() = std::make_unique<SorvaneApp>();
  host.setContent(GTK_WIDGET(rootInstance()->widget().gobj()));

  // 9–10. Neither is waited for.
  detach(_showWindowWhenReady(host));
  detach(setUpTrayOrReport());
}

}  // namespace sorvane

namespace {

sorvane::Platform platformFrom(engine::EngineHost& host) {
  const auto& registry = host.registry();
  sorvane::Platform p;
  p.assetsPath = host.assetsPath();
  p.secureStore = registry.get<facilities::SecureStore>(facilities::kSecureStoreName);
  p.fullscreen = registry.get<facilities::Fullscreen>(facilities::kFullscreenName);
  p.screenInfo = registry.get<facilities::ScreenInfo>(facilities::kScreenInfoName);
  p.tray = registry.get<facilities::Tray>(facilities::kTrayName);
  p.urlLauncher = registry.get<facilities::UrlLauncher>(facilities::kUrlLauncherName);
  p.webViews = registry.get<facilities::WebViewFactory>(facilities::kWebViewName);
  p.windowManager = registry.get<facilities::WindowManager>(facilities::kWindowManagerName);
  return p;
}

}  // namespace

// The entry point the engine calls once the view is ready.
extern "C" __attribute__((visibility("default"))) void sorvane_app_main(engine::EngineHost* host) {
  sorvane::setPlatform(platformFrom(*host));
  sorvane::detach(sorvane::appMain(*host));
}
