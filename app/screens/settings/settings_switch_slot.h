#pragma once

#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <functional>
#include <string>

#include "screens/settings/settings_notif_switch.h"

namespace sorvane {

namespace detail {

// The switch of a row, or a small spinner in its place while busy.
class SwitchSlot : public Gtk::Stack {
 public:
  SwitchSlot();

  void configure(const std::string& name, bool value, bool busy, std::function<void()> onChanged);
  [[nodiscard]] bool busy() const { return busy_; }
  NotifSwitch& notifSwitch() { return switch_; }

 private:
  NotifSwitch switch_;
  Gtk::Spinner spinner_;
  bool busy_ = false;
};

}  // namespace detail

}  // namespace sorvane
