// The shell: picks the screen that fills the window (forced update, splash,
// sign-in or main screen), saves the window geometry after moves and resizes,
// hides the window on close, and keeps the tray menu in step.
//
// A hidden window is reachable only through the tray icon. While the desktop
// shows none (no tray host, or it went away), closing minimizes instead, and
// a window hidden when the host leaves comes back minimized. The first time
// ever that closing hides the window, a desktop notification says that the
// program still runs and how to quit it.
//
// The window's keys: Ctrl+W closes it as its close button does, Ctrl+Q quits
// as the tray's Quit does, Ctrl+? and F1 list the shortcuts.
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/future.h"
#include "core/observable.h"
#include "core/timer_source.h"
#include "facilities/tray/tray.h"
#include "facilities/window_manager/window_manager.h"
#include "services/update_service.h"
#include "ui/view_context.h"
#include "ui/window_actions.h"

namespace sorvane {

// Set once closing has hidden the window and the notification said why.
inline constexpr char kCloseToTrayExplainedKey[] = "close_to_tray_explained";

class AppShell : public facilities::WindowListener, public facilities::TrayListener {
 public:
  // The window actions, as the application names them.
  static constexpr char kQuitAction[] = "shell.quit";
  static constexpr char kCloseAction[] = "shell.close";
  static constexpr char kShortcutsAction[] = "shell.shortcuts";

  explicit AppShell(ViewContext& context);
  ~AppShell() override;
  AppShell(const AppShell&) = delete;
  AppShell& operator=(const AppShell&) = delete;

  Gtk::Widget& widget() { return root_; }

  void onWindowResize() override;
  void onWindowMoved() override;
  void onWindowClose() override;
  void onTrayIconMouseDown() override;
  void onTrayIconRightMouseDown() override;
  void onTrayAvailabilityChanged(bool available) override;

  // Writes the window's size and position to the secure store now.
  Future<void> _saveWindowGeometry();

  // Offers a release found by the periodic check over the navigator, once
  // there is one, and returns without waiting for the dialog.
  static Future<void> _showUpdateAvailableDialog(DesktopRelease release);

 private:
  enum class Screen { none, forceUpdate, splash, login, main };
  void rebuild();
  [[nodiscard]] Screen chooseScreen() const;
  void _scheduleSaveWindowGeometry();
  // Keeps the tray menu in step with the realtime client's mute flag.
  void _onRealtimeChanged();
  void addWindowKeys();
  void showShortcutsWindow();
  // The interface's catalogue, English where there is none.
  const AppLocalizations& texts();

  ViewContext& context_;
  // The facilities this shell listens to and acts on.
  std::shared_ptr<facilities::WindowManager> windowManager_;
  std::shared_ptr<facilities::Tray> tray_;
  Gtk::Box root_;
  Subscription forceUpdateSubscription_;
  Subscription authSubscription_;
  Subscription realtimeSubscription_;
  Screen shown_ = Screen::none;
  // What the menu this shell last set shows; it is still shown while no one
  // else has set one since.
  struct BuiltMenu {
    bool muted;
    const AppLocalizations* texts;
    std::uint64_t generation;
    bool operator==(const BuiltMenu&) const = default;
  };
  std::optional<BuiltMenu> builtMenu_;
  // Whether a tray icon leads back to a hidden window.
  bool trayAvailable_ = false;
  // Whether this run already made sure closing to the tray was explained.
  bool closeToTrayExplained_ = false;
  std::unique_ptr<AppLocalizations> english_;
  std::unique_ptr<Gtk::Widget> screen_;
  Timer geometryTimer_;
  WindowActions actions_{root_, "shell"};
  // The update check's first request waits for the first frame.
  Subscription updateCheckStart_;
  // Last, so the shell stops hearing of window and tray events first.
  Subscription windowSubscription_;
  Subscription traySubscription_;
};

}  // namespace sorvane
