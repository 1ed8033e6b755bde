/*
 * Sets up the button wholly in its constructor: style, accessible name, click action, and vertical
 * centring so that a taller line does not stretch it.
 */
#include "widgets/small_outline_button.h"

#include "ui/style_sheet.h"
#include "ui/widget_style.h"

namespace sorvane::detail {

SmallOutlineButton::SmallOutlineButton(const std::string& label, const std::function<void()>& onTap)
    : Gtk::Button(label) {
  useStyleSheet("small_outline_button", StyleLayer::theme);
  styled(*this, "sv-small-outline-button");
  set_valign(Gtk::ALIGN_CENTER);
  get_accessible()->set_name(label);
  signal_clicked().connect(onTap);
}

}  // namespace sorvane::detail
