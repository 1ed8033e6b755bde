#pragma once

#include <gtkmm/eventbox.h>

#include <functional>
#include <utility>

namespace sorvane {

namespace detail {

// A row that takes the keyboard focus, shows a focus ring, and acts on a click
// outside its controls and on Enter or Space.
class ActionRow : public Gtk::EventBox {
 public:
  ActionRow();

  // Does what a click on the row does.
  void activateRow();

 protected:
  // Nothing happens when `action` is empty.
  void setAction(std::function<void()> action) { action_ = std::move(action); }

  bool on_focus(Gtk::DirectionType direction) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::function<void()> action_;
  bool pressed_ = false;
};

}  // namespace detail

}  // namespace sorvane
