// The line under a list that a screen shows only in part: a grid, tiles or a
// card of rows is laid out in full, so a screen shows at most a generous
// number of items of a list of outside length and says how many it left out.
#pragma once

#include <gtkmm/label.h>

#include <cstddef>

namespace sorvane {

class AppLocalizations;

// "1234 more not shown" in a muted line, Gtk::manage'd.
Gtk::Label* leftOutNote(const AppLocalizations& localizations, std::size_t leftOut);

}  // namespace sorvane
