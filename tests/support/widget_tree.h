// Finding widgets inside a built view, as a test drives it.
#pragma once

#include <glib.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace sorvane::testing {

// The first widget of type T, in the order they are laid out, that `match`
// accepts.
template <typename T = Gtk::Widget>
T* findWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match) {
  if (match(root)) {
    if (auto* found = dynamic_cast<T*>(&root)) return found;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (T* found = findWidget<T>(*child, match)) return found;
    }
  }
  return nullptr;
}

// The first widget of type T with the widget name `name`.
template <typename T = Gtk::Widget>
T* findNamed(Gtk::Widget& root, const std::string& name) {
  return findWidget<T>(root, [&](Gtk::Widget& widget) { return widget.get_name() == name; });
}

// How many widgets `root` holds, itself included: what a view of a long list
// built, whatever kind of widgets it used.
inline std::size_t countWidgets(Gtk::Widget& root) {
  std::size_t count = 1;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) count += countWidgets(*child);
  }
  return count;
}

// The drawn widgets under `root` that reach past `width` pixels from the
// left edge of their window, each as its type and name: text that pushed its
// column wider than the window.
inline std::vector<std::string> widgetsPastWidth(Gtk::Widget& root, int width) {
  std::vector<std::string> past;
  Gtk::Widget* top = root.get_toplevel();
  std::vector<Gtk::Widget*> pending{&root};
  while (!pending.empty()) {
    Gtk::Widget* widget = pending.back();
    pending.pop_back();
    if (!widget->get_mapped()) continue;
    int x = 0;
    int y = 0;
    if (widget->translate_coordinates(*top, 0, 0, x, y) &&
        x + widget->get_allocated_width() > width) {
      past.push_back(std::string(typeid(*widget).name()) + " " + widget->get_name());
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
      for (Gtk::Widget* child : container->get_children()) pending.push_back(child);
    }
  }
  return past;
}

// The longest run of characters without white space or a zero-width space
// in the wrapping labels under `root`: the time Pango takes to wrap a label
// grows with the square of its longest such run.
inline std::size_t longestUnbrokenRun(Gtk::Widget& root) {
  std::size_t longest = 0;
  std::vector<Gtk::Widget*> pending{&root};
  while (!pending.empty()) {
    Gtk::Widget* widget = pending.back();
    pending.pop_back();
    if (auto* label = dynamic_cast<Gtk::Label*>(widget);
        label != nullptr && label->get_line_wrap()) {
      std::size_t run = 0;
      for (const gunichar c : label->get_text()) {
        run = g_unichar_isspace(c) || c == 0x200B ? 0 : run + 1;
        longest = std::max(longest, run);
      }
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
      for (Gtk::Widget* child : container->get_children()) pending.push_back(child);
    }
  }
  return longest;
}

}  // namespace sorvane::testing
