// The frame of a modal alert shown through the navigator: a title, the
// content beneath it and a row of actions at the bottom right, on a white
// card. Keyboard focus starts on the last action (the main one) unless the
// caller picks another: a delete confirmation starts on Cancel, so that Enter
// never deletes.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

namespace sorvane {

class AlertDialog : public Gtk::Box {
 public:
  explicit AlertDialog(const std::string& title);

  // Where the caller puts its content.
  Gtk::Box& content() { return content_; }
  // Appends an action at the end of the row; the dialog does not own it.
  void addAction(Gtk::Button& button);
  // The action the keyboard starts on, in place of the last one added.
  void setInitialAction(Gtk::Button& button) { initial_ = &button; }

  Gtk::Label& titleLabel() { return title_; }

 protected:
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  Gtk::Label title_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button* last_ = nullptr;
  Gtk::Button* initial_ = nullptr;
  // Only the first entry starts on the initial action; Tab wrapping round
  // the dialog later goes through its controls in order.
  bool entered_ = false;
};

}  // namespace sorvane
