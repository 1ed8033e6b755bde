#pragma once

#include <gtkmm/drawingarea.h>

#include <string>

namespace sorvane {

namespace detail {

// The coloured dot of the connection line.
class StatusDot : public Gtk::DrawingArea {
 public:
  StatusDot();

  void setColor(const std::string& color);
  [[nodiscard]] const std::string& color() const { return color_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string color_;
};

}  // namespace detail

}  // namespace sorvane
