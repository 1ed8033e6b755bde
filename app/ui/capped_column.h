// A vertical column at most `maxWidth` wide, and as wide as that when the
// space allows: the content column of a scrolling page.
#pragma once

#include <gtkmm/box.h>

#include <algorithm>

namespace sorvane {

class CappedColumn : public Gtk::Box {
 public:
  explicit CappedColumn(int maxWidth) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), maxWidth_(maxWidth) {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    natural = std::max(minimum, maxWidth_);
  }

 private:
  int maxWidth_;
};

}  // namespace sorvane
