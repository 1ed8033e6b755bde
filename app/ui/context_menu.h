// The menu of actions on one thing, opened by a secondary click, the Menu key
// or Shift+F10: at the pointer for a click, below the thing itself for the
// keyboard, which then starts on the first item.
//
//   ContextMenu menu;
//   menu.popup(row, trigger, {{"Open", [=] { open(event); }, "menu-open"},
//                             {"Copy event ID", [=] { copy(event.id()); }, "menu-copy"}});
//
// The items hold what they act on, not where it was shown: the thing's
// widget may show something else by the time an item is chosen.
#pragma once

#include <gdk/gdk.h>
#include <gtkmm/menu.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane {

class ContextMenu {
 public:
  struct Item {
    std::string label;
    std::function<void()> activate;
    // The item's widget name, which tests find it by.
    std::string name;
  };

  ContextMenu() = default;
  ~ContextMenu();
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;

  // Replaces any menu still open. `trigger` is the button press that asked
  // for it, or null when the keyboard did.
  void popup(Gtk::Widget& anchor, const GdkEvent* trigger, const std::vector<Item>& items);
  void close();

  // The last menu popped up, until the next one or close().
  [[nodiscard]] Gtk::Menu* menu() const { return menu_.get(); }

 private:
  std::unique_ptr<Gtk::Menu> menu_;
};

}  // namespace sorvane
