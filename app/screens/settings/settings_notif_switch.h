#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/switch.h>

#include <functional>

namespace sorvane {

namespace detail {

// The platform's on/off switch, smaller and in the brand colours. Clicks and
// Space/Enter only report the wish through `onChanged`; the switch shows
// `value` until its owner gives it another one. With no `onChanged` it does
// not react at all.
class NotifSwitch : public Gtk::EventBox {
 public:
  NotifSwitch();

  void configure(bool value, std::function<void()> onChanged);
  [[nodiscard]] bool value() const { return value_; }
  [[nodiscard]] bool reacts() const { return static_cast<bool>(onChanged_); }
  Gtk::Switch& control() { return control_; }

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  bool onKeyPress(GdkEventKey* event);
  // Someone set the switch from outside (assistive technology): put it back
  // and pass the wish on like a click.
  void onActiveChanged();
  void request();

  Gtk::Switch control_;
  std::function<void()> onChanged_;
  bool value_ = false;
  bool syncing_ = false;
  bool pressed_ = false;
};

}  // namespace detail

}  // namespace sorvane
