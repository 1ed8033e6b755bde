/*
 * Holds the look shared by the user panels and a helper that keeps the keyboard focus in them. The
 * class names must match those the widgets pass to styled() and PressableBox, so a rename is made
 * on both sides.
 */
#include "screens/user_panel_style.h"

#include <gtkmm/window.h>

#include "theme/theme.h"

namespace sorvane::detail {

namespace {

constexpr char kStyle[] = R"css(
.sv-user-panel { background-color: #FFFFFF; border-left: 1px solid #EEEEEE;
  box-shadow: -8px 0 24px rgba(0, 0, 0, 0.05); }
.sv-user-panel-header { border-bottom: 1px solid #F0F0F0; }
.sv-user-panel-title { font-size: 14px; font-weight: 600; color: #18121C; }
.sv-user-panel-button { border-radius: 4px; }
.sv-user-panel-error { font-size: 11px; color: #ACACAC; }
.sv-user-heading { font-size: 12px; font-weight: 600; color: #494949; }
.sv-user-note { font-size: 12px; color: #ACACAC; }
.sv-user-value { font-size: 12px; color: #18121C; }
.sv-user-event-date { font-size: 11px; color: #ACACAC; }
.sv-pressable.sv-user-panel-button, .sv-pressable.sv-copy-button { -gtk-outline-radius: 4px; }
button.sv-user-load-more {
  background-image: none; background-color: transparent; border: none; box-shadow: none;
  text-shadow: none; color: #DF135C; padding: 4px 10px; font-size: 12px;
}
)css";

}  // namespace

void installUserPanelStyle() { installScreenStyle(kStyle); }

// A widget outside any window is its own toplevel, hence both window checks. An unmapped fallback
// is passed over, and a focus that still sits on some widget is left alone.
void refocusIfLost(Gtk::Widget& fallback) {
  auto* window = dynamic_cast<Gtk::Window*>(fallback.get_toplevel());
  if (window == nullptr || !window->get_is_toplevel() || !fallback.get_mapped()) return;
  if (window->get_focus() == nullptr) fallback.grab_focus();
}

}  // namespace sorvane::detail
