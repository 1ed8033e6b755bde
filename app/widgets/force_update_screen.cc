#include "widgets/force_update_screen.h"

#include <glibmm/markup.h>
#include <gtkmm/label.h>

#include "config.h"
#include "l10n/app_localizations.h"
#include "platform.h"

namespace sorvane {

ForceUpdateScreen::ForceUpdateScreen(ViewContext& context) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_name("force-update-screen");
  get_style_context()->add_class("sv-white");
  const AppLocalizations& l10n = *context.localizations;

  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  column->set_border_width(24);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_vexpand(true);

  auto* title = Gtk::manage(new Gtk::Label(l10n.updateRequired()));
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_markup("<span size='12288' weight='600'>" +
                    Glib::Markup::escape_text(l10n.updateRequired()) + "</span>");
  column->pack_start(*title, false, false);

  auto* message = Gtk::manage(new Gtk::Label());
  message->set_markup("<span size='9984' foreground='#ACACAC'>" +
                      Glib::Markup::escape_text(l10n.newVersionRequired()) + "</span>");
  message->set_justify(Gtk::JUSTIFY_CENTER);
  message->set_line_wrap(true);
  message->set_margin_top(8);
  column->pack_start(*message, false, false);

  button_.set_label(l10n.update());
  button_.set_name("update");
  button_.set_halign(Gtk::ALIGN_CENTER);
  button_.set_margin_top(12);
  button_.get_accessible()->set_name(l10n.update());
  button_.signal_clicked().connect([] { detach(_update()); });
  column->pack_start(button_, false, false);

  pack_start(*column, true, true);
  show_all();
}

Future<void> ForceUpdateScreen::_update() {
  auto launcher = platform().urlLauncher;
  if (!launcher) co_return;
  co_await launcher->launch(prodSiteUrl("/download"));
}

}  // namespace sorvane
