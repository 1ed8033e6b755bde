// The connected monitors and their geometry, in logical pixels.
#pragma once

#include <string>
#include <vector>

#include "engine/facility_registry.h"

namespace facilities {

inline constexpr char kScreenInfoName[] = "screen_info";

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct Display {
  std::string name;  // connector or model, may be empty
  Rect bounds;       // the monitor's area on the desktop
  Rect workArea;     // bounds less panels and docks
  double scaleFactor = 1;
  bool primary = false;
};

class ScreenInfo : public engine::Facility {
 public:
  [[nodiscard]] virtual std::vector<Display> displays() const = 0;
};

void registerScreenInfo(engine::Registrar& registrar);

}  // namespace facilities
