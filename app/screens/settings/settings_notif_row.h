#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

#include "screens/settings/settings_action_row.h"
#include "screens/settings/settings_switch_slot.h"

namespace sorvane {

namespace detail {

// A stream's row under its project: its name and its switch.
class NotifRow : public ActionRow {
 public:
  struct Config {
    std::string label;
    bool enabled = true;
    bool busy = false;
    // The project is opted out: the row is dimmed and does nothing.
    bool disabled = false;
    std::function<void()> onToggle;
  };

  NotifRow();

  void configure(Config config);
  Gtk::Label& label() { return label_; }
  SwitchSlot& slot() { return slot_; }

 private:
  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label label_;
  SwitchSlot slot_;
};

}  // namespace detail

}  // namespace sorvane
