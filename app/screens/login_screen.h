// The sign-in screen: a picture that moves the window on the left, and on the
// right the e-mail and password fields with the sign-in button. A failed
// sign-in shows the service's message under the fields.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <optional>
#include <string>

#include "core/future.h"
#include "core/liveness.h"
#include "ui/cover_picture.h"
#include "ui/view_context.h"

namespace sorvane {

class LoginScreen : public Gtk::Box {
 public:
  explicit LoginScreen(ViewContext& context);

  // Runs the sign-in with the fields' contents.
  Future<void> _login();

  Gtk::Entry& emailField() { return email_; }
  Gtk::Entry& passwordField() { return password_; }
  Gtk::Button& signInButton() { return button_; }
  Gtk::Label& errorLine() { return error_; }

 private:
  // The picture half, which also moves the window.
  class Picture : public CoverPicture {
   public:
    explicit Picture(const std::string& path);

   private:
    bool on_button_press_event(GdkEventButton* event) override;
  };

  void rebuild();

  ViewContext& context_;
  Picture picture_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label emailLabel_, passwordLabel_, error_;
  Gtk::Entry email_, password_;
  Gtk::Button button_;
  Gtk::Stack buttonContent_;
  Gtk::Label buttonLabel_;
  Gtk::Spinner spinner_;
  bool _isLoading = false;
  std::optional<std::string> _error;
  RequestScope scope_;
};

}  // namespace sorvane
