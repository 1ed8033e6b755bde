#include "utils/window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvane {

namespace {

// How much of the window must show on a display for the user to grab it.
constexpr double kMinVisibleWidth = 100;
constexpr double kMinVisibleHeight = 50;

double overlap(double start1, double length1, double start2, double length2) {
  return std::max(0.0, std::min(start1 + length1, start2 + length2) - std::max(start1, start2));
}

}  // namespace

facilities::Point clampOntoDisplays(facilities::Point position, facilities::Size size,
                                    const std::vector<facilities::Display>& displays) {
  if (displays.empty()) return position;
  const double needWidth = std::min(kMinVisibleWidth, size.width);
  const double needHeight = std::min(kMinVisibleHeight, size.height);
  for (const auto& display : displays) {
    const auto& area = display.bounds;
    if (overlap(position.x, size.width, area.x, area.width) >= needWidth &&
        overlap(position.y, size.height, area.y, area.height) >= needHeight) {
      return position;
    }
  }

  const facilities::Display* nearest = &displays.front();
  double best = std::numeric_limits<double>::max();
  const double centerX = position.x + size.width / 2;
  const double centerY = position.y + size.height / 2;
  for (const auto& display : displays) {
    const auto& area = display.workArea;
    const double distance =
        std::hypot(area.x + area.width / 2 - centerX, area.y + area.height / 2 - centerY);
    if (distance < best) {
      best = distance;
      nearest = &display;
    }
  }
  const auto& area = nearest->workArea;
  // A window larger than the work area keeps its top-left corner visible.
  return {std::max(area.x, std::min(position.x, area.x + area.width - size.width)),
          std::max(area.y, std::min(position.y, area.y + area.height - size.height))};
}

}  // namespace sorvane
