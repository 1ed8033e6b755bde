// Start-up, the application root and its shell, and the tray functions.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/future.h"
#include "core/liveness.h"
#include "core/observable.h"
#include "core/timer_source.h"
#include "engine/engine_view.h"
#include "facilities/tray/tray.h"
#include "facilities/window_manager/window_manager.h"
#include "l10n/app_localizations.h"
#include "ui/navigator.h"
#include "ui/view_context.h"

namespace sorvane {

class AuthService;
class OrgProvider;

// Default window geometry when nothing usable was saved.
inline constexpr facilities::Size kDefaultWindowSize{1512, 895};
inline constexpr facilities::Size kMinimumWindowSize{900, 600};

// The saved geometry keys, each holding the decimal text of a number.
inline constexpr char kWindowWidthKey[] = "window_width";
inline constexpr char kWindowHeightKey[] = "window_height";
inline constexpr char kWindowXKey[] = "window_x";
inline constexpr char kWindowYKey[] = "window_y";

// The shortest decimal text that reads back as `value`, always with a
// fractional part: 1512 → "1512.0", 0.1 → "0.1".
std::string formatGeometryValue(double value);
// A saved value as a number; none when missing or not a finite number.
std::optional<double> parseGeometryValue(const std::optional<std::string>& text);

// How code outside the screens (notification activation, tray actions,
// update prompts) reaches the interface: the root attaches its context here
// while it exists.
class NavigatorKey {
 public:
  [[nodiscard]] ViewContext* currentContext() const { return context_; }
  void attach(ViewContext* context) { context_ = context; }
  void detach(ViewContext* context) {
    if (context_ == context) context_ = nullptr;
  }

 private:
  ViewContext* context_ = nullptr;
};
NavigatorKey& _navigatorKey();

// The navigator's context, asking every 100 ms for at most 5 s; null when no
// navigator appeared in that time.
Future<ViewContext*> _waitForNavigatorContext();

// The shell: picks the screen that fills the window, saves the window
// geometry after moves and resizes, hides the window on close, and keeps the
// tray menu in step.
class AppShell : public facilities::WindowListener, public facilities::TrayListener {
 public:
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

  // Writes the window's size and position to the secure store now.
  Future<void> _saveWindowGeometry();

 private:
  enum class Screen { none, forceUpdate, splash, login, main };
  void rebuild();
  [[nodiscard]] Screen chooseScreen() const;
  void _scheduleSaveWindowGeometry();

  ViewContext& context_;
  // The facilities this shell listens to and acts on.
  std::shared_ptr<facilities::WindowManager> windowManager_;
  std::shared_ptr<facilities::Tray> tray_;
  Gtk::Box root_;
  Subscription forceUpdateSubscription_;
  Subscription authSubscription_;
  Screen shown_ = Screen::none;
  std::unique_ptr<Gtk::Widget> screen_;
  Timer geometryTimer_;
  RequestScope scope_;
  // Last, so the shell stops hearing of window and tray events first.
  Subscription windowSubscription_;
  Subscription traySubscription_;
};

// The root of the interface: theme, language, navigator and shell.
class SorvaneApp {
 public:
  SorvaneApp();
  ~SorvaneApp();
  SorvaneApp(const SorvaneApp&) = delete;
  SorvaneApp& operator=(const SorvaneApp&) = delete;

  Gtk::Widget& widget() { return navigator_.widget(); }
  ViewContext& context() { return context_; }

 private:
  std::unique_ptr<AppLocalizations> localizations_;
  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<OrgProvider> orgProvider_;
  Navigator navigator_;
  ViewContext context_;
  std::unique_ptr<AppShell> shell_;
};

// Start-up: prepares the hidden window, runs the root, shows the window after
// its first frame and sets up the tray.
Future<void> appMain(engine::EngineHost& host);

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
