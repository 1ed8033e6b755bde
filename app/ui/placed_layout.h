// A container that places its children at rectangles computed from its own
// width: the dashboard's grid and stacked layout, the metric columns. The
// placement follows the width it is given on every allocation, so a window
// resized across a breakpoint re-arranges the same child widgets (web views
// included) instead of building new ones.
#pragma once

#include <gdkmm/rectangle.h>
#include <gtkmm/container.h>

#include <functional>
#include <vector>

namespace sorvane {

class PlacedLayout : public Gtk::Container {
 public:
  struct Placement {
    // One per child, in the order they were added, relative to the
    // container's origin.
    std::vector<Gdk::Rectangle> rects;
    int height = 0;
  };
  // Where the children go at a width. It may ask the children for their
  // preferred heights.
  using Layout = std::function<Placement(int width, const std::vector<Gtk::Widget*>& children)>;

  explicit PlacedLayout(Layout layout);
  ~PlacedLayout() override;
  PlacedLayout(const PlacedLayout&) = delete;
  PlacedLayout& operator=(const PlacedLayout&) = delete;

  // The children in the order they were added.
  [[nodiscard]] const std::vector<Gtk::Widget*>& children() const { return children_; }
  // Where the children were placed at the last allocation.
  [[nodiscard]] const Placement& placed() const { return placed_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  GType child_type_vfunc() const override;

 private:
  Layout layout_;
  std::vector<Gtk::Widget*> children_;
  Placement placed_;
};

}  // namespace sorvane
