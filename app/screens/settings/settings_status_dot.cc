/*
 * Draws a round dot filled with the colour it was last given; setting a different colour schedules
 * the redraw that shows it.
 */
#include "screens/settings/settings_status_dot.h"

#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace detail {

StatusDot::StatusDot() {
  set_size_request(8, 8);
  set_valign(Gtk::ALIGN_CENTER);
}

void StatusDot::setColor(const std::string& color) {
  if (color == color_) return;
  color_ = color;
  queue_draw();
}

bool StatusDot::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Gdk::RGBA cannot parse an empty text, so nothing is painted until a colour has been given.
  if (color_.empty()) return true;
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  Gdk::Cairo::set_source_rgba(cr, Gdk::RGBA(color_));
  cr->arc(width / 2, height / 2, std::min(width, height) / 2, 0, 2 * M_PI);
  cr->fill();
  return true;
}

}  // namespace detail

}  // namespace sorvane
