#include "ui/scroll_bar_width.h"

#include <gtkmm/scrollbar.h>

namespace sorvane {

int classicScrollBarWidth(const Gtk::ScrolledWindow& page) {
  if (page.get_overlay_scrolling()) return 0;
  const Gtk::Scrollbar* bar = page.get_vscrollbar();
  if (bar == nullptr || !bar->get_visible()) return 0;
  // The scrolled window narrows its viewport by the bar's minimum width.
  int minimum = 0;
  int natural = 0;
  bar->get_preferred_width(minimum, natural);
  return minimum;
}

}  // namespace sorvane
