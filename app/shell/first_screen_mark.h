// A mark for the start-up benchmark: when the environment names a file
// descriptor in SORVANE_FIRST_SCREEN_MARK_FD, the end of the first paint of
// the sign-in or main screen is written to it once, as the steady clock's
// time in nanoseconds and a newline, and the descriptor is closed. Without
// the variable nothing is done.
#pragma once

#include <gtkmm/widget.h>

namespace sorvane {

// Marks the end of `screen`'s first paint, unless a screen was marked before.
void markFirstScreenPaint(Gtk::Widget& screen);

}  // namespace sorvane
