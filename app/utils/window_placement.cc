/*
 * Turns window coordinates into text and back, and brings a restored window into view. The two
 * conversions share no state with the placement function, which works purely on the rectangles
 * passed to it.
 */
#include "utils/window_placement.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace sorvane {

std::string formatGeometryValue(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  // A whole number comes out of to_chars without a point, so 800 gives "800" and then "800.0".
  // Text that already has an exponent, such as "1e+22", is left alone, as is a non-finite value.
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::optional<double> parseGeometryValue(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const char* begin = text->c_str();
  gchar* end = nullptr;
  const double value = g_ascii_strtod(begin, &end);
  // The whole text must be a number: "12px" stops at the "p" and is rejected. The parser also
  // accepts "inf" and "nan", hence the finite check.
  if (end == begin || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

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
  // A window smaller than the minimum needs only its own size in view: one 60 wide needs 60, not
  // 100.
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
  // A window 800 wide saved at x = 3000, with a work area from 0 to 1920, moves to 1920 - 800 =
  // 1120.
  const auto& area = nearest->workArea;
  // A window larger than the work area keeps its top-left corner visible.
  return {std::max(area.x, std::min(position.x, area.x + area.width - size.width)),
          std::max(area.y, std::min(position.y, area.y + area.height - size.height))};
}

}  // namespace sorvane
