// Focus rings for the keyboard only. The toolkit shows the rings of a window
// from its first key press on and never hides them again, so after any
// typing every click draws a ring around what was clicked. This hides them
// again at each press of a pointer button or touch in the window, before the
// pressed widget takes the focus; the next key press (Tab, an arrow, …) shows
// them again, for as long as the keyboard is used.
#pragma once

#include <gtkmm/gesturemultipress.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

namespace sorvane {

class KeyboardFocusRings {
 public:
  // Follows the window that holds `content`, whichever that is.
  explicit KeyboardFocusRings(Gtk::Widget& content);
  ~KeyboardFocusRings();
  KeyboardFocusRings(const KeyboardFocusRings&) = delete;
  KeyboardFocusRings& operator=(const KeyboardFocusRings&) = delete;

 private:
  void follow();
  void watch(Gtk::Window* window);

  Gtk::Widget& content_;
  Gtk::Window* window_ = nullptr;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  sigc::connection hierarchy_;
};

}  // namespace sorvane
