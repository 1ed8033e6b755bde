// Surfaces that stand in for a title bar (the sign-in picture, the main
// screen's top bar): a drag with the primary button moves the window, a
// double click maximizes it or restores it.
#pragma once

#include <gdk/gdk.h>

namespace sorvane {

// Acts on a button press of such a surface; true when the press was used.
bool moveWindowOnPress(const GdkEventButton& event);

}  // namespace sorvane
