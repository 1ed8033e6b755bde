/*
 * Runs one layout function for both measuring and placing, so the height requested at a width
 * comes from the same rules as the arrangement. The order of children_ links each child to its
 * rectangle by index. Width requests come from the children alone; height requests and allocation
 * call the function, and allocation keeps the result and shifts the rectangles to the container's
 * position.
 */
#include "ui/placed_layout.h"

#include <algorithm>
#include <utility>

namespace sorvane {

PlacedLayout::PlacedLayout(Layout layout) : layout_(std::move(layout)) {
  set_has_window(false);
  set_redraw_on_allocate(false);
}

// The list is emptied before the first unparent, so code that asks for the children meanwhile
// finds none.
PlacedLayout::~PlacedLayout() {
  // Managed children go with their container; unmanaged ones are released.
  for (Gtk::Widget* child : std::exchange(children_, {})) child->unparent();
}

Gtk::SizeRequestMode PlacedLayout::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void PlacedLayout::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // Narrow layouts give every child the full width, so the widest minimum
  // is what the container needs.
  minimum = 0;
  natural = 0;
  for (const Gtk::Widget* child : children_) {
    if (!child->get_visible()) continue;
    int childMinimum = 0;
    int childNatural = 0;
    child->get_preferred_width(childMinimum, childNatural);
    // The widest child decides, not the sum: minimums of 120 and 200 give 200.
    minimum = std::max(minimum, childMinimum);
    natural = std::max(natural, childNatural);
  }
}

void PlacedLayout::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                        int& natural) const {
  // One width yields one height, so minimum and natural are equal.
  minimum = natural = layout_(width, children_).height;
}

void PlacedLayout::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int widthMinimum = 0;
  int widthNatural = 0;
  get_preferred_width_vfunc(widthMinimum, widthNatural);
  // With no width given, the height is worked out at the minimum width.
  get_preferred_height_for_width_vfunc(widthMinimum, minimum, natural);
}

void PlacedLayout::get_preferred_width_for_height_vfunc(int /*height*/, int& minimum,
                                                        int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void PlacedLayout::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  placed_ = layout_(allocation.get_width(), children_);
  for (std::size_t i = 0; i < children_.size(); ++i) {
    Gtk::Widget* child = children_[i];
    if (!child->get_visible()) continue;
    // Hidden children still use up their index; a child beyond the end of the rectangles gets an
    // empty one and is left out.
    Gdk::Rectangle rect = i < placed_.rects.size() ? placed_.rects[i] : Gdk::Rectangle(0, 0, 0, 0);
    // A child the layout leaves out is neither drawn nor reached.
    const bool placed = rect.get_width() > 0 && rect.get_height() > 0;
    child->set_child_visible(placed);
    if (!placed) continue;
    // Children must be measured before they are allocated.
    int minimum = 0;
    int natural = 0;
    child->get_preferred_width(minimum, natural);
    child->get_preferred_height_for_width(std::max(rect.get_width(), 1), minimum, natural);
    // The container has no window of its own, so its origin is added: at (20, 50), a rectangle at
    // (100, 10) lands at (120, 60).
    Gtk::Allocation place(allocation.get_x() + rect.get_x(), allocation.get_y() + rect.get_y(),
                          rect.get_width(), rect.get_height());
    child->size_allocate(place);
  }
}

void PlacedLayout::on_add(Gtk::Widget* child) {
  children_.push_back(child);
  child->set_parent(*this);
  queue_resize();
}

void PlacedLayout::on_remove(Gtk::Widget* child) {
  const auto found = std::find(children_.begin(), children_.end(), child);
  if (found == children_.end()) return;
  const bool visible = child->get_visible();
  // Dropped from the list first, so code that walks the children during unparent does not meet it.
  children_.erase(found);
  child->unparent();
  if (visible) queue_resize();
}

void PlacedLayout::forall_vfunc(gboolean /*includeInternals*/, GtkCallback callback,
                                gpointer data) {
  // The callback may remove the child it is given.
  for (Gtk::Widget* child : std::vector<Gtk::Widget*>(children_)) callback(child->gobj(), data);
}

GType PlacedLayout::child_type_vfunc() const { return Gtk::Widget::get_type(); }

}  // namespace sorvane
