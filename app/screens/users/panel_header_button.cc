/*
 * Builds a header button from an icon, a name and an action. The icon carries no text, so the name
 * serves both as tooltip and for assistive technology.
 */
#include "screens/users/panel_header_button.h"

#include <atkmm/object.h>

#include <utility>

#include "platform.h"
#include "screens/users/user_panel_style.h"
#include "theme/theme.h"

namespace sorvane::detail {

PanelHeaderButton::PanelHeaderButton(const std::string& iconAsset,
                                     const std::string& accessibleName, std::function<void()> onTap)
    : PressableBox("sv-user-panel-button"),
      icon_(platform().asset(iconAsset), 16, palette::kMutedGrey) {
  installUserPanelStyle();
  set_size_request(28, 28);
  set_valign(Gtk::ALIGN_CENTER);
  // Centred, a 16 pixel icon leaves 6 pixels on each side of 28.
  icon_.set_halign(Gtk::ALIGN_CENTER);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  body().pack_start(icon_, true, true);
  set_tooltip_text(accessibleName);
  get_accessible()->set_name(accessibleName);
  setAction(std::move(onTap));
  show_all();
}

}  // namespace sorvane::detail
