/*
 * Keeps a switch and a spinner in one place, so a row holds its layout while a change runs; one
 * configure call passes on value and callback and decides which of the two shows.
 */
#include "screens/settings/settings_switch_slot.h"

#include <atkmm/object.h>

#include <utility>

namespace sorvane {

namespace detail {

SwitchSlot::SwitchSlot() {
  set_size_request(40, 28);
  set_hexpand(false);
  set_valign(Gtk::ALIGN_CENTER);
  spinner_.set_size_request(14, 14);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  add(switch_, "switch");
  add(spinner_, "spinner");
  show_all();
  set_visible_child(switch_);
}

void SwitchSlot::configure(const std::string& name, bool value, bool busy,
                           std::function<void()> onChanged) {
  switch_.control().get_accessible()->set_name(name);
  switch_.configure(value, std::move(onChanged));
  // Asked before the spinner replaces the switch, because a hidden widget no longer holds the
  // focus, and only on the step from idle to busy.
  if (busy && !busy_ && switch_.control().is_focus()) {
    // The switch is about to hide: the keyboard focus stays on its row.
    for (Gtk::Widget* up = get_parent(); up != nullptr; up = up->get_parent()) {
      if (up->get_can_focus()) {
        up->grab_focus();
        break;
      }
    }
  }
  busy_ = busy;
  if (busy) {
    set_visible_child(spinner_);
    spinner_.start();
  } else {
    set_visible_child(switch_);
    spinner_.stop();
  }
}

}  // namespace detail

}  // namespace sorvane
