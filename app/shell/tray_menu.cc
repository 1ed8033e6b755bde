/*
 * Builds the tray menu, hands it to the tray and carries out what its items ask for. _setupTray
 * puts up the icon with an English menu; later menus come through buildTrayMenu, and each one
 * raises a counter by which a caller can tell whether its own is still in place. The item
 * callbacks fetch the platform's facilities when clicked, not when the menu is built. A manual
 * update check waits for the navigator's context and tests it again before showing a result, since
 * the root may go in the meantime.
 */
#include "shell/tray_menu.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "build_config.h"
#include "config.h"
#include "main.h"
#include "platform.h"
#include "services/update_service.h"
#include "ui/alert_dialog.h"
#include "ui/navigator.h"
#include "widgets/update_available_dialog.h"

namespace sorvane {

std::vector<facilities::TrayMenuItem> trayMenuItems(bool muted,
                                                    const AppLocalizations& localizations,
                                                    std::function<void()> toggleMute) {
  using Item = facilities::TrayMenuItem;
  const Item separator{Item::Type::separator, "", false, false, {}};
  // The order matters: positions 4 and 5 hold the update check and the separator after it, and
  // they are erased by number below when checks are disabled, leaving five of the seven entries.
  // An item added above them shifts both numbers.
  std::vector<Item> items{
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
      Item{Item::Type::normal, localizations.trayQuit(), false, true, [] { quitApplication(); }},
  };
  // Without the update checker the check item goes, with its separator.
  if (!kUpdateCheckEnabled) items.erase(items.begin() + 4, items.begin() + 6);
  return items;
}

void quitApplication() {
  // The icon goes first so it never outlives the window.
  if (auto& tray = platform().tray) tray->destroy();
  if (auto& wm = platform().windowManager) wm->destroy();
}

namespace {
std::uint64_t menusSet = 0;
}  // namespace

std::uint64_t trayMenuGeneration() { return menusSet; }

Future<void> buildTrayMenu(bool muted, const AppLocalizations& localizations,
                           std::function<void()> toggleMute) {
  auto tray = platform().tray;
  if (!tray) throw std::runtime_error("No tray facility");
  // Raised only once a tray is known to exist, so a failed call does not make the shell's menu
  // look replaced.
  ++menusSet;
  tray->setContextMenu(trayMenuItems(muted, localizations, std::move(toggleMute)));
  co_return;
}

Future<void> _setupTray() {
  auto tray = platform().tray;
  if (!tray) throw std::runtime_error("No tray facility");
  tray->setIcon(platform().asset("assets/tray_iconTemplate.png"), true);
  tray->setToolTip("Sorvane");
  const auto english = lookupAppLocalizations(Locale{"en", "", ""});
  // The catalogue lives in this coroutine's frame, so the reference holds until the menu has been
  // built.
  co_await buildTrayMenu(false, *english);
  // Asked last, so icon, tooltip and menu are already with the tray when a missing host is
  // reported as an error.
  if (!co_await tray->hostPresent()) {
    throw std::runtime_error(
        "no tray host is running (no StatusNotifierWatcher on the session bus)");
  }
}

namespace {

// The context, if it is still the navigator's: the root it belongs to may
// have gone while the check ran.
bool stillInTree(ViewContext* context) {
  // Only the pointers are compared; nothing is read through the saved one, whose owner may be
  // gone.
  return context != nullptr && _navigatorKey().currentContext() == context;
}

void showUpToDate(ViewContext* context) {
  if (!stillInTree(context) || context->navigator == nullptr) return;
  const auto english = lookupAppLocalizations(Locale{"en", "", ""});
  const AppLocalizations& texts =
      context->localizations != nullptr ? *context->localizations : *english;
  // The version alone, without the build number.
  const std::string version(appVersion);

  auto dialog = std::make_unique<AlertDialog>(texts.upToDateTitle());
  dialog->set_name("up-to-date-dialog");
  auto* message = Gtk::manage(new Gtk::Label(texts.upToDateMessage(version)));
  message->set_name("up-to-date-message");
  message->set_xalign(0);
  message->set_line_wrap(true);
  message->set_max_width_chars(48);
  message->get_style_context()->add_class("body-medium");
  dialog->content().pack_start(*message, false, false);
  // "OK" reads the same in every language.
  auto* ok = Gtk::manage(new Gtk::Button("OK"));
  ok->set_name("ok");
  ok->get_style_context()->add_class("flat");
  ok->get_accessible()->set_name("OK");
  Navigator* navigator = context->navigator;
  ok->signal_clicked().connect([navigator] { navigator->pop(); });
  dialog->addAction(*ok);
  dialog->show_all();
  // Nobody waits for the dialog to close, so its future ends in an empty handler.
  navigator->showDialog(std::move(dialog)).then([](const Future<void>&) {});
}

}  // namespace

Future<void> _checkForUpdatesNow() {
  // The window may be hidden in the tray, and the result dialog is shown inside it.
  if (auto wm = platform().windowManager) {
    wm->show();
    wm->focus();
  }
  ViewContext* context = co_await _waitForNavigatorContext();
  // Without a context the check still runs; its outcome is not shown.
  co_await UpdateService::checkNow([context] { showUpToDate(context); },
                                   [context](const DesktopRelease& release) {
                                     if (stillInTree(context)) {
                                       showUpdateAvailableDialog(*context, release);
                                     }
                                   });
}

}  // namespace sorvane
