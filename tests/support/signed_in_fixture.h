// The set-up the tests of the signed-in screens share.
//
// SignedInTest is the session: this program's private keyring behind the
// platform with no organization or project remembered, an in-process service
// that signs user_ in and registers the device, leaving every other request
// to the test's answer(), a session and an organization provider over it, and
// a view context in English. ViewInWindow shows one view in a window of its
// own and sends it input once the window shows what the test has just done.
// A test keeps what is its own: its answers, its view and its helpers.
#pragma once

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>

#include "l10n/app_localizations.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "services/auth_service.h"
#include "services/realtime_service.h"
#include "support/input_events.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/recording_url_launcher.h"
#include "support/test_http_server.h"
#include "ui/navigator.h"
#include "ui/view_context.h"

namespace sorvane::testing {

// Where the service's REST interface sits on the test server.
inline constexpr char kApi[] = "/api/v1/app";
// The selection a session starts on with none remembered: the user's first
// organization and its first project.
inline constexpr char kSelection[] = "org_id=A&project_id=P1";
// Ada, in one organization, Acme, with one project, P1.
inline const nlohmann::json kAcmeUser = {
    {"email", "ada@example.com"},
    {"organizations", {{{"id", "A"}, {"name", "Acme"}, {"projects", {{{"id", "P1"}}}}}}}};

class SignedInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    usePrivateKeyring();
    Platform p;
    p.assetsPath = SORVANE_TEST_ASSETS_DIR;
    p.secureStore = keyring();
    p.urlLauncher = launcher_;
    setPlatform(p);
    // A selection left by an earlier test would pick another project.
    for (const char* key : {"selected_org_id", "selected_project_id"}) {
      runUntilComplete(keyring()->remove(key));
    }
    server_.setHandler([this](const RecordedRequest& request) {
      const std::string api = kApi;
      if (request.target == api + "/auth/login") {
        return Reply{200, nlohmann::json{{"user", user_}, {"token", "tok"}}.dump()};
      }
      if (request.target == api + "/devices") return Reply{201, R"({"id":"device-1"})"};
      return answer(request);
    });
    auth_ = std::make_shared<AuthService>(keyring(), server_.apiBaseUrl());
    orgs_ = std::make_shared<OrgProvider>(auth_, keyring());
    context_.localizations = localizations_.get();
    context_.auth = auth_;
    context_.orgProvider = [this] { return orgs_; };
  }

  void TearDown() override {
    if (realtime_) realtime_->dispose();
    if (orgs_) orgs_->dispose();
    drainMainLoop();
  }

  // The service, but for the sign-in (of user_) and the device registration.
  virtual Reply answer(const RecordedRequest& request) = 0;

  void logIn(const std::string& email = "ada@example.com") {
    runUntilComplete(auth_->login(email, "pass"));
  }

  // Loads the remembered selection: with none, the session is on the user's
  // first organization and project.
  void loadSelection() {
    runUntilComplete(orgs_->init());
    ASSERT_EQ(orgs_->queryParams(), kSelection);
  }

  // A realtime client of the socket server at `socketUrl`, in the context.
  void addRealtime(const std::string& socketUrl) {
    realtime_ = std::make_shared<RealtimeService>(
        auth_, RealtimeService::Endpoints{server_.baseUrl() + "/realtime/ticket", socketUrl});
    context_.realtime = realtime_;
  }

  TestHttpServer server_;
  std::shared_ptr<RecordingUrlLauncher> launcher_ = std::make_shared<RecordingUrlLauncher>();
  std::unique_ptr<AppLocalizations> localizations_ = lookupAppLocalizations(Locale::parse("en"));
  // Whom the service signs in.
  nlohmann::json user_ = kAcmeUser;
  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<OrgProvider> orgs_;
  std::shared_ptr<RealtimeService> realtime_;
  // For the views that open dialogs, once the test puts it in the context.
  Navigator navigator_;
  ViewContext context_;
};

// Base is the fixture beneath: ::testing::Test, or SignedInTest.
template <typename View, typename Base = ::testing::Test>
class ViewInWindow : public Base {
 protected:
  void TearDown() override {
    close();
    Base::TearDown();
  }

  // Shows `view` in a fresh window of this size, inside `holder` where it
  // sits in one, and waits until the view is mapped and laid out.
  View& showInWindow(std::unique_ptr<View> view, int width, int height,
                     Gtk::Widget* holder = nullptr) {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(width, height);
    screen_ = std::move(view);
    window_->add(holder != nullptr ? *holder : *screen_);
    window_->show_all();
    EXPECT_TRUE(
        iterateUntil([&] { return screen_->get_mapped() && screen_->get_allocated_width() > 1; }));
    return *screen_;
  }

  // Takes the view out of its window before either goes.
  void close() {
    if (window_) window_->remove();
    screen_.reset();
    window_.reset();
    drainMainLoop();
  }

  void settle() { EXPECT_TRUE(waitForPaintedFrame(*window_)); }
  void click(Gtk::Widget& widget) {
    settle();
    sendClick(widget);
  }
  void press(guint key, GdkModifierType state = GdkModifierType(0)) {
    settle();
    sendKey(*window_, key, state);
  }

  std::unique_ptr<Gtk::Window> window_;
  // The view under test: a screen, or a part of one on its own.
  std::unique_ptr<View> screen_;
};

// Where a screen sits: alone in its window, or beneath the navigator that
// shows its dialogs, which is then the context's.
enum class Placement { alone, beneathDialogs };

// A signed-in screen, built over the test's context.
template <typename Screen, Placement placement = Placement::alone>
class SignedInScreenTest : public ViewInWindow<Screen, SignedInTest> {
 protected:
  void SetUp() override {
    ViewInWindow<Screen, SignedInTest>::SetUp();
    if constexpr (placement == Placement::beneathDialogs)
      this->context_.navigator = &this->navigator_;
  }

  template <typename... Arguments>
  Screen& openScreen(int width, int height, Arguments&&... arguments) {
    auto screen = std::make_unique<Screen>(this->context_, std::forward<Arguments>(arguments)...);
    if constexpr (placement == Placement::alone)
      return this->showInWindow(std::move(screen), width, height);
    this->navigator_.setPage(*screen);
    return this->showInWindow(std::move(screen), width, height, &this->navigator_.widget());
  }
};

}  // namespace sorvane::testing
