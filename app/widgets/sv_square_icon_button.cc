/*
 * Keeps the options for the button's lifetime, because both the click handler and setActive() read
 * them after construction. The constructor ends by calling setActive(), so the first icon and
 * later changes follow the same choice.
 */
#include "widgets/sv_square_icon_button.h"

#include "platform.h"
#include "theme/theme.h"
#include "ui/style_sheet.h"

namespace sorvane {

SvSquareIconButton::SvSquareIconButton(Options options)
    : options_(std::move(options)),
      icon_(platform().asset(options_.iconAsset), options_.iconSize, palette::kText) {
  useStyleSheet("square_icon_button", StyleLayer::theme);
  get_style_context()->add_class("sv-square-icon-button");
  set_size_request(options_.size, options_.size);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  add(icon_);
  if (options_.tooltip) {
    set_tooltip_text(*options_.tooltip);
    get_accessible()->set_name(*options_.tooltip);
  }
  // Looked up at each click; without an action the click does nothing.
  signal_clicked().connect([this] {
    if (options_.onTap) options_.onTap();
  });
  setActive(options_.active);
  show_all();
}

// Without a second icon, the active button keeps the ordinary one.
void SvSquareIconButton::setActive(bool active) {
  options_.active = active;
  icon_.setPath(platform().asset(active && options_.activeIconAsset ? *options_.activeIconAsset
                                                                    : options_.iconAsset));
}

}  // namespace sorvane
