// The tray icon's set-up and its menu: open the window, mute notifications,
// check for updates, quit.
#pragma once

#include <cstdint>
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
// How many menus have been set on the tray, so that whoever set one can tell
// whether it is still the one shown.
std::uint64_t trayMenuGeneration();
// The menu's items, without touching the tray.
std::vector<facilities::TrayMenuItem> trayMenuItems(bool muted,
                                                    const AppLocalizations& localizations,
                                                    std::function<void()> toggleMute);
Future<void> _checkForUpdatesNow();
// What the Quit item does: removes the tray icon, then destroys the window
// past close interception, which ends the program.
void quitApplication();

}  // namespace sorvane
