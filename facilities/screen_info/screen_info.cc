/*
 * Reads the monitors of GDK's default display afresh on each displays() call, so nothing is cached
 * and a caller sees changes only by asking again. Without a default display the list is empty.
 */
#include "facilities/screen_info/screen_info.h"

#include <gdk/gdk.h>

#include <memory>

namespace facilities {

namespace {

Rect toRect(const GdkRectangle& r) {
  return Rect{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
              static_cast<double>(r.height)};
}

class GdkScreenInfo final : public ScreenInfo {
 public:
  [[nodiscard]] std::vector<Display> displays() const override {
    std::vector<Display> result;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return result;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      if (monitor == nullptr) continue;
      Display entry;
      // GDK may know no model, and constructing a string from null is undefined; the name then
      // keeps its default.
      if (const char* model = gdk_monitor_get_model(monitor)) entry.name = model;
      GdkRectangle area;
      // GDK reports application pixels, not device pixels: a 3840x2160 monitor at scale 2 gives
      // 1920x1080 here and 2 as its scale factor.
      gdk_monitor_get_geometry(monitor, &area);
      entry.bounds = toRect(area);
      gdk_monitor_get_workarea(monitor, &area);
      entry.workArea = toRect(area);
      entry.scaleFactor = gdk_monitor_get_scale_factor(monitor);
      // Without a designated primary (Wayland, bare X servers) the first
      // monitor stands in, so callers can always place things on "the" screen.
      entry.primary = primary != nullptr ? monitor == primary : i == 0;
      result.push_back(std::move(entry));
    }
    return result;
  }
};

}  // namespace

void registerScreenInfo(engine::Registrar& registrar) {
  registrar.publish(std::make_shared<GdkScreenInfo>());
}

}  // namespace facilities
