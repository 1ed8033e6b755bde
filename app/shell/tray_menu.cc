#include "shell/tray_menu.h"

#include <stdexcept>
#include <string>

#include "platform.h"

namespace sorvane {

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
  if (!co_await tray->hostPresent()) {
    throw std::runtime_error(
        "no tray host is running (no StatusNotifierWatcher on the session bus)");
  }
}

Future<void> _checkForUpdatesNow() {
  if (auto wm = platform().windowManager) {
    wm->show();
    wm->focus();
  }
  co_return;
}

}  // namespace sorvane
