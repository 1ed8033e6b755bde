/*
 * Stacks the title, content and actions, and steers the first keyboard entry: addAction()
 * remembers the newest button, and on_focus() sends focus to it unless an initial action was set.
 */
#include "ui/alert_dialog.h"

#include "ui/bounded_label.h"

namespace sorvane {

AlertDialog::AlertDialog(const std::string& title) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
  get_style_context()->add_class("sv-surface");
  set_border_width(24);
  // Titles may carry outside text (a release's version): bounded, they wrap
  // within the width the content sets.
  setBoundedText(title_, title, 4);
  title_.set_xalign(0);
  title_.get_style_context()->add_class("title-large");
  pack_start(title_, false, false);
  pack_start(content_, true, true);
  actions_.set_halign(Gtk::ALIGN_END);
  pack_start(actions_, false, false);
  get_accessible()->set_name(title);
}

void AlertDialog::addAction(Gtk::Button& button) {
  actions_.pack_start(button, false, false);
  last_ = &button;
}

bool AlertDialog::on_focus(Gtk::DirectionType direction) {
  Gtk::Button* start = initial_ != nullptr ? initial_ : last_;
  // Steps in only for the first forward Tab that arrives while no child has the focus; other moves
  // keep the box's own order.
  if (!entered_ && get_focus_child() == nullptr && start != nullptr &&
      direction == Gtk::DIR_TAB_FORWARD) {
    entered_ = true;
    start->grab_focus();
    return true;
  }
  return Gtk::Box::on_focus(direction);
}

}  // namespace sorvane
