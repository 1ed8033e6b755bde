/*
 * Hands web addresses to the platform's URL launcher and falls back to an alert when none takes
 * them. openInBrowser filters the address, asks the launcher and waits for it; failures after the
 * filter go through reportFailure, which finds the current view context and has
 * showLinkFailedAlert build the dialog on its navigator.
 */
#include "open_in_browser.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>

#include "core/debug.h"
#include "l10n/app_localizations.h"
#include "main.h"
#include "platform.h"
#include "ui/alert_dialog.h"
#include "ui/bounded_label.h"
#include "ui/clipboard_text.h"
#include "ui/navigator.h"

namespace sorvane {

namespace {

// Addresses come from data: the alert shows at most this much of one, and
// copies all of it.
constexpr int kAddressLines = 4;
constexpr int kAlertWidthChars = 48;

// The alert of an address no browser opened, over `context`'s navigator.
void showLinkFailedAlert(ViewContext& context, const std::string& url) {
  // The navigator shows the dialog and the texts fill it, so without either one there is no alert.
  Navigator* navigator = context.navigator;
  if (navigator == nullptr || context.localizations == nullptr) return;
  const AppLocalizations& texts = *context.localizations;

  auto dialog = std::make_unique<AlertDialog>(texts.linkOpenFailedTitle());
  dialog->set_name("link-failed-alert");
  auto* message = Gtk::manage(new Gtk::Label(texts.linkOpenFailedMessage()));
  message->set_name("link-failed-message");
  message->set_xalign(0);
  message->set_line_wrap(true);
  message->set_max_width_chars(kAlertWidthChars);
  message->get_style_context()->add_class("body-medium");
  dialog->content().pack_start(*message, false, false);

  auto* address = Gtk::manage(new Gtk::Label());
  address->set_name("link-failed-address");
  setBoundedText(*address, url, kAddressLines, kAlertWidthChars);
  address->set_xalign(0);
  address->set_selectable(true);
  copiesWithoutBreaks(*address);
  address->set_margin_top(8);
  address->get_style_context()->add_class("body-medium");
  dialog->content().pack_start(*address, false, false);

  auto* close = Gtk::manage(new Gtk::Button(texts.close()));
  close->set_name("link-failed-close");
  close->get_style_context()->add_class("flat");
  close->signal_clicked().connect([navigator] { navigator->pop(); });
  dialog->addAction(*close);
  auto* copy = Gtk::manage(new Gtk::Button(texts.copyLink()));
  copy->set_name("copy-link");
  copy->get_style_context()->add_class("flat");
  // The lambda holds its own copy of the full address, because the label may show it cut. Copying
  // comes before pop, since the button belongs to the dialog being closed.
  copy->signal_clicked().connect([navigator, copy, url] {
    copyText(*copy, url);
    navigator->pop();
  });
  dialog->addAction(*copy);
  dialog->show_all();
  // The continuation does nothing: the caller goes on without waiting for the dialog to close.
  navigator->showDialog(std::move(dialog)).then([](const Future<void>&) {});
}

void reportFailure(const std::string& url) {
  if (ViewContext* context = _navigatorKey().currentContext()) {
    showLinkFailedAlert(*context, url);
  } else {
    debugPrint("No browser opened a link, and there is no window to say so in");
  }
}

}  // namespace

Future<bool> openInBrowser(std::string url) {
  // Checked here as well as in the launcher, whichever launcher is installed.
  if (!facilities::isWebAddress(url)) co_return false;
  const auto launcher = platform().urlLauncher;
  bool opened = false;
  // A missing launcher, one that declines the address and a launch that yields false all leave
  // opened false and share one report. The address is a by-value parameter, so the coroutine still
  // has it after the wait.
  if (launcher && launcher->canLaunch(url)) opened = co_await launcher->launch(url);
  if (!opened) reportFailure(url);
  co_return opened;
}

}  // namespace sorvane
