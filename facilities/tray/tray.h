// The tray icon with its context menu (StatusNotifierItem).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/subscription.h"
#include "engine/facility_registry.h"

namespace facilities {

inline constexpr char kTrayName[] = "tray";

struct TrayMenuItem {
  enum class Type { normal, separator };
  Type type = Type::normal;
  std::string label;
  bool checked = false;
  bool enabled = true;
  std::function<void()> onClick;
};

class TrayListener {
 public:
  virtual ~TrayListener() = default;
  virtual void onTrayIconMouseDown() {}
  virtual void onTrayIconRightMouseDown() {}
  // Whether the icon can be seen changed: a tray host appeared or went away,
  // or the icon was set while one was running.
  virtual void onTrayAvailabilityChanged(bool /*available*/) {}
};

class Tray : public engine::Facility {
 public:
  // Shows the icon (an image file); throws std::runtime_error when it cannot.
  // A template icon is a monochrome shape the desktop may recolour; when a
  // drawing "<name>-symbolic.svg" lies beside it, panels are offered that.
  virtual void setIcon(const std::string& path, bool isTemplate) = 0;
  virtual void setToolTip(const std::string& toolTip) = 0;
  // Replaces the whole menu.
  virtual void setContextMenu(std::vector<TrayMenuItem> items) = 0;
  virtual void popUpContextMenu() = 0;
  // Removes the icon; a later setIcon shows it again.
  virtual void destroy() = 0;
  // Completes once it is known whether the desktop runs a tray host (a
  // StatusNotifierWatcher on the session bus), with the answer; at once
  // after that. Without one the icon is set but nobody can see it.
  [[nodiscard]] virtual sorvane::Future<bool> hostPresent() = 0;
  // Whether the icon is set and a tray host is there to show it.
  [[nodiscard]] virtual bool available() const = 0;
  // Tells `listener` of presses on the icon until the subscription is reset.
  [[nodiscard]] virtual sorvane::Subscription addListener(TrayListener* listener) = 0;
};

void registerTray(engine::Registrar& registrar);

}  // namespace facilities
