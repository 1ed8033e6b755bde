// The saved window geometry: its keys and text form in the secure store, and
// keeping a restored window where the user can reach it (a position saved
// while a monitor was connected may lie off every monitor once it is
// unplugged).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "facilities/screen_info/screen_info.h"
#include "facilities/window_manager/window_manager.h"

namespace sorvane {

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

// `position` when a window of `size` there shows enough of itself on some
// display to be grabbed; otherwise the nearest display's work area, with the
// window moved just far enough to lie inside it. Unchanged without displays.
facilities::Point clampOntoDisplays(facilities::Point position, facilities::Size size,
                                    const std::vector<facilities::Display>& displays);

}  // namespace sorvane
