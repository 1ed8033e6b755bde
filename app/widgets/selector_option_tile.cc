/*
 * Builds a selector row wholly in its constructor: the name and, for a selected row, the check
 * share one horizontal box inside the button. No method changes the row later, so a different
 * selection needs new tiles.
 */
#include "widgets/selector_option_tile.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "platform.h"
#include "theme/palette.h"
#include "ui/style_sheet.h"
#include "ui/tinted_icon.h"
#include "ui/widget_style.h"
#include "widgets/selector_names.h"

namespace sorvane::detail {

namespace {

// The check of a selected row: the text colour at 70 %.
constexpr const char* kCheckColor = palette::kCheckMark;

}  // namespace

SelectorOptionTile::SelectorOptionTile(const std::string& name, bool selected,
                                       const std::function<void()>& onTap) {
  useStyleSheet("org_project_switcher", StyleLayer::theme);
  set_name("selector-option");
  styled(*this, "sv-selector-option");
  if (selected) styled(*this, "sv-selected");
  set_margin_bottom(10);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  auto* label = Gtk::manage(new Gtk::Label());
  setOneLineName(*label, name);
  styled(*label, "sv-selector-option-name");
  // The label takes all the spare width, which pushes the check to the far end.
  row->pack_start(*label, true, true);
  if (selected) {
    row->pack_start(
        *Gtk::manage(new TintedIcon(platform().asset("assets/icons/check.svg"), 16, kCheckColor)),
        false, false);
  }
  add(*row);
  // Set to the whole name, since the label may show it cut.
  get_accessible()->set_name(name);
  signal_clicked().connect(onTap);
}

}  // namespace sorvane::detail
