// One option of a selector dialog: a name filling the row, and a check when
// it is the selected one. A click anywhere on the row runs its action.
#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <string>

namespace sorvane::detail {

class SelectorOptionTile : public Gtk::Button {
 public:
  SelectorOptionTile(const std::string& name, bool selected, const std::function<void()>& onTap);
};

}  // namespace sorvane::detail
