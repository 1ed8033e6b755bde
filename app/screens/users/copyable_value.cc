/*
 * Shows a value as a selectable label with a copy button whose tap runs _copy(). The label may be
 * cut to three lines, but the copy takes the whole value from text_.
 */
#include "screens/users/copyable_value.h"

#include <atkmm/object.h>

#include "platform.h"
#include "screens/users/user_panel_style.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/clipboard_text.h"
#include "ui/widget_style.h"

namespace sorvane::detail {

CopyableValue::CopyableValue(const std::string& value, const std::string& tooltip)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6),
      text_(value),
      button_("sv-copy-button"),
      icon_(platform().asset("assets/icons/copy-01.svg"), 14, palette::kText) {
  installUserPanelStyle();
  set_name("copyable-value");
  setBoundedText(value_, value, 3);
  value_.set_xalign(0);
  value_.set_yalign(0);
  // A minimum width of one character lets a long value shrink with a narrow panel instead of
  // widening it.
  value_.set_width_chars(1);
  value_.set_selectable(true);
  styled(value_, "sv-user-value");
  pack_start(value_, true, true);
  button_.set_name("copy-button");
  button_.set_valign(Gtk::ALIGN_START);
  button_.set_tooltip_text(tooltip);
  button_.get_accessible()->set_name(tooltip);
  button_.body().pack_start(icon_, false, false);
  button_.setAction([this] { detach(_copy()); });
  pack_start(button_, false, false);
  show_all();
}

Future<void> CopyableValue::_copy() {
  copyText(*this, text_);
  _copied = true;
  icon_.setPath(platform().asset("assets/icons/check.svg"));
  // The copied state and the icon change back together, so copied() agrees with what is on show.
  copiedTimer_.start(kCopiedFor, [this] {
    _copied = false;
    icon_.setPath(platform().asset("assets/icons/copy-01.svg"));
  });
  co_return;
}

}  // namespace sorvane::detail
