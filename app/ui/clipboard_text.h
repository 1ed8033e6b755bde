// Puts a text on the desktop's clipboard without waiting for anyone.
//
// The text is marked for keeping, so a clipboard manager takes a copy when
// the application shuts down (GtkApplication asks it then) and the text can
// still be pasted after the client has quit. Nothing is handed over at the
// time of the copy: asking the manager means running a main loop inside the
// caller until it answers, up to ten seconds, and a second copy made in that
// loop would leave the first one waiting for good.
#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace sorvane {

// Makes `text` the CLIPBOARD selection of `source`'s display, as plain text.
// Returns at once, whatever the clipboard manager does.
void copyText(Gtk::Widget& source, const std::string& text);

}  // namespace sorvane
