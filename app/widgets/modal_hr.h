// The rule between the sections of a workspace dialog: a 1-pixel line with
// room below it.
#pragma once

#include <gtkmm/separator.h>

namespace sorvane::detail {

class ModalHr : public Gtk::Separator {
 public:
  ModalHr();
};

}  // namespace sorvane::detail
