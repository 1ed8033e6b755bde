#include "ui/keyboard_focus_rings.h"

#include <gtk/gtk.h>

namespace sorvane {

KeyboardFocusRings::KeyboardFocusRings(Gtk::Widget& content) : content_(content) {
  hierarchy_ = content_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { follow(); });
  follow();
}

KeyboardFocusRings::~KeyboardFocusRings() {
  hierarchy_.disconnect();
  watch(nullptr);
}

void KeyboardFocusRings::follow() {
  Gtk::Widget* top = content_.get_toplevel();
  watch(top != nullptr && top->get_is_toplevel() ? dynamic_cast<Gtk::Window*>(top) : nullptr);
}

void KeyboardFocusRings::watch(Gtk::Window* window) {
  if (window == window_) return;
  press_.reset();
  window_ = window;
  if (window_ == nullptr) return;
  // In the capture phase the window sees every press before the widget
  // under the pointer does; the gesture never claims it, so the press goes
  // on to that widget as before.
  press_ = Gtk::GestureMultiPress::create(*window_);
  press_->set_button(0);
  press_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  press_->signal_pressed().connect([this](int, double, double) {
    if (window_ != nullptr) window_->set_focus_visible(false);
  });
}

}  // namespace sorvane
