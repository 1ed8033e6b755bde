// The root of the interface: theme, language, navigator and shell, and the
// shared state objects every view below it reaches through its context.
#pragma once

#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <string>

#include "core/subscription.h"

#include "l10n/app_localizations.h"
#include "ui/keyboard_focus_rings.h"
#include "ui/navigator.h"
#include "ui/view_context.h"

namespace sorvane {

class AppShell;
class AuthService;
class OrgProvider;
class RealtimeService;

class SorvaneApp {
 public:
  // Where the service is: the configured addresses unless given (tests that
  // run the whole client against a server of their own).
  struct ServiceAddresses {
    std::string apiBaseUrl;
    std::string realtimeTicketUrl;
    std::string realtimeSocketUrl;
  };

  explicit SorvaneApp(std::optional<ServiceAddresses> addresses = std::nullopt);
  ~SorvaneApp();
  SorvaneApp(const SorvaneApp&) = delete;
  SorvaneApp& operator=(const SorvaneApp&) = delete;

  Gtk::Widget& widget() { return navigator_.widget(); }
  ViewContext& context() { return context_; }

 private:
  std::unique_ptr<AppLocalizations> localizations_;
  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<OrgProvider> orgProvider_;
  std::shared_ptr<RealtimeService> realtime_;
  Navigator navigator_;
  // Rings in the window only while the keyboard is in use.
  KeyboardFocusRings focusRings_{navigator_.widget()};
  ViewContext context_;
  std::unique_ptr<AppShell> shell_;
  // The realtime client connects once the first frame is on screen.
  Subscription realtimeStart_;
};

}  // namespace sorvane
