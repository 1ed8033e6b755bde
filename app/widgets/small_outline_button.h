// A small outlined button beside a line of a workspace dialog.
#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace sorvane::detail {

class SmallOutlineButton : public Gtk::Button {
 public:
  SmallOutlineButton(const std::string& label, const std::function<void()>& onTap);
};

}  // namespace sorvane::detail
