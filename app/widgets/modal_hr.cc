/*
 * Styles a plain separator from the switcher's style sheet and adds its gap as a widget margin.
 */
#include "widgets/modal_hr.h"

#include "ui/style_sheet.h"
#include "ui/widget_style.h"

namespace sorvane::detail {

ModalHr::ModalHr() : Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL) {
  useStyleSheet("org_project_switcher", StyleLayer::theme);
  styled(*this, "sv-modal-hr");
  set_margin_bottom(20);
}

}  // namespace sorvane::detail
