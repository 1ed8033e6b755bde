// The look of the user panels, shared by the users screen and the feed's
// user panel, and the focus rule both keep while their rows are rebuilt.
#pragma once

#include <gtkmm/widget.h>

namespace sorvane::detail {

// The user panels' look, shared by both hosts.
void installUserPanelStyle();

// Gives `fallback` the keyboard focus when the focused widget has just gone
// (a rebuilt row), so Escape and the other keys still reach the screen.
void refocusIfLost(Gtk::Widget& fallback);

}  // namespace sorvane::detail
