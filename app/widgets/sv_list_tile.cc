/*
 * Assembles a list row once, from its options, in the constructor. The leading view, the texts and
 * the trailing view or chevron sit in one horizontal line inside a flat button, and the button and
 * the optional divider are stacked in the outer box. Later changes go through the accessors for
 * the button, title and chevron.
 */
#include "widgets/sv_list_tile.h"

#include <gtkmm/separator.h>

#include "platform.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/style_sheet.h"
#include "ui/tinted_icon.h"

namespace sorvane {

SvListTile::SvListTile(Options options) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  useStyleSheet("list_tile", StyleLayer::theme);
  get_style_context()->add_class("sv-list-tile");
  row_.set_relief(Gtk::RELIEF_NONE);
  row_.get_style_context()->add_class("sv-list-tile-row");
  auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  line->set_margin_start(16);
  line->set_margin_end(16);
  line->set_margin_top(12);
  line->set_margin_bottom(12);
  if (options.leading != nullptr) line->pack_start(*Gtk::manage(options.leading), false, false);

  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  texts->set_valign(Gtk::ALIGN_CENTER);
  setBoundedText(title_, options.title, 1);
  title_.set_line_wrap(false);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_xalign(0);
  // An ellipsized label may shrink to about this width, so a long title is cut instead of forcing
  // the list wider.
  title_.set_width_chars(1);
  auto title = title_.get_style_context();
  title->add_class("sv-list-tile-title");
  if (options.titleBold) title->add_class("sv-bold");
  if (options.monospaceTitle) title->add_class("sv-monospace");
  texts->pack_start(title_, false, false);
  if (options.subtitle) {
    auto* subtitle = Gtk::manage(new Gtk::Label());
    setBoundedText(*subtitle, *options.subtitle, 1);
    subtitle->set_line_wrap(false);
    subtitle->set_ellipsize(Pango::ELLIPSIZE_END);
    subtitle->set_xalign(0);
    subtitle->set_width_chars(1);
    subtitle->get_style_context()->add_class("sv-list-tile-subtitle");
    texts->pack_start(*subtitle, false, false);
  }
  // The texts take the spare width, which keeps the trailing view at the far end.
  line->pack_start(*texts, true, true);

  if (options.trailing != nullptr) {
    line->pack_start(*Gtk::manage(options.trailing), false, false);
  } else {
    chevron_ = Gtk::manage(new TintedIcon(platform().asset("assets/icons/chevron-right.svg"), 18,
                                          palette::kMutedGrey));
    line->pack_start(*chevron_, false, false);
  }
  row_.add(*line);
  // What assistive technology reads for the row.
  row_.get_accessible()->set_name(options.subtitle ? options.title + ", " + *options.subtitle
                                                   : options.title);
  // Calling an empty std::function throws, so a row without an action gets no handler.
  if (options.onTap) row_.signal_clicked().connect(options.onTap);
  pack_start(row_, false, false);

  // Packed beside the button, not in it, so the divider is not part of the click target. Its start
  // margin matches the line's 16, which aligns it with the content.
  if (options.showDivider) {
    auto* divider = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL));
    divider->set_margin_start(16);
    pack_start(*divider, false, false);
  }
  show_all();
}

}  // namespace sorvane
