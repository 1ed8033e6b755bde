/*
 * Builds the two kinds of entry in the streams column from the same style classes, so that a
 * button and a recycled row look alike. StreamItem takes its content from the options once, and
 * setSelected() changes its marking later. StreamRow starts blank and gets its texts and marking
 * from bind() whenever it is given a stream.
 */
#include "screens/events/stream_item.h"

#include "platform.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/style_sheet.h"

namespace sorvane {

StreamItem::StreamItem(Options options) {
  useStyleSheet("stream_item");
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("sv-stream-item");
  if (options.compact) get_style_context()->add_class("sv-compact");
  if (options.iconAsset) {
    icon_ = std::make_unique<TintedIcon>(platform().asset(*options.iconAsset), 14, palette::kText);
    icon_->set_valign(Gtk::ALIGN_CENTER);
    row_.pack_start(*icon_, false, false);
  }
  label_.set_text(options.label);
  label_.set_xalign(0);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.get_style_context()->add_class("sv-stream-item-label");
  row_.pack_start(label_, true, true);
  if (options.count) {
    count_.set_text(*options.count);
    count_.get_style_context()->add_class("sv-stream-item-count");
    row_.pack_start(count_, false, false);
  }
  add(row_);
  // The button holds separate labels, so its accessible name joins them: "#web" with the count
  // "12" becomes "#web, 12".
  get_accessible()->set_name(options.count ? options.label + ", " + *options.count : options.label);
  if (options.onTap) signal_clicked().connect(options.onTap);
  // Comes after the icon is made, because the selection also decides the icon's colour.
  setSelected(options.selected);
  show_all();
}

namespace {

// Can be called again with the same value: adding a class that is present or removing one that is
// absent changes nothing.
void markSelected(Gtk::Widget& row, bool selected) {
  if (selected) {
    row.get_style_context()->add_class("sv-selected");
  } else {
    row.get_style_context()->remove_class("sv-selected");
  }
}

}  // namespace

void StreamItem::setSelected(bool selected) {
  selected_ = selected;
  markSelected(*this, selected);
  if (icon_) icon_->setColor(selected ? palette::kBrand : palette::kText);
}

StreamRow::StreamRow() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  useStyleSheet("stream_item");
  set_name("stream-row");
  get_style_context()->add_class("sv-stream-item");
  get_style_context()->add_class("sv-compact");
  label_.set_xalign(0);
  label_.set_single_line_mode(true);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.get_style_context()->add_class("sv-stream-item-label");
  pack_start(label_, true, true);
  count_.set_single_line_mode(true);
  count_.get_style_context()->add_class("sv-stream-item-count");
  pack_start(count_, false, false);
  show_all();
}

void StreamRow::bind(const std::string& label, const std::string& count, bool selected) {
  setOneLine(label_, label);
  count_.set_text(count);
  selected_ = selected;
  markSelected(*this, selected);
}

// Lays out a sample row that is never put in a window. Its texts don't matter, since both labels
// are kept to a single line, so one result serves every stream and the list can ask for it per row
// at no cost.
int StreamRow::height() {
  // Measured once, with the theme's fonts.
  static const int measured = [] {
    StreamRow row;
    row.bind("#stream", "1", false);
    int minimum = 0;
    int natural = 0;
    row.get_preferred_height_for_width(240, minimum, natural);
    return natural;
  }();
  return measured;
}

}  // namespace sorvane
