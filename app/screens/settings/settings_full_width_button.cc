/*
 * Builds a button that stretches across its parent and centres an optional icon and a label,
 * passing clicks to a callback.
 */
#include "screens/settings/settings_full_width_button.h"

#include <atkmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <utility>

#include "platform.h"
#include "theme/theme.h"
#include "ui/style_sheet.h"
#include "ui/tinted_icon.h"
#include "ui/widget_style.h"

namespace sorvane {

namespace detail {

FullWidthButton::FullWidthButton(const std::string& label, std::function<void()> onTap,
                                 std::optional<std::string> iconAsset) {
  useStyleSheet("settings", StyleLayer::theme);
  styled(*this, "sv-full-width-button");
  set_hexpand(true);
  // Only the height is requested; -1 leaves the width to the content and the expansion.
  set_size_request(-1, 42);
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  content->set_halign(Gtk::ALIGN_CENTER);
  if (iconAsset) {
    content->pack_start(
        *Gtk::manage(new TintedIcon(platform().asset(*iconAsset), 13, palette::kText)), false,
        false);
  }
  auto* text = Gtk::manage(new Gtk::Label(label));
  // Lets the label shrink with an ellipsis, so a long text doesn't force the button wider.
  text->set_ellipsize(Pango::ELLIPSIZE_END);
  content->pack_start(*text, true, true);
  add(*content);
  get_accessible()->set_name(label);
  signal_clicked().connect([onTap = std::move(onTap)] {
    // An empty callback is allowed: the click then does nothing.
    if (onTap) onTap();
  });
  show_all();
}

}  // namespace detail

}  // namespace sorvane
