/*
 * Builds the frame of a dialog as a vertical box, with a title row and its close button above a
 * body box that is left empty for others to fill. The button goes through closeDialog(), which
 * pops the navigator and does nothing when the context has none.
 */
#include "widgets/workspace_modal_shell.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <algorithm>

#include "l10n/app_localizations.h"
#include "platform.h"
#include "theme/theme.h"
#include "ui/navigator.h"
#include "ui/style_sheet.h"
#include "ui/tinted_icon.h"
#include "ui/widget_style.h"

namespace sorvane::detail {

namespace {

// The frame's width, padding included, wherever the window leaves room.
constexpr int kMaxDialogWidth = 560;

}  // namespace

WorkspaceModalShell::WorkspaceModalShell(ViewContext& context, const std::string& title)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context) {
  useStyleSheet("org_project_switcher", StyleLayer::theme);
  get_accessible()->set_name(title);
  get_accessible()->set_role(Atk::ROLE_DIALOG);

  auto* titleRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  auto* titleLabel = Gtk::manage(new Gtk::Label(title));
  titleLabel->set_xalign(0);
  // Ellipsizing lets a long title shrink instead of forcing the frame wider, so the close button
  // keeps its place beside it.
  titleLabel->set_ellipsize(Pango::ELLIPSIZE_END);
  styled(*titleLabel, "sv-workspace-modal-title");
  titleRow->pack_start(*titleLabel, true, true);
  const std::string closeName = context.localizations->a11yClose();
  auto* close = Gtk::manage(new Gtk::Button());
  close->set_name("close");
  styled(*close, "sv-workspace-modal-close");
  close->set_size_request(32, 32);
  close->set_valign(Gtk::ALIGN_START);
  close->set_margin_top(4);
  close->add(*Gtk::manage(
      new TintedIcon(platform().asset("assets/icons/x-close.svg"), 18, palette::kMutedGrey)));
  close->set_tooltip_text(closeName);
  close->get_accessible()->set_name(closeName);
  close->signal_clicked().connect([this] { closeDialog(); });
  titleRow->pack_start(*close, false, false);
  pack_start(*titleRow, false, false);

  body_.set_margin_top(20);
  pack_start(body_, true, true);
}

void WorkspaceModalShell::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  // GTK counts the CSS margin as part of the width a widget requests, so it is added on top to
  // leave the frame itself at 560: margins of 24 on both sides give 608. If the content's minimum
  // is larger, it wins, because a natural width may not be below the minimum.
  const Gtk::Border margin = get_style_context()->get_margin(get_state_flags());
  natural = std::max(minimum, kMaxDialogWidth + margin.get_left() + margin.get_right());
}

void WorkspaceModalShell::closeDialog() {
  if (context_.navigator != nullptr) context_.navigator->pop();
}

}  // namespace sorvane::detail
