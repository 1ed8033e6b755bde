// Keyboard focus for lists and the screens that hold them.
//
// A list is one stop in the Tab order: Tab lands on its current row, the
// arrow keys move through the rows, and Tab again leaves the list. When a
// reload hides or rebuilds the rows while one of them has the focus, the
// window's focus is lost for a moment; the list takes it back, on the same
// record, once the records are there again, unless the user has put the
// focus somewhere else meanwhile.
#pragma once

#include <gtkmm/container.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sorvane {

// For a screen that holds the keyboard focus itself while nothing inside it
// has it (so that its keys, Escape above all, reach it): it is no stop of its
// own in the Tab order. Tab moves into its children as though the screen took
// no focus, and past it when none of them takes it. Call from the screen's
// on_focus with its base class's handler:
//
//   bool on_focus(Gtk::DirectionType d) override {
//     return focusChildrenOnly(*this, [&] { return Gtk::Box::on_focus(d); });
//   }
template <typename ContainerFocus>
bool focusChildrenOnly(Gtk::Widget& screen, ContainerFocus&& containerFocus) {
  if (!screen.get_can_focus()) return containerFocus();
  // A container that takes focus takes it itself and never looks inside.
  screen.set_can_focus(false);
  const bool moved = containerFocus();
  screen.set_can_focus(true);
  return moved;
}

// Tab and Shift+Tab through `order`, children of `container`, first to last
// for Tab, whatever order the container would choose (an overlay orders its
// children by where their windows lie). Hidden and null entries are passed
// over. Call from a handler of the container's "focus" signal connected
// before its own; other directions are left to the container (false).
bool focusInOrder(Gtk::Container& container, std::vector<Gtk::Widget*> order,
                  Gtk::DirectionType direction);

// Whether the keyboard focus belongs in `area`: it is inside it now, or it
// was last inside it and was lost since without going anywhere else (it is
// nowhere, or on a widget around `area` that holds the focus for its keys).
class FocusReturn {
 public:
  explicit FocusReturn(Gtk::Widget& area);
  ~FocusReturn();
  FocusReturn(const FocusReturn&) = delete;
  FocusReturn& operator=(const FocusReturn&) = delete;

  [[nodiscard]] bool owed() const;

 private:
  void follow();
  void focusChanged(Gtk::Widget* focus);
  [[nodiscard]] bool inside(Gtk::Widget* widget) const;
  // No widget, or one that holds `area`.
  [[nodiscard]] bool unclaimed(Gtk::Widget* widget) const;

  Gtk::Widget& area_;
  Gtk::Window* window_ = nullptr;
  bool wasInside_ = false;
  sigc::connection hierarchy_;
  sigc::connection setFocus_;
};

// A list of ordinary widgets (buttons, pressable rows) as one Tab stop: only
// the current row takes the focus from Tab; Up, Down, Home and End move the
// focus and the current row through the others. The rows are the caller's
// and may be rebuilt at will: setRows() hands over the new ones with the
// record each shows, and the current row follows its record.
class RovingFocus {
 public:
  struct Row {
    Gtk::Widget* widget;
    // What the row shows, to find it again among rebuilt rows.
    std::string key;
  };

  // `area` holds the rows; their keys pass through it.
  explicit RovingFocus(Gtk::Widget& area);
  ~RovingFocus();
  RovingFocus(const RovingFocus&) = delete;
  RovingFocus& operator=(const RovingFocus&) = delete;

  // The rows now shown, in order. The row of the record that was current
  // stays current, else the first; it takes the focus back when the focus
  // belongs in the list (see FocusReturn).
  void setRows(std::vector<Row> rows);
  // Makes the row of `key` current, when there is one, without moving the
  // focus.
  void setCurrent(const std::string& key);
  [[nodiscard]] Gtk::Widget* currentRow() const;

 private:
  void makeCurrent(std::size_t index);
  [[nodiscard]] std::optional<std::size_t> focusedRow() const;
  bool onKey(GdkEventKey* event);

  Gtk::Widget& area_;
  FocusReturn focusReturn_;
  std::vector<Row> rows_;
  std::optional<std::size_t> current_;
  std::optional<std::string> currentKey_;
  std::vector<sigc::connection> rowConnections_;
  sigc::connection keys_;
};

}  // namespace sorvane
