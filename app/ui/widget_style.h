// Small touches the screens give their widgets.
#pragma once

#include <gtkmm/label.h>
#include <gtkmm/widget.h>

namespace sorvane {

// Adds a style class from the screen's style sheet.
inline void styled(Gtk::Widget& widget, const char* styleClass) {
  widget.get_style_context()->add_class(styleClass);
}

// Catalogue texts wrap, up to three lines before an ellipsis, so a long
// translation cannot stretch its view.
inline void wrapInLines(Gtk::Label& label) {
  label.set_line_wrap(true);
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label.set_lines(3);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
}

}  // namespace sorvane
