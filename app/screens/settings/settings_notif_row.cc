/*
 * Shows a stream's name beside its switch and lets the whole row toggle the stream as the switch
 * does. The constructor places the widgets; configure fills them and may run again for each new
 * state.
 */
#include "screens/settings/settings_notif_row.h"

#include <atkmm/object.h>

#include <utility>

#include "ui/bounded_label.h"
#include "ui/style_sheet.h"
#include "ui/widget_style.h"

namespace sorvane {

namespace detail {

NotifRow::NotifRow() {
  useStyleSheet("settings", StyleLayer::theme);
  line_.set_margin_start(28);
  line_.set_margin_end(28);
  line_.set_margin_top(6);
  line_.set_margin_bottom(6);
  label_.set_xalign(0);
  styled(label_, "sv-notif-stream-name");
  line_.pack_start(label_, true, true);
  line_.pack_start(slot_, false, false);
  add(line_);
  show_all();
}

void NotifRow::configure(Config config) {
  setOneLine(label_, config.label);
  get_accessible()->set_name(config.label);
  // Disabled: the switch keeps showing its own position but does nothing.
  slot_.configure(config.label, config.enabled, config.busy,
                  config.disabled ? nullptr : config.onToggle);
  // The slot got a copy of onToggle above, so it can be moved only here, after that call.
  setAction(config.busy || config.disabled ? nullptr : std::move(config.onToggle));
  set_opacity(config.disabled ? 0.5 : 1.0);
  set_sensitive(!config.disabled);
}

}  // namespace detail

}  // namespace sorvane
