// The white, rounded, bordered box that groups a screen's content.
#pragma once

#include <gtkmm/box.h>

namespace sorvane {

class SvCard : public Gtk::Box {
 public:
  // `child` is owned by the card; `padding` is the space around it.
  SvCard(Gtk::Widget& child, int padding);
};

}  // namespace sorvane
