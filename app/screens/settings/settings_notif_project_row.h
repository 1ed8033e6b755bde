#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

#include "screens/settings/settings_action_row.h"
#include "screens/settings/settings_switch_slot.h"
#include "screens/settings/settings_turning_chevron.h"

namespace sorvane {

namespace detail {

// A project's row of the notification preferences: its name, its switch,
// and the chevron that opens its streams.
class NotifProjectRow : public ActionRow {
 public:
  struct Config {
    std::string name;
    bool enabled = true;
    bool busy = false;
    bool expanded = false;
    std::function<void()> onToggle;
    // None when the project has no streams to show.
    std::function<void()> onExpand;
  };

  NotifProjectRow();

  void configure(Config config);
  Gtk::Label& nameLabel() { return name_; }
  SwitchSlot& slot() { return slot_; }
  TurningChevron& chevron() { return chevron_; }

 private:
  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label name_;
  SwitchSlot slot_;
  TurningChevron chevron_;
  bool configured_ = false;
};

}  // namespace detail

}  // namespace sorvane
