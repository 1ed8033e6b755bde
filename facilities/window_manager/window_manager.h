// Control of the main window (the one that holds the engine view): size,
// position, visibility, focus, close interception and window events.
// Sizes and positions are logical pixels. Under Wayland a window's position
// can neither be read nor set; those calls do nothing there.
#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <string>

#include "core/subscription.h"
#include "engine/facility_registry.h"

namespace facilities {

inline constexpr char kWindowManagerName[] = "window_manager";

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

enum class TitleBarStyle { normal, hidden };

struct WindowOptions {
  std::optional<Size> size;
  bool center = false;
  std::optional<Size> minimumSize;
  std::optional<GdkRGBA> backgroundColor;
  std::optional<std::string> title;
  TitleBarStyle titleBarStyle = TitleBarStyle::normal;
};

class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void onWindowResize() {}
  virtual void onWindowMoved() {}
  // Only while close interception is on; the window stays open.
  virtual void onWindowClose() {}
  virtual void onWindowFocus() {}
  virtual void onWindowBlur() {}
};

class WindowManager : public engine::Facility {
 public:
  // Applies `options` to the still hidden window, in this order: title-bar
  // style; leaves full-screen, maximized and minimized state; size; centring;
  // minimum size; background colour; title.
  virtual void applyOptions(const WindowOptions& options) = 0;

  [[nodiscard]] virtual Size getSize() const = 0;
  virtual void setSize(Size size) = 0;
  // The smallest the content (the view) may become; the title bar and any
  // client-side shadow come on top, like getSize() leaves them out.
  virtual void setMinimumSize(Size size) = 0;
  // None where positions cannot be read (Wayland).
  [[nodiscard]] virtual std::optional<Point> getPosition() const = 0;
  virtual void setPosition(Point position) = 0;
  virtual void center() = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setBackgroundColor(const GdkRGBA& color) = 0;

  // Show and focus bring the window to the front from the main loop, once
  // for all such requests made together: show() then focus() asks the
  // desktop for activation a single time.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  // A token from another program (a notification server) that entitles the
  // next show or focus to bring the window to the front.
  virtual void setActivationToken(const std::string& token) = 0;
  [[nodiscard]] virtual bool isVisible() const = 0;
  [[nodiscard]] virtual bool isFocused() const = 0;
  // Destroys the window, bypassing close interception.
  virtual void destroy() = 0;

  // Minimizes the window; a hidden one is shown minimized.
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  [[nodiscard]] virtual bool isMaximized() const = 0;
  // Starts moving the window with the pointer (from a button press).
  virtual void startDragging() = 0;

  // While on, the close button calls onWindowClose instead of closing.
  virtual void setPreventClose(bool prevent) = 0;
  [[nodiscard]] virtual bool isPreventClose() const = 0;

  // Tells `listener` of window events until the subscription is reset.
  [[nodiscard]] virtual sorvane::Subscription addListener(WindowListener* listener) = 0;
};

void registerWindowManager(engine::Registrar& registrar);

}  // namespace facilities
