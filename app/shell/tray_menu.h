// The tray icon's set-up and its menu: open the window, mute notifications,
// check for updates, quit.
#pragma once

#include <functional>
#include <vector>

#include "core/future.h"
#include "facilities/tray/tray.h"
#include "l10n/app_localizations.h"

namespace sorvane {

// Puts the tray icon up with its menu, in English until the shell rebuilds it.
Future<void> _setupTray();
// Replaces the tray menu. `toggleMute` is what the mute item does (nothing
// when empty).
Future<void> buildTrayMenu(bool muted, const AppLocalizations& localizations,
                           std::function<void()> toggleMute = {});
// The menu's items, without touching the tray.
std::vector<facilities::TrayMenuItem> trayMenuItems(bool muted,
                                                    const AppLocalizations& localizations,
                                                    std::function<void()> toggleMute);
Future<void> _checkForUpdatesNow();

}  // namespace sorvane
