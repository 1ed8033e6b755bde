// The frame of a modal alert shown through the navigator: a title, the
// content beneath it and a row of actions at the bottom right, on a white
// card. Keyboard focus starts on the last action (the main one), not on the
// first selectable text, which would select all of it.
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

  Gtk::Label& titleLabel() { return title_; }

 protected:
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  Gtk::Label title_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button* main_ = nullptr;
};

}  // namespace sorvane
