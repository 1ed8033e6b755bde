/*
 * Gives a button the look of a link and stores the caller's action in its click signal, so
 * whatever the action refers to must outlive the button.
 */
#include "widgets/modal_text_link.h"

#include "ui/style_sheet.h"
#include "ui/widget_style.h"

namespace sorvane::detail {

ModalTextLink::ModalTextLink(const std::string& label, const std::function<void()>& onTap)
    : Gtk::Button(label) {
  useStyleSheet("org_project_switcher", StyleLayer::theme);
  styled(*this, "sv-modal-text-link");
  set_valign(Gtk::ALIGN_CENTER);
  get_accessible()->set_name(label);
  signal_clicked().connect(onTap);
}

}  // namespace sorvane::detail
