/*
 * Gives a fallback widget the keyboard focus only when it is mapped in a toplevel window where
 * nothing holds it, and loads the panels' style.
 */
#include "screens/users/user_panel_style.h"

#include <gtkmm/window.h>

#include "ui/style_sheet.h"

namespace sorvane::detail {

void installUserPanelStyle() { useStyleSheet("user_panel"); }

void refocusIfLost(Gtk::Widget& fallback) {
  auto* window = dynamic_cast<Gtk::Window*>(fallback.get_toplevel());
  if (window == nullptr || !window->get_is_toplevel() || !fallback.get_mapped()) return;
  if (window->get_focus() == nullptr) fallback.grab_focus();
}

}  // namespace sorvane::detail
