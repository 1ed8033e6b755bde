/*
 * Lays out a project's name, switch slot and chevron in one line and fills them from a Config. The
 * constructor places the widgets once; configure can then run repeatedly on the same row, giving
 * the toggle to the slot and the expand action to the row itself.
 */
#include "screens/settings/settings_notif_project_row.h"

#include <atkmm/object.h>

#include <utility>

#include "ui/bounded_label.h"
#include "ui/style_sheet.h"
#include "ui/widget_style.h"

namespace sorvane {

namespace detail {

NotifProjectRow::NotifProjectRow() {
  useStyleSheet("settings", StyleLayer::theme);
  line_.set_margin_start(16);
  line_.set_margin_end(8);
  line_.set_margin_top(6);
  line_.set_margin_bottom(6);
  name_.set_xalign(0);
  styled(name_, "sv-notif-project-name");
  line_.pack_start(name_, true, true);
  line_.pack_start(slot_, false, false);
  chevron_.set_margin_start(4);
  line_.pack_start(chevron_, false, false);
  add(line_);
  show_all();
}

void NotifProjectRow::configure(Config config) {
  setOneLine(name_, config.name);
  get_accessible()->set_name(config.name);
  slot_.configure(config.name, config.enabled, config.busy, std::move(config.onToggle));
  // A card built while its project is open shows the chevron turned at once.
  chevron_.setTurned(config.expanded, configured_);
  // A project without streams keeps a faint chevron instead of losing it, so its line has the same
  // layout.
  chevron_.set_opacity(config.onExpand ? 1.0 : 0.3);
  setAction(std::move(config.onExpand));
  configured_ = true;
}

}  // namespace detail

}  // namespace sorvane
