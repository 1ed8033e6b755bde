// What activates a widget the user presses: the keys that press it, and a
// release that still lies over it.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtkmm/widget.h>

namespace sorvane {

inline bool isActivationKey(const GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return true;
    default:
      return false;
  }
}

// Whether a button event lies within `widget` (its coordinates are the
// widget's own).
inline bool isInside(const Gtk::Widget& widget, const GdkEventButton* event) {
  return event->x >= 0 && event->y >= 0 && event->x < widget.get_allocated_width() &&
         event->y < widget.get_allocated_height();
}

}  // namespace sorvane
