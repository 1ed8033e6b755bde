// An underlined text in a workspace dialog that runs an action when clicked.
#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace sorvane::detail {

class ModalTextLink : public Gtk::Button {
 public:
  ModalTextLink(const std::string& label, const std::function<void()>& onTap);
};

}  // namespace sorvane::detail
