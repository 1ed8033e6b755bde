/*
 * Keeps one screen at a time in the root box and turns window, tray, auth and realtime events into
 * calls on the facilities. The constructor registers its listeners and then calls rebuild; later
 * notices of a forced update or an auth change go through rebuild too, which replaces the screen
 * only when chooseScreen gives a new answer. Closing is intercepted, so onWindowClose decides
 * between hiding and minimizing by trayAvailable_, which onTrayAvailabilityChanged keeps current.
 * The window manager, the tray and the secure store may each be absent, so they are tested before
 * use.
 */
#include "shell/app_shell.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "build_config.h"
#include "core/first_frame_gate.h"
#include "main.h"
#include "platform.h"
#include "screens/login_screen.h"
#include "screens/main_screen.h"
#include "services/auth_service.h"
#include "services/force_update_state.h"
#include "services/notification_service.h"
#include "services/realtime_service.h"
#include "services/update_service.h"
#include "shell/first_screen_mark.h"
#include "shell/shortcuts_window.h"
#include "shell/tray_menu.h"
#include "ui/asset_picture.h"
#include "utils/window_placement.h"
#include "widgets/force_update_screen.h"
#include "widgets/update_available_dialog.h"

namespace sorvane {

using namespace std::chrono_literals;

namespace {

// The splash: a white page with the logo in the middle.
std::unique_ptr<Gtk::Widget> splashPage() {
  auto page = std::make_unique<Gtk::Box>();
  page->set_name("splash");
  page->get_style_context()->add_class("sv-white");
  auto* logo = Gtk::manage(new AssetPicture(platform().asset("assets/logo-title-40.png"), 40));
  logo->set_hexpand(true);
  logo->set_vexpand(true);
  logo->set_halign(Gtk::ALIGN_CENTER);
  logo->set_valign(Gtk::ALIGN_CENTER);
  logo->get_accessible()->set_name("Sorvane");
  page->pack_start(*logo, true, true);
  page->show_all();
  return page;
}

// Says once ever, through the desktop's notifications, that closing only
// hid the window. Not remembered where the store cannot keep it: then it is
// said once a run.
Future<void> explainCloseToTray(std::shared_ptr<facilities::SecureStore> store, std::string title,
                                std::string message) {
  if (store) {
    if (co_await store->read(kCloseToTrayExplainedKey)) co_return;
    try {
      // The key is written before the notice goes out, so a notice that fails is not repeated on a
      // later run.
      co_await store->write(kCloseToTrayExplainedKey, "true");
    } catch (const std::exception&) {
      // Said again on the next run.
    }
  }
  co_await NotificationService::showNotice(std::move(title), std::move(message));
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
  if (tray_) {
    traySubscription_ = tray_->addListener(this);
    trayAvailable_ = tray_->available();
  }
  forceUpdateSubscription_ = forceUpdateMinVersion().addListener([this] { rebuild(); });
  authSubscription_ = context_.auth->addListener([this] { rebuild(); });
  if (context_.realtime) {
    realtimeSubscription_ = context_.realtime->addListener([this] { _onRealtimeChanged(); });
  }
  // shown_ is still none here and chooseScreen does not return none, so this call puts up the
  // first screen.
  rebuild();
  addWindowKeys();
  if (kUpdateCheckEnabled) {
    updateCheckStart_ = afterFirstFrame([] {
      UpdateService::start(
          [](const DesktopRelease& release) { detach(_showUpdateAvailableDialog(release)); });
    });
  }
}

AppShell::~AppShell() {
  // The timer's callback uses this shell, so a save still waiting is dropped rather than run after
  // the shell is gone.
  geometryTimer_.cancel();
  // It lists this shell's keys.
  hideShortcutsWindow();
  // Its offers would have no shell to show them.
  if (kUpdateCheckEnabled) UpdateService::stop();
}

// Being static, it touches no shell after the wait, which may outlast the one that started the
// check. A null context drops the offer.
Future<void> AppShell::_showUpdateAvailableDialog(DesktopRelease release) {
  ViewContext* context = co_await _waitForNavigatorContext();
  if (context != nullptr) showUpdateAvailableDialog(*context, release);
}

// The order is the priority: a required minimum version wins even over a signed-in user, and while
// auth is loading the user is not looked at, so the login screen is not shown too early.
AppShell::Screen AppShell::chooseScreen() const {
  if (forceUpdateMinVersion().get()) return Screen::forceUpdate;
  if (context_.auth->isLoading()) return Screen::splash;
  return context_.auth->user() ? Screen::main : Screen::login;
}

void AppShell::rebuild() {
  const Screen wanted = chooseScreen();
  if (wanted == shown_) return;
  // Taken out of the box while it still exists; the assignment below destroys it only after its
  // successor has been built, so for a moment both are alive.
  if (screen_) root_.remove(*screen_);
  switch (wanted) {
    case Screen::forceUpdate:
      screen_ = std::make_unique<ForceUpdateScreen>(context_);
      break;
    case Screen::splash:
      screen_ = splashPage();
      break;
    case Screen::login:
      screen_ = std::make_unique<LoginScreen>(context_);
      break;
    case Screen::main:
    // chooseScreen does not return none; the label is here only so that the switch names every
    // value.
    case Screen::none:
      screen_ = std::make_unique<MainScreen>(context_);
      break;
  }
  shown_ = wanted;
  root_.pack_start(*screen_, true, true);
  if (wanted == Screen::login || wanted == Screen::main) markFirstScreenPaint(*screen_);
}

void AppShell::_onRealtimeChanged() {
  if (!tray_) return;
  const bool muted = context_.realtime && context_.realtime->muted();
  // Most notifications are new events, which change nothing in the menu; a
  // burst of them must not rebuild it a thousand times a second.
  if (builtMenu_ == BuiltMenu{muted, context_.localizations, trayMenuGeneration()}) return;
  // The tray keeps the menu's callback, so it holds the client weakly: once the client is gone, a
  // click on the mute item does nothing.
  std::weak_ptr<RealtimeService> realtime = context_.realtime;
  const auto english = lookupAppLocalizations(Locale{"en", "", ""});
  const AppLocalizations& texts =
      context_.localizations != nullptr ? *context_.localizations : *english;
  detach(buildTrayMenu(muted, texts, [realtime] {
    if (auto client = realtime.lock()) client->toggleMute();
  }));
  // The number is read again because buildTrayMenu raises it. If the shell's menu was number 2, a
  // later one set elsewhere makes it 3, the comparison above fails and the next realtime notice
  // rebuilds the menu.
  builtMenu_ = BuiltMenu{muted, context_.localizations, trayMenuGeneration()};
}

void AppShell::onWindowResize() { _scheduleSaveWindowGeometry(); }
void AppShell::onWindowMoved() { _scheduleSaveWindowGeometry(); }

void AppShell::onWindowClose() {
  if (!windowManager_) return;
  if (trayAvailable_) {
    windowManager_->hide();
    // The flag is set on the first hide, so later hides in this run do not even read the store.
    if (!std::exchange(closeToTrayExplained_, true)) {
      detach(explainCloseToTray(platform().secureStore, texts().stillRunningTitle(),
                                texts().stillRunningMessage()));
    }
  } else {
    windowManager_->minimize();
  }
}

const AppLocalizations& AppShell::texts() {
  if (context_.localizations != nullptr) return *context_.localizations;
  // Kept in a member because callers get a reference, which has to stay valid after this call.
  if (!english_) english_ = lookupAppLocalizations(Locale{"en", "", ""});
  return *english_;
}

void AppShell::addWindowKeys() {
  // Exactly what the tray's Quit and the close button do.
  actions_.add("quit", {"<Primary>q"}, [] { quitApplication(); });
  actions_.add("close", {"<Primary>w"}, [this] { onWindowClose(); });
  actions_.add("shortcuts", {"<Primary>question", "F1"}, [this] { showShortcutsWindow(); });
}

void AppShell::showShortcutsWindow() {
  Gtk::ShortcutsWindow& shortcuts = shortcutsWindow(texts(), actions_.application());
  gtk_window_set_transient_for(GTK_WINDOW(shortcuts.gobj()), actions_.window());
  shortcuts.present();
}

void AppShell::onTrayAvailabilityChanged(bool available) {
  trayAvailable_ = available;
  if (!available && windowManager_ && !windowManager_->isVisible()) windowManager_->minimize();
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

// The handles come by value, so the coroutine keeps both alive across its writes even if the shell
// goes meanwhile.
Future<void> saveGeometry(std::shared_ptr<facilities::WindowManager> wm,
                          std::shared_ptr<facilities::SecureStore> store) {
  // Size and position are read before the first write, which may suspend, so all the values
  // written describe the same moment.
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

}  // namespace sorvane
