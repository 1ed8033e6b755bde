/*
 * Builds the sign-in form and runs the sign-in request. Enter in the password field and the button
 * both lead to _login(), which sets _isLoading and _error and lets rebuild() turn them into the
 * button's state, the spinner and the error line. The request is a coroutine that may outlive the
 * screen, so it checks a liveness token before it writes to members after the wait.
 */
#include "screens/login_screen.h"

#include <gdkmm/general.h>

#include <stdexcept>

#include "l10n/app_localizations.h"
#include "platform.h"
#include "services/api_exception.h"
#include "services/auth_service.h"
#include "theme/theme.h"
#include "ui/asset_picture.h"
#include "ui/bounded_label.h"
#include "ui/style_sheet.h"
#include "ui/window_drag.h"
#include "utils/service_text.h"

namespace sorvane {

namespace {

// The text a failure shows: its message, without the first "Exception: ".
std::string failureText(const std::exception& error) {
  std::string text;
  // For a service error the text comes from toString(), not what().
  if (const auto* api = dynamic_cast<const ApiException*>(&error)) {
    text = api->toString();
  } else {
    text = error.what();
  }
  // 11 is the length of "Exception: ", so "Exception: Wrong password" becomes "Wrong password". A
  // text without it stays as it is.
  if (auto at = text.find("Exception: "); at != std::string::npos) text.erase(at, 11);
  return text;
}

void spacer(Gtk::Box& column, int height) {
  auto* gap = Gtk::manage(new Gtk::Box());
  gap->set_size_request(-1, height);
  column.pack_start(*gap, false, false);
}

}  // namespace

LoginScreen::Picture::Picture(const std::string& path)
    : CoverPicture(path, Gdk::RGBA(palette::kText)) {
  // on_button_press_event() relies on this mask to get the presses that move the window.
  add_events(Gdk::BUTTON_PRESS_MASK);
  set_hexpand(true);
  set_vexpand(true);
}

bool LoginScreen::Picture::on_button_press_event(GdkEventButton* event) {
  return moveWindowOnPress(*event);
}

LoginScreen::LoginScreen(ViewContext& context)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      context_(context),
      picture_(platform().asset("assets/login.jpg")) {
  useStyleSheet("login_screen");
  set_name("login-screen");
  get_style_context()->add_class("sv-white");
  const AppLocalizations& l10n = *context_.localizations;

  pack_start(picture_, true, true);

  column_.set_size_request(400, -1);
  column_.set_border_width(48);
  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.get_style_context()->add_class("sv-login-form");
  auto* form = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  form->get_style_context()->add_class("sv-login-form");
  form->pack_start(column_, true, false);
  pack_start(*form, false, false);

  auto* logo = Gtk::manage(new AssetPicture(platform().asset("assets/logo-title-40.png"), 40));
  logo->get_accessible()->set_name("Sorvane");
  column_.pack_start(*logo, false, false);
  spacer(column_, 40);

  // Packs the label, a gap and the entry into the column, so the order of the calls is the order
  // on the screen. The mnemonic widget ties the label to its entry.
  const auto field = [&](Gtk::Label& label, Gtk::Entry& entry, const std::string& text) {
    label.set_text(text);
    label.set_xalign(0);
    label.get_style_context()->add_class("sv-login-label");
    label.set_mnemonic_widget(entry);
    entry.get_style_context()->add_class("sv-input");
    entry.get_accessible()->set_name(text);
    column_.pack_start(label, false, false);
    spacer(column_, 6);
    column_.pack_start(entry, false, false);
  };
  field(emailLabel_, email_, l10n.email());
  email_.set_name("email");
  email_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  email_.signal_activate().connect([this] { password_.grab_focus(); });
  spacer(column_, 16);
  field(passwordLabel_, password_, l10n.password());
  password_.set_name("password");
  password_.set_visibility(false);
  password_.set_invisible_char(U'\u2022');
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  password_.signal_activate().connect([this] {
    // A second Enter while signing in would send the same request again.
    if (!_isLoading) detach(_login());
  });

  error_.set_name("login-error");
  // Keeps the show_all() below from showing an empty error line; rebuild() alone decides whether
  // it is visible.
  error_.set_no_show_all(true);
  error_.set_xalign(0);
  error_.set_selectable(true);
  error_.set_margin_top(10);
  error_.get_style_context()->add_class("sv-login-error");
  column_.pack_start(error_, false, false);
  spacer(column_, 24);

  buttonLabel_.set_text(l10n.signIn());
  spinner_.set_size_request(18, 18);
  // A stack gives its children the same size by default, so the button does not change size when
  // the spinner takes the label's place.
  buttonContent_.add(buttonLabel_, "label");
  buttonContent_.add(spinner_, "spinner");
  button_.add(buttonContent_);
  button_.set_name("sign-in");
  button_.get_style_context()->add_class("sv-login-button");
  button_.get_accessible()->set_name(l10n.signIn());
  button_.signal_clicked().connect([this] { detach(_login()); });
  column_.pack_start(button_, false, false);

  // show_all() comes before rebuild(), because a stack can only switch to a child that is visible.
  show_all();
  rebuild();
  email_.grab_focus();
  // The first grab may come before the screen is in a window, where there is no focus to take, so
  // it is repeated each time the screen is mapped.
  signal_map().connect([this] { email_.grab_focus(); });
}

// Disabling the button while loading blocks a second click; Enter in the password field has its
// own test of _isLoading.
void LoginScreen::rebuild() {
  error_.set_visible(_error.has_value());
  setBoundedText(error_, _error.value_or(""), 6);
  button_.set_sensitive(!_isLoading);
  buttonContent_.set_visible_child(_isLoading ? "spinner" : "label");
  _isLoading ? spinner_.start() : spinner_.stop();
}

// Clears the last error first, so an old message does not stand beside the spinner. Success and
// failure share the end of the method, which makes the button usable again.
Future<void> LoginScreen::_login() {
  const LivenessToken alive = scope_.token();
  _isLoading = true;
  _error.reset();
  rebuild();
  // Only the e-mail address is trimmed; spaces in a password may belong to it, so it is sent as
  // typed.
  const std::string email = trimWhiteSpace(email_.get_text().raw());
  // The local pointer keeps the service alive through the wait, even if the screen goes first.
  const std::shared_ptr<AuthService> auth = context_.auth;
  try {
    co_await auth->login(email, password_.get_text());
  } catch (const std::exception& e) {
    // Without a living screen there is no _error to write to; the check after the catch then ends
    // the coroutine.
    if (alive) _error = failureText(e);
  }
  if (!alive) co_return;
  _isLoading = false;
  rebuild();
}

}  // namespace sorvane
