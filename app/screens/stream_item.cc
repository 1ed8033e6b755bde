/*
 * Builds one clickable stream entry: an optional icon, a label that takes the free width, and an
 * optional count, packed into a flat button. The constructor reads its options once; afterwards
 * the owner changes the look through setSelected(), which a click does not call by itself.
 */
#include "screens/stream_item.h"

#include "platform.h"
#include "theme/theme.h"

namespace sorvane {

namespace {

constexpr char kStyle[] = R"css(
button.sv-stream-item {
  background-image: none; background-color: transparent; border: none; box-shadow: none;
  border-radius: 4px; padding: 7px 10px; min-height: 0;
}
button.sv-stream-item:hover { background-color: #FAFAFA; }
button.sv-stream-item.sv-selected { background-color: #FFF8FA; }
button.sv-stream-item:focus {
  outline-style: solid; outline-width: 2px; outline-color: rgba(223, 19, 92, 0.6);
  outline-offset: -2px; -gtk-outline-radius: 4px;
}
.sv-stream-item-label { font-size: 14px; font-weight: 400; color: #18121C; }
.sv-stream-item.sv-compact .sv-stream-item-label { font-size: 13px; }
.sv-stream-item.sv-selected .sv-stream-item-label { font-weight: 500; color: #DF135C; }
.sv-stream-item-count { font-size: 11px; color: #ACACAC; }
)css";

}  // namespace

StreamItem::StreamItem(Options options) {
  installScreenStyle(kStyle);
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("sv-stream-item");
  if (options.compact) get_style_context()->add_class("sv-compact");
  if (options.iconAsset) {
    // Without an icon asset icon_ stays null, so later code has to test it before use.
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
  // Screen readers get label and count as one name: "orders" with count "12" reads "orders, 12".
  get_accessible()->set_name(options.count ? options.label + ", " + *options.count : options.label);
  if (options.onTap) signal_clicked().connect(std::move(options.onTap));
  // This runs after icon_ exists, so the icon starts in the colour that fits the selection.
  setSelected(options.selected);
  show_all();
}

void StreamItem::setSelected(bool selected) {
  selected_ = selected;
  if (selected) {
    get_style_context()->add_class("sv-selected");
  } else {
    get_style_context()->remove_class("sv-selected");
  }
  // The style classes colour just the label, so the icon's tint is switched here.
  if (icon_) icon_->setColor(selected ? palette::kBrand : palette::kText);
}

}  // namespace sorvane
