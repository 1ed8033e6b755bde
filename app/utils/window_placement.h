// Keeps a restored window where the user can reach it: a position saved while
// a monitor was connected may lie off every monitor once it is unplugged.
#pragma once

#include <vector>

#include "facilities/screen_info/screen_info.h"
#include "facilities/window_manager/window_manager.h"

namespace sorvane {

// `position` when a window of `size` there shows enough of itself on some
// display to be grabbed; otherwise the nearest display's work area, with the
// window moved just far enough to lie inside it. Unchanged without displays.
facilities::Point clampOntoDisplays(facilities::Point position, facilities::Size size,
                                    const std::vector<facilities::Display>& displays);

}  // namespace sorvane
