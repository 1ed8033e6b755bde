// What a classic scroll bar takes from a scrolling page's content.
//
// A page offers its content its whole width, and the layouts in it switch
// at breakpoints of that width. A classic (not overlaid) vertical scroll bar
// narrows the viewport by its own width, so a breakpoint measured on what
// the content was given falls that much late; the layouts add this back.
#pragma once

#include <gtkmm/scrolledwindow.h>

namespace sorvane {

// The width `page`'s vertical scroll bar takes from its viewport: 0 while
// the bar is hidden or drawn over the content.
int classicScrollBarWidth(const Gtk::ScrolledWindow& page);

}  // namespace sorvane
