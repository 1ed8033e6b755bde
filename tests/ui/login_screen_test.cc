// The sign-in screen and the shell's choice of screen, driven through their
// widgets against an in-process service.
#include "screens/login_screen.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "l10n/app_localizations.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "services/auth_service.h"
#include "services/force_update_state.h"
#include "services/realtime_service.h"
#include "shell/app_shell.h"
#include "shell/tray_menu.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using nlohmann::json;

using testing::keyring;

// Each test gets its own HTTP server, AuthService and ViewContext, so a screen or shell built from
// the context sends its requests to server_, where the test scripts the replies and can read what
// arrived. The tests act on widgets or services, then run the main loop until a visible state or a
// finished future shows that the asynchronous work is over. The platform, the keyring and the
// minimum version are shared beyond one test, so SetUp and TearDown put them back to a known
// state.
class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform p;
    p.assetsPath = SORVANE_TEST_ASSETS_DIR;
    p.secureStore = keyring();
    setPlatform(p);
    // Both entries go before the service is built, and each removal is waited for; a session
    // stored by an earlier test could otherwise be restored by init().
    for (const char* key : {"auth_token", "cached_user"})
      testing::runUntilComplete(keyring()->remove(key));
    auth_ = std::make_shared<AuthService>(keyring(), server_.apiBaseUrl());
    context_.localizations = localizations_.get();
    context_.auth = auth_;
    // Built on the first call and kept, so later calls get the same provider. The callback
    // captures the fixture and must not outlive it.
    context_.orgProvider = [this] {
      if (!orgs_) orgs_ = std::make_shared<OrgProvider>(auth_, keyring());
      return orgs_;
    };
  }
  void TearDown() override {
    // Left set, the minimum version would keep the next test's shell on the force-update screen.
    forceUpdateMinVersion().set(std::nullopt);
    if (orgs_) orgs_->dispose();
  }

  testing::TestHttpServer server_;
  std::unique_ptr<AppLocalizations> localizations_ = lookupAppLocalizations(Locale{"en", "", ""});
  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<OrgProvider> orgs_;
  // Declared last and so destroyed first: it holds a raw pointer to what localizations_ owns.
  ViewContext context_;
};

TEST_F(SignInTest, EnterMovesOnThenSignsInAndAFailureShowsTheServiceMessage) {
  server_.replyWith({401, R"({"error":"Invalid email or password"})"});
  Gtk::Window window;
  LoginScreen screen(context_);
  window.add(screen);
  window.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return window.get_mapped(); }));

  EXPECT_FALSE(screen.errorLine().get_visible());
  ASSERT_TRUE(screen.emailField().is_focus());
  screen.emailField().set_text("  ada@example.com \t");
  screen.emailField().activate();
  EXPECT_TRUE(screen.passwordField().is_focus());
  EXPECT_TRUE(server_.requests().empty()) << "Enter in the e-mail field does not sign in";

  screen.passwordField().set_text(" secret ");
  screen.passwordField().activate();
  EXPECT_FALSE(screen.signInButton().get_sensitive()) << "disabled while signing in";
  // The button coming back is the sign that the attempt has ended, so the request and the message
  // can be checked after it.
  ASSERT_TRUE(testing::iterateUntil([&] { return screen.signInButton().get_sensitive(); }));
  // The address arrives without its surrounding spaces and tab, while the password keeps its
  // spaces, which may belong to it.
  EXPECT_EQ(json::parse(server_.lastRequest().body),
            (json{{"email", "ada@example.com"}, {"password", " secret "}}));
  EXPECT_TRUE(screen.errorLine().get_visible());
  EXPECT_EQ(screen.errorLine().get_text(), "Invalid email or password");

  // The next attempt clears the old message before any answer arrives.
  server_.replyWith({502, "<html>bad gateway</html>", "text/html"});
  screen.signInButton().clicked();
  EXPECT_FALSE(screen.errorLine().get_visible());
  ASSERT_TRUE(testing::iterateUntil([&] { return screen.signInButton().get_sensitive(); }));
  // An HTML body has no "error" entry to show, so the message is made from the status, here 502.
  EXPECT_EQ(screen.errorLine().get_text(), "Server error (502)");
}

TEST_F(SignInTest, HugeServiceTextsStayBoundedWithinTheirColumn) {
  // A megabyte of error text, one unbreakable run and many lines.
  std::string huge(600 * 1024, 'x');
  for (int line = 0; line < 4000; ++line) huge += "\nline " + std::to_string(line);
  // The run of x is 614,400 bytes and the numbered lines add 38,890, so 395,286 of y fill the text
  // up to 1,048,576.
  huge.resize(1024 * 1024, 'y');
  server_.replyWith({401, json{{"error", huge}}.dump()});
  Gtk::Window window;
  window.set_default_size(900, 600);
  LoginScreen screen(context_);
  window.add(screen);
  window.show_all();
  testing::iterateUntil([&] { return window.get_mapped(); });
  screen.emailField().set_text("ada@example.com");
  screen.signInButton().clicked();
  testing::iterateUntil([&] { return screen.signInButton().get_sensitive(); });
  // GTK reports a width of 1 before a widget's first allocation; measuring then would pass the
  // width check for nothing.
  testing::iterateUntil([&] { return screen.errorLine().get_allocated_width() > 1; });
  testing::drainMainLoop();

  Gtk::Label& error = screen.errorLine();
  EXPECT_LE(error.get_text().bytes(), 2100u);
  EXPECT_EQ(error.get_text().substr(0, 10), "xxxxxxxxxx");
  EXPECT_LE(error.get_allocated_width(), 400) << "stays inside the sign-in column";
  // Pango counts wrapped lines as well as those ended by a newline, so this bounds the height of
  // the long run too.
  EXPECT_LE(pango_layout_get_line_count(error.get_layout()->gobj()), 6);
  int width = 0, height = 0;
  // GTK widens a window to its content's minimum width, so a label unable to break the run of x
  // would push it past 900.
  window.get_size(width, height);
  EXPECT_LE(width, 900) << "the window did not grow to fit the text";

  // A cached record with a quarter-megabyte, many-line e-mail.
  std::string email;
  while (email.size() < 250 * 1024) email += "ada@example.com\n";
  // The e-mail is 16,000 lines of 16 bytes, 256,000 in all. Both entries must be stored before
  // init() reads them.
  testing::runUntilComplete(keyring()->write("auth_token", "tok"));
  testing::runUntilComplete(keyring()->write(
      "cached_user", json{{"email", email}, {"organizations", json::array()}}.dump()));
  // With the service answering 503, no fresh record can take the place of the cached one.
  server_.replyWith({503, "{}"});
  auto restored = std::make_shared<AuthService>(keyring(), server_.apiBaseUrl());
  ViewContext signedIn = context_;
  signedIn.auth = restored;
  // This provider belongs to the second service and is unknown to TearDown, so the test disposes
  // of it itself.
  auto orgs = std::make_shared<OrgProvider>(restored, keyring());
  signedIn.orgProvider = [orgs] { return orgs; };
  AppShell shell(signedIn);
  testing::runUntilComplete(restored->init());
  Gtk::Window main;
  main.add(shell.widget());
  main.show_all();
  testing::iterateUntil([&] { return main.get_mapped(); });
  std::vector<Gtk::Label*> labels;
  // A std::function, because the lambda has to call itself by name to walk down the tree.
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& widget) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) labels.push_back(label);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (auto* child : container->get_children()) collect(*child);
    }
  };
  collect(shell.widget());
  // Without a label the loop below would pass without checking anything.
  ASSERT_FALSE(labels.empty());
  for (auto* label : labels) {
    EXPECT_LE(label->get_text().bytes(), 2100u);
    EXPECT_LE(pango_layout_get_line_count(label->get_layout()->gobj()), 3);
  }
  // The window is declared after the shell and is destroyed first; taking the widget out
  // beforehand leaves it to the shell.
  main.remove();
  orgs->dispose();
}

// Keeps the last menu it was given.
class RecordingTray final : public facilities::Tray {
 public:
  void setIcon(const std::string&, bool) override {}
  void setToolTip(const std::string&) override {}
  void setContextMenu(std::vector<facilities::TrayMenuItem> items) override {
    menu = std::move(items);
    // The count tells a menu sent again with the same content from no menu sent.
    ++menus;
  }
  void popUpContextMenu() override {}
  void destroy() override {}
  // No listener is kept, so the test runs a menu item by calling its onClick itself.
  Subscription addListener(facilities::TrayListener*) override { return {}; }
  Future<bool> hostPresent() override { return Future<bool>::ready(true); }
  [[nodiscard]] bool available() const override { return true; }

  std::vector<facilities::TrayMenuItem> menu;
  int menus = 0;
};

TEST_F(SignInTest, TheTrayMenuFollowsTheRealtimeClientsMuteFlag) {
  auto tray = std::make_shared<RecordingTray>();
  Platform p = platform();
  p.tray = tray;
  // The tray has to be installed before the shell is built, as the shell is given none through its
  // context.
  setPlatform(p);
  auto realtime = std::make_shared<RealtimeService>(auth_, RealtimeService::Endpoints{});
  ViewContext context = context_;
  context.realtime = realtime;
  {
    // The shell lives only in this block, so that the toggle after it can show that its listening
    // has ended.
    AppShell shell(context);
    realtime->toggleMute();
    // Lets a menu update still waiting in the main loop arrive before the recorded menu is read.
    testing::drainMainLoop();
    ASSERT_EQ(tray->menu.size(), 7u);
    EXPECT_TRUE(tray->menu[2].checked);
    EXPECT_EQ(tray->menu[2].label, "✓ Mute notifications");
    // The item acts on the client, which notifies, and the menu follows.
    tray->menu[2].onClick();
    testing::drainMainLoop();
    EXPECT_FALSE(realtime->muted());
    EXPECT_FALSE(tray->menu[2].checked);
    EXPECT_EQ(tray->menu[2].label, "Mute notifications");

    // Changes of the connection alone leave the menu as it is...
    int menus = tray->menus;
    testing::runUntilComplete(realtime->connect());
    EXPECT_EQ(tray->menus, menus);
    // ...unless someone else's menu went up meanwhile (the start-up's).
    testing::runUntilComplete(buildTrayMenu(false, *localizations_));
    menus = tray->menus;
    // The same call that sent nothing above now sends exactly one menu.
    testing::runUntilComplete(realtime->connect());
    EXPECT_EQ(tray->menus, menus + 1);
    tray->menu[2].onClick();
    testing::drainMainLoop();
    EXPECT_TRUE(realtime->muted()) << "the shell's menu, acting on the client, is back";
    realtime->toggleMute();
  }
  const int menus = tray->menus;
  realtime->toggleMute();
  EXPECT_EQ(tray->menus, menus) << "a shell that is gone no longer listens";
  p.tray = nullptr;
  setPlatform(p);
}

TEST_F(SignInTest, ShellFollowsTheSessionAndTheMinimumVersion) {
  const json user = {{"email", "ada@example.com"}, {"organizations", json::array()}};
  // Replies are chosen by the end of the path, so they do not depend on the order of requests;
  // other paths get an empty object.
  server_.setHandler([&](const testing::RecordedRequest& request) -> testing::Reply {
    if (request.target.ends_with("/auth/login")) {
      return {200, json{{"user", user}, {"token", "tok"}}.dump()};
    }
    if (request.target.ends_with("/devices")) return {201, R"({"id":"d1"})"};
    return {200, "{}"};
  });
  AppShell shell(context_);
  // Screens are told apart by the widget name of the box's first child; an empty box gives an
  // empty string.
  const auto shown = [&] {
    auto children = static_cast<Gtk::Box&>(shell.widget()).get_children();
    return children.empty() ? std::string() : std::string(children.front()->get_name());
  };
  // Until init() completes the session is unknown. The keyring was emptied, so it then ends at the
  // sign-in screen.
  EXPECT_EQ(shown(), "splash");
  testing::runUntilComplete(auth_->init());
  EXPECT_EQ(shown(), "login-screen");

  forceUpdateMinVersion().set("99.0.0");
  // The screen has changed by the time set() returns, as no main loop runs in between.
  EXPECT_EQ(shown(), "force-update-screen");
  testing::runUntilComplete(auth_->login("ada@example.com", "p"));
  EXPECT_EQ(shown(), "force-update-screen") << "nothing else is reachable";
  forceUpdateMinVersion().set(std::nullopt);
  // The sign-in made behind the force-update screen was not lost: lifting the minimum leads
  // straight to the main screen.
  EXPECT_EQ(shown(), "main-screen");

  testing::runUntilComplete(auth_->logout());
  EXPECT_EQ(shown(), "login-screen");
}

}  // namespace
}  // namespace sorvane
