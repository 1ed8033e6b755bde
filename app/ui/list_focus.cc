/*
 * Decides which widget gets the keyboard focus on Tab, on arrow keys and after a list is rebuilt.
 * FocusReturn listens to the window's focus changes and remembers whether the area had the focus
 * last; RovingFocus asks it in setRows() before putting the focus on a new row. Key presses,
 * clicks and focus-in events on rows all end in makeCurrent(), which keeps the current index, its
 * key and the rows' can-focus flags in step.
 */
#include "ui/list_focus.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

namespace sorvane {

bool focusInOrder(Gtk::Container& container, std::vector<Gtk::Widget*> order,
                  Gtk::DirectionType direction) {
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) return false;
  if (direction == Gtk::DIR_TAB_BACKWARD) std::reverse(order.begin(), order.end());
  // The search starts at the child holding the focus, which is offered the move first so that the
  // focus can step through its own widgets. If that child is not in `order`, nothing is offered
  // and the result is false.
  Gtk::Widget* current = container.get_focus_child();
  bool moved = false;
  bool past = current == nullptr;
  for (Gtk::Widget* child : order) {
    if (child == nullptr) continue;
    if (!past) {
      if (child != current) continue;
      past = true;
    } else if (!child->get_is_drawable()) {
      continue;
    }
    if (child->child_focus(direction)) {
      moved = true;
      break;
    }
  }
  // The container's own ordering must not run after this one.
  g_signal_stop_emission_by_name(container.gobj(), "focus");
  // False with the emission stopped tells the toolkit that the focus leaves the container.
  return moved;
}

// ---- FocusReturn

FocusReturn::FocusReturn(Gtk::Widget& area) : area_(area) {
  hierarchy_ = area_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { follow(); });
  follow();
}

FocusReturn::~FocusReturn() {
  hierarchy_.disconnect();
  setFocus_.disconnect();
}

void FocusReturn::follow() {
  auto* window = dynamic_cast<Gtk::Window*>(area_.get_toplevel());
  if (window != nullptr && !window->get_is_toplevel()) window = nullptr;
  if (window == window_) return;
  setFocus_.disconnect();
  window_ = window;
  // What was remembered about the previous window is dropped; the new window's present focus
  // decides.
  wasInside_ = window_ != nullptr && inside(window_->get_focus());
  if (window_ != nullptr) {
    setFocus_ =
        window_->signal_set_focus().connect([this](Gtk::Widget* focus) { focusChanged(focus); });
  }
}

bool FocusReturn::inside(Gtk::Widget* widget) const {
  return widget != nullptr && (widget == &area_ || widget->is_ancestor(area_));
}

bool FocusReturn::unclaimed(Gtk::Widget* widget) const {
  return widget == nullptr || area_.is_ancestor(*widget);
}

// An unclaimed focus changes nothing here, which is how a lost focus stays owed to the area.
void FocusReturn::focusChanged(Gtk::Widget* focus) {
  if (inside(focus)) {
    wasInside_ = true;
  } else if (!unclaimed(focus)) {
    wasInside_ = false;
  }
}

bool FocusReturn::owed() const {
  if (window_ == nullptr) return false;
  Gtk::Widget* focus = window_->get_focus();
  return inside(focus) || (wasInside_ && unclaimed(focus));
}

// ---- RovingFocus

RovingFocus::RovingFocus(Gtk::Widget& area) : area_(area), focusReturn_(area) {
  area_.add_events(Gdk::KEY_PRESS_MASK);
  keys_ = area_.signal_key_press_event().connect(
      [this](GdkEventKey* event) { return onKey(event); }, false);
}

RovingFocus::~RovingFocus() {
  keys_.disconnect();
  for (auto& connection : rowConnections_) connection.disconnect();
}

void RovingFocus::setRows(std::vector<Row> rows) {
  const bool takeFocus = focusReturn_.owed();
  // The old handlers hold indexes into the old rows, so they go before the rows are replaced.
  for (auto& connection : rowConnections_) connection.disconnect();
  rowConnections_.clear();
  rows_ = std::move(rows);
  current_.reset();
  // With "b" current, new rows c, b give index 1, and rows c, d fall back to 0. Among equal keys
  // the last one wins.
  for (std::size_t i = 0; i < rows_.size() && currentKey_; ++i) {
    if (rows_[i].key == *currentKey_) current_ = i;
  }
  if (!current_ && !rows_.empty()) current_ = 0;
  currentKey_ = current_ ? std::optional(rows_[*current_].key) : std::nullopt;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Gtk::Widget& row = *rows_[i].widget;
    row.set_can_focus(current_ == i);
    // A row focused some other way (a click) becomes the current one.
    rowConnections_.push_back(row.signal_focus_in_event().connect(
        [this, i](GdkEventFocus*) {
          makeCurrent(i);
          return false;
        },
        false));
    // A press makes the row current first, so that it can take the focus.
    rowConnections_.push_back(row.signal_button_press_event().connect(
        [this, i](GdkEventButton*) {
          makeCurrent(i);
          return false;
        },
        false));
  }
  // Comes after the flags are set, since a row takes the focus only while it can focus.
  if (takeFocus && current_) rows_[*current_].widget->grab_focus();
}

void RovingFocus::setCurrent(const std::string& key) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].key == key) makeCurrent(i);
  }
}

Gtk::Widget* RovingFocus::currentRow() const {
  return current_ ? rows_[*current_].widget : nullptr;
}

// Moves the can-focus flag from the old row to the new one, so one row at most is a Tab stop.
void RovingFocus::makeCurrent(std::size_t index) {
  if (index >= rows_.size() || current_ == index) return;
  if (current_) rows_[*current_].widget->set_can_focus(false);
  current_ = index;
  currentKey_ = rows_[index].key;
  rows_[index].widget->set_can_focus(true);
}

// Climbs from the focused widget towards the area, so a focus on something within a row counts as
// that row.
std::optional<std::size_t> RovingFocus::focusedRow() const {
  auto* window = dynamic_cast<Gtk::Window*>(area_.get_toplevel());
  if (window == nullptr) return std::nullopt;
  for (const Gtk::Widget* widget = window->get_focus(); widget != nullptr && widget != &area_;
       widget = widget->get_parent()) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].widget == widget) return i;
    }
  }
  return std::nullopt;
}

bool RovingFocus::onKey(GdkEventKey* event) {
  // Lock keys such as Caps Lock are outside this mask and do not block the arrows.
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != 0) return false;
  const std::optional<std::size_t> at = focusedRow();
  if (!at) return false;
  std::size_t to = *at;
  switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      if (to > 0) --to;
      break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      // At the last of three rows `to` stays 2, and the key still counts as handled.
      if (to + 1 < rows_.size()) ++to;
      break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      to = 0;
      break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      // Cannot wrap below zero: focusedRow() found a row, so the list is not empty.
      to = rows_.size() - 1;
      break;
    default:
      return false;
  }
  // The target cannot take the focus until it is current, so this precedes grab_focus().
  makeCurrent(to);
  rows_[to].widget->grab_focus();
  return true;
}

}  // namespace sorvane
