// How the organization and project switcher and its dialogs show a name
// from the service.
#pragma once

#include <gtkmm/label.h>

#include <string>

#include "ui/bounded_label.h"

namespace sorvane::detail {

// In place of a missing name; an empty name is still a name.
inline constexpr char kNoName[] = "—";

// Names come from the service: one line, cut with an ellipsis.
inline void setOneLineName(Gtk::Label& label, const std::string& text) {
  setBoundedText(label, text, 1);
  label.set_xalign(0);
}

}  // namespace sorvane::detail
