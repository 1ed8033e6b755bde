/*
 * Builds a centred column of title, message and button once, in the constructor, and leaves the
 * rest to the button. A click starts a detached coroutine that uses no member of the page.
 */
#include "widgets/force_update_screen.h"

#include <gtkmm/label.h>

#include "config.h"
#include "l10n/app_localizations.h"
#include "open_in_browser.h"
#include "ui/style_sheet.h"
#include "ui/widget_style.h"

namespace sorvane {

ForceUpdateScreen::ForceUpdateScreen(ViewContext& context) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  useStyleSheet("force_update_screen");
  set_name("force-update-screen");
  get_style_context()->add_class("sv-white");
  const AppLocalizations& l10n = *context.localizations;

  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  column->set_border_width(24);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  // The column claims the page's spare height, and its centre alignment then places it in the
  // middle of that space.
  column->set_vexpand(true);

  auto* title = Gtk::manage(new Gtk::Label(l10n.updateRequired()));
  title->set_name("force-update-title");
  styled(*title, "sv-force-update-title");
  title->set_justify(Gtk::JUSTIFY_CENTER);
  column->pack_start(*title, false, false);

  auto* message = Gtk::manage(new Gtk::Label(l10n.newVersionRequired()));
  message->set_name("force-update-message");
  styled(*message, "sv-force-update-message");
  message->set_justify(Gtk::JUSTIFY_CENTER);
  message->set_line_wrap(true);
  message->set_margin_top(8);
  column->pack_start(*message, false, false);

  // Unlike the managed labels, the button is a member, so updateButton() can hand it out while the
  // page lives.
  button_.set_label(l10n.update());
  button_.set_name("update");
  button_.set_halign(Gtk::ALIGN_CENTER);
  button_.set_margin_top(12);
  button_.get_accessible()->set_name(l10n.update());
  // Nothing is captured and _update() is static, so a launch still under way does not depend on
  // this widget.
  button_.signal_clicked().connect([] { detach(_update()); });
  column->pack_start(button_, false, false);

  pack_start(*column, true, true);
  show_all();
}

Future<void> ForceUpdateScreen::_update() { co_await openInBrowser(prodSiteUrl("/download")); }

}  // namespace sorvane
