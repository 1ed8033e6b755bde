// Finding widgets inside a built view, as a test drives it.
#pragma once

#include <gtkmm/container.h>

#include <cstddef>
#include <functional>
#include <string>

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

}  // namespace sorvane::testing
