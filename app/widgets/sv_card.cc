/*
 * Wraps one child, setting the padding as margins on the child itself, so any margins it had are
 * replaced.
 */
#include "widgets/sv_card.h"

namespace sorvane {

SvCard::SvCard(Gtk::Widget& child, int padding) {
  get_style_context()->add_class("sv-card");
  set_hexpand(true);
  child.set_margin_start(padding);
  child.set_margin_end(padding);
  child.set_margin_top(padding);
  child.set_margin_bottom(padding);
  pack_start(child, true, true);
  show_all();
}

}  // namespace sorvane
