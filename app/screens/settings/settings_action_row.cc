#include "screens/settings/settings_action_row.h"

#include <atkmm/object.h>

#include "ui/activation.h"
#include "ui/list_focus.h"
#include "ui/style_sheet.h"
#include "ui/widget_style.h"

namespace sorvane {

namespace detail {

ActionRow::ActionRow() {
  useStyleSheet("settings", StyleLayer::theme);
  set_visible_window(false);
  set_can_focus(true);
  styled(*this, "sv-notif-row");
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  get_accessible()->set_role(Atk::ROLE_PUSH_BUTTON);
}

void ActionRow::activateRow() {
  const auto action = action_;
  if (action) action();
}

bool ActionRow::on_button_press_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  pressed_ = true;
  grab_focus();
  return true;
}

bool ActionRow::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY) return false;
  const bool clicked = pressed_ && isInside(*this, event);
  pressed_ = false;
  if (clicked) activateRow();
  return true;
}

// The row is a stop of its own, and the switch inside it the next one: a
// container that takes the focus would otherwise never pass it inside.
bool ActionRow::on_focus(Gtk::DirectionType direction) {
  const bool forward = direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_DOWN ||
                       direction == Gtk::DIR_RIGHT;
  const auto inside = [&] {
    return focusChildrenOnly(*this, [&] { return Gtk::EventBox::on_focus(direction); });
  };
  if (has_focus()) return forward && inside();
  if (get_focus_child() != nullptr || !forward) {
    // Leaving the switch backwards, or coming in from behind, stops on the row.
    if (inside()) return true;
    if (forward) return false;
  }
  grab_focus();
  return true;
}

bool ActionRow::on_key_press_event(GdkEventKey* event) {
  if (!isActivationKey(event)) return Gtk::EventBox::on_key_press_event(event);
  activateRow();
  return true;
}

bool ActionRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const bool drawn = Gtk::EventBox::on_draw(cr);
  if (has_visible_focus()) {
    get_style_context()->render_focus(cr, 0, 0, get_allocated_width(), get_allocated_height());
  }
  return drawn;
}

}  // namespace detail

}  // namespace sorvane
