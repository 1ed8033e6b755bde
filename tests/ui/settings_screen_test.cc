// The settings screen on a real window, signed in against an in-process
// service, driven by clicks and keys sent through the display.
#include "screens/settings/settings_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <libsoup/soup.h>

#include "config.h"
#include "core/debug.h"
#include "l10n/app_localizations.h"
#include "services/realtime_service.h"
#include "support/input_events.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/peak_memory.h"
#include "support/pictures.h"
#include "support/signed_in_fixture.h"
#include "support/test_http_server.h"
#include "support/test_socket_server.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::kApi;
using testing::keyring;
using testing::Reply;

// The third project has no name, so the screen has to show something else for it. Without a
// picture the key is left out, while an empty string is sent as an empty address; the two are
// different cases for the screen.
json organization(std::optional<std::string> picture) {
  json org = {
      {"id", "A"},
      {"name", "Acme"},
      {"projects",
       {{{"id", "P1"}, {"name", "Web"}}, {{"id", "P2"}, {"name", "Mobile"}}, {{"id", "P3"}}}}};
  if (picture) org["profile_picture_url"] = *picture;
  return org;
}

// The replies are fields read when a request arrives, so a test changes what the service says by
// assigning them before the action that sends the request. A reply with hang set keeps its request
// open until the test releases it or the client gives up.
class SettingsScreenTest : public testing::SignedInScreenTest<SettingsScreen> {
 protected:
  void SetUp() override {
    SignedInScreenTest::SetUp();
    addRealtime(socket_.url());
    // Set after the base class is ready; tests sign in with this user or replace it.
    user_ = {{"email", "ada@example.com"}, {"organizations", {organization(std::nullopt)}}};
  }

  Reply answer(const testing::RecordedRequest& request) override {
    const std::string& target = request.target;
    // The character after opt-outs tells the two uses apart: a query reads the preferences, a path
    // below it changes one of them.
    if (target.starts_with(std::string(kApi) + "/notifications/opt-outs?")) return optOuts_;
    if (target.starts_with(std::string(kApi) + "/notifications/opt-outs/")) return change_;
    // Has to come before the per-project answers, which would otherwise reply at once.
    if (holdStreams_ && target.starts_with(std::string(kApi) + "/streams?")) return {.hang = true};
    if (target == std::string(kApi) + "/streams?org_id=A&project_id=P1") {
      return {200, R"({"streams":[{"name":"signups"},{"name":"orders"}]})"};
    }
    if (target == std::string(kApi) + "/streams?org_id=A&project_id=P2") {
      return {200, R"({"streams":[]})"};
    }
    // P3 stands for a stream list that fails, beside P1 with two streams and P2 with none.
    if (target == std::string(kApi) + "/streams?org_id=A&project_id=P3") {
      return {500, R"({"error":"down"})"};
    }
    if (target == "/pictures/acme.png")
      return {200, testing::encodePicture(80, 40, "png", 0x336699ff), "image/png"};
    if (target == "/pictures/garbled.png") return {200, "not a picture", "image/png"};
    if (target == "/pictures/bomb.png") return {200, bomb_, "image/png"};
    if (target == "/realtime/ticket") return ticket_;
    if (target.starts_with("/hold/")) return {.hang = true};
    // Also the answer for a picture that does not exist, such as gone.png.
    return {404, "{}"};
  }

  std::string bomb_;

  // The user arrives by value, so signIn(user_) moves from a copy and not from the field into
  // itself. It has to be stored before the login asks for it.
  void signIn(json user) {
    user_ = std::move(user);
    logIn();
  }

  SettingsScreen& open() { return openScreen(900, 1000); }

  void waitUntilLoaded() {
    // Covers the preferences and stream lists but not the picture, which may still be loading
    // afterwards.
    ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->preferencesLoading(); }));
    settle();
  }

  void press(Gtk::Widget& widget, guint key) {
    settle();
    testing::sendKey(widget, key);
  }

  // Opens a project's streams with a click on its row.
  void expand(const std::string& projectId) {
    click(*screen_->projectRow(projectId));
    Gtk::Revealer* section = screen_->streamSection(projectId);
    ASSERT_NE(section, nullptr);
    // GTK reports the child as revealed only when the transition has finished, unlike
    // get_reveal_child, which gives the requested state at once. Clicks on stream rows need their
    // final positions.
    ASSERT_TRUE(testing::iterateUntil([&] { return section->get_child_revealed(); }));
    settle();
  }

  // What the service received, in order, with the API prefix removed: "POST
  // /notifications/opt-outs/projects/P1" for instance. Reads are left out because their target has
  // a question mark where this prefix has a slash.
  [[nodiscard]] std::vector<std::string> changes() const {
    std::vector<std::string> sent;
    for (const auto& request : server_.requests()) {
      if (request.target.starts_with(std::string(kApi) + "/notifications/opt-outs/")) {
        sent.push_back(request.method + " " + request.target.substr(std::string(kApi).size()));
      }
    }
    return sent;
  }

  // Looks the row up afresh on each call and needs it to exist; a stream's row is there only if
  // its list has arrived.
  detail::SwitchSlot& projectSlot(const std::string& id) { return screen_->projectRow(id)->slot(); }
  detail::SwitchSlot& streamSlot(const std::string& id, const std::string& stream) {
    return screen_->streamRow(id, stream)->slot();
  }

  // Declared before the object that installs it. Timers taken from this source move only when a
  // test advances it.
  testing::ManualTimerSource clock_;
  ScopedTimerSource installed_{clock_};
  std::vector<std::string> printed_;
  // The sink writes into printed_, so it comes after it and is removed before the vector is
  // destroyed.
  ScopedDebugSink sink_{[this](const std::string& line) { printed_.push_back(line); }};
  testing::TestSocketServer socket_;
  // By default nothing is opted out, so the switches start on.
  Reply optOuts_{200, R"({"opted_out_project_ids":[],"opted_out_streams":[]})"};
  Reply change_{204, ""};
  Reply ticket_{200, R"({"ticket":"t-1"})"};
  bool holdStreams_ = false;
};

TEST_F(SettingsScreenTest, AProjectSwitchMovesOnlyOnceTheServiceConfirms) {
  signIn(user_);
  // Holding the change open gives the test a stretch of time between the click and the
  // confirmation in which to look at the switch.
  change_.hang = true;
  open();
  waitUntilLoaded();
  EXPECT_EQ(screen_->shownProjects(), (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(screen_->projectRow("P3")->nameLabel().get_text(), "P3") << "the id stands in";
  detail::SwitchSlot& slot = projectSlot("P1");
  // The project's name is a label beside the switch, so the switch needs it as its accessible name
  // to mean anything to a screen reader.
  EXPECT_EQ(slot.notifSwitch().control().get_accessible()->get_name(), "Web");
  ASSERT_TRUE(slot.notifSwitch().value());

  // The click sends the opt-out; a spinner stands in, the switch stays on.
  click(slot.notifSwitch());
  ASSERT_TRUE(testing::iterateUntil([&] { return slot.busy(); }));
  // The control is checked apart from value() because a GTK switch flips itself when clicked; here
  // it must hold its position until the reply.
  EXPECT_TRUE(slot.notifSwitch().control().get_active());
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  EXPECT_EQ(changes(), (std::vector<std::string>{"POST /notifications/opt-outs/projects/P1"}));

  server_.releaseHeld({204, ""});
  ASSERT_TRUE(testing::iterateUntil([&] { return !slot.busy(); }));
  EXPECT_FALSE(slot.notifSwitch().value());
  EXPECT_FALSE(slot.notifSwitch().control().get_active());

  // Opting back in, with Space on the focused switch, fails: the switch
  // shows its old position, and the failure reaches only the debug output.
  slot.notifSwitch().control().grab_focus();
  press(slot.notifSwitch().control(), GDK_KEY_space);
  // The first request has been released, so a count of one means the second has arrived. It hangs
  // too, because change_ is unchanged.
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  EXPECT_TRUE(slot.busy());
  EXPECT_TRUE(screen_->projectRow("P1")->is_focus()) << "the focus stays on the row";
  EXPECT_EQ(changes().back(), "DELETE /notifications/opt-outs/projects/P1");
  // The switch was off and the attempt to turn it on is refused, so off is the position to return
  // to.
  server_.releaseHeld({409, "already"});
  ASSERT_TRUE(testing::iterateUntil([&] { return !slot.busy(); }));
  EXPECT_FALSE(slot.notifSwitch().control().get_active());
  ASSERT_TRUE(testing::iterateUntil([&] {
    return std::any_of(printed_.begin(), printed_.end(), [](const std::string& line) {
      return line.find("API error 409: already") != std::string::npos;
    });
  }));
}

TEST_F(SettingsScreenTest, TwoQuickClicksOnAStreamSendOneRequest) {
  signIn(user_);
  open();
  waitUntilLoaded();
  expand("P1");
  change_.hang = true;
  detail::NotifRow& row = *screen_->streamRow("P1", "orders");
  settle();
  // Three clicks, two on the switch and one on its row, go out before the test waits for the first
  // request. Either target can start a change, so both must respect the one already running.
  testing::sendClick(streamSlot("P1", "orders").notifSwitch());
  testing::sendClick(streamSlot("P1", "orders").notifSwitch());
  testing::sendClick(row);
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  // Gives a second request time to show up before the list is compared.
  settle();
  EXPECT_EQ(changes(),
            (std::vector<std::string>{"POST /notifications/opt-outs/projects/P1/streams/orders"}));

  server_.releaseHeld({204, ""});
  ASSERT_TRUE(testing::iterateUntil([&] { return !streamSlot("P1", "orders").busy(); }));
  EXPECT_FALSE(streamSlot("P1", "orders").notifSwitch().value());
  EXPECT_TRUE(streamSlot("P1", "signups").notifSwitch().value());

  // A click on the row itself, outside the switch, switches too.
  change_.hang = false;
  // With the reply no longer held the change completes by itself, so the test waits for the switch
  // and not for a held request.
  settle();
  click(row);
  ASSERT_TRUE(
      testing::iterateUntil([&] { return streamSlot("P1", "orders").notifSwitch().value(); }));
  EXPECT_EQ(changes().back(), "DELETE /notifications/opt-outs/projects/P1/streams/orders");
}

TEST_F(SettingsScreenTest, AnOptedOutProjectDimsItsStreamsButKeepsTheirPositions) {
  // The project and one of its streams are opted out separately. Orders is therefore off on its
  // own account and signups on, even though the project silences both.
  optOuts_ = {200, json{{"opted_out_project_ids", {"P1"}},
                        {"opted_out_streams", {{{"project_id", "P1"}, {"stream", "orders"}}}}}
                       .dump()};
  signIn(user_);
  open();
  waitUntilLoaded();
  EXPECT_FALSE(projectSlot("P1").notifSwitch().value());
  expand("P1");

  const auto expectStreams = [&](bool dimmed) {
    for (const auto& [stream, on] : {std::pair{"signups", true}, std::pair{"orders", false}}) {
      detail::NotifRow& row = *screen_->streamRow("P1", stream);
      EXPECT_EQ(row.slot().notifSwitch().value(), on) << stream;
      // Compared with a tolerance because GTK 3 stores opacity in eight bits and 0.5 does not read
      // back exactly.
      EXPECT_NEAR(row.get_opacity(), dimmed ? 0.5 : 1.0, 0.01) << stream;
      EXPECT_EQ(row.get_sensitive(), !dimmed) << stream;
      EXPECT_EQ(row.slot().notifSwitch().reacts(), !dimmed) << stream;
    }
  };
  expectStreams(true);
  // Inert: neither its switch nor the row sends anything.
  click(streamSlot("P1", "signups").notifSwitch());
  click(*screen_->streamRow("P1", "signups"));
  // Calls the row's action directly. Clicks may already be stopped by the insensitive widget, so
  // this checks that the action itself refuses.
  screen_->streamRow("P1", "signups")->activateRow();
  settle();
  EXPECT_TRUE(changes().empty());

  click(projectSlot("P1").notifSwitch());
  // Turning the project back on sends a single request, and the streams get their own positions
  // back from what was kept, signups on and orders off.
  ASSERT_TRUE(testing::iterateUntil([&] { return projectSlot("P1").notifSwitch().value(); }));
  EXPECT_EQ(changes(), (std::vector<std::string>{"DELETE /notifications/opt-outs/projects/P1"}));
  expectStreams(false);
}

TEST_F(SettingsScreenTest, OnlyAProjectWithStreamsExpandsByClickOrKey) {
  signIn(user_);
  open();
  waitUntilLoaded();
  // No streams, or its list failed: a dimmed chevron, and nothing opens.
  for (const char* id : {"P2", "P3"}) {
    detail::NotifProjectRow& row = *screen_->projectRow(id);
    EXPECT_NEAR(row.chevron().get_opacity(), 0.3, 0.01) << id;
    // A project without streams has no section at all, whereas P1 below has one that is merely
    // closed.
    EXPECT_EQ(screen_->streamSection(id), nullptr) << id;
    click(row);
    settle();
    EXPECT_EQ(row.chevron().turn(), 0.0) << id;
  }

  detail::NotifProjectRow& row = *screen_->projectRow("P1");
  EXPECT_NEAR(row.chevron().get_opacity(), 1.0, 0.01);
  EXPECT_FALSE(screen_->streamSection("P1")->get_reveal_child());
  expand("P1");
  EXPECT_EQ(screen_->streamRow("P1", "signups")->label().get_text(), "signups");
  // The chevron turns a quarter over 200 ms.
  EXPECT_EQ(row.chevron().turn(), 0.0);
  // The revealer has finished by now while the chevron still stands at 0, since its turn runs on
  // the test's clock. The two steps add up to 96 + 104 = 200 ms, with a look in between.
  clock_.advance(96ms);
  EXPECT_GT(row.chevron().turn(), 0.0);
  EXPECT_LT(row.chevron().turn(), 1.0);
  clock_.advance(104ms);
  EXPECT_EQ(row.chevron().turn(), 1.0);
  EXPECT_FALSE(row.chevron().turning());

  // The focused row closes on Enter, and opens again on Space.
  row.grab_focus();
  press(row, GDK_KEY_Return);
  // Checks the requested state, which changes at once, so the test need not wait for the closing
  // animation.
  ASSERT_TRUE(
      testing::iterateUntil([&] { return !screen_->streamSection("P1")->get_reveal_child(); }));
  press(row, GDK_KEY_space);
  ASSERT_TRUE(
      testing::iterateUntil([&] { return screen_->streamSection("P1")->get_reveal_child(); }));
  EXPECT_TRUE(changes().empty()) << "the row's keys do not switch";
}

TEST_F(SettingsScreenTest, TabReachesEachProjectRowAndThenItsSwitch) {
  signIn(user_);
  open();
  waitUntilLoaded();
  // Tab moves the focus only in a window that has the keyboard.
  window_->present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_->is_active(); }));
  detail::NotifProjectRow& row = *screen_->projectRow("P1");
  row.grab_focus();
  press(*window_, GDK_KEY_Tab);
  // One Tab leads from the row to its own switch, so both are separate stops and the row does not
  // hide the control inside it.
  EXPECT_EQ(window_->get_focus(), &projectSlot("P1").notifSwitch().control());
  settle();
  // GDK delivers Shift and Tab as this key value.
  testing::sendKey(*window_, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(window_->get_focus(), &row);
  // The switch answers the keyboard as a click.
  press(*window_, GDK_KEY_Tab);
  press(*window_, GDK_KEY_space);
  ASSERT_TRUE(testing::iterateUntil([&] { return !changes().empty(); }));
  EXPECT_EQ(changes(), (std::vector<std::string>{"POST /notifications/opt-outs/projects/P1"}));
}

TEST_F(SettingsScreenTest, TheAccountCardShowsTheUserTheOrganizationAndItsPicture) {
  const std::string base = server_.baseUrl();
  struct Case {
    const char* what;
    json user;
    std::string locale;
    bool picture;
  };
  // Built at run time because the addresses contain the test server's own. A missing locale shows
  // a dash and an empty one shows nothing, and the last three cases must all fall back to the
  // placeholder.
  const std::vector<Case> cases = {
      {"no locale, no picture",
       {{"email", "ada@example.com"}, {"organizations", {organization({})}}},
       "Locale: —",
       false},
      {"a picture",
       {{"email", "ada@example.com"},
        {"locale", "fr"},
        {"organizations", {organization(base + "/pictures/acme.png")}}},
       "Locale: fr",
       true},
      {"an empty address and an empty locale",
       {{"email", "ada@example.com"}, {"locale", ""}, {"organizations", {organization("")}}},
       "Locale: ",
       false},
      {"a missing picture",
       {{"email", "ada@example.com"},
        {"organizations", {organization(base + "/pictures/gone.png")}}},
       "Locale: —",
       false},
      {"a garbled picture",
       {{"email", "ada@example.com"},
        {"organizations", {organization(base + "/pictures/garbled.png")}}},
       "Locale: —",
       false},
  };
  for (const auto& c : cases) {
    signIn(c.user);
    open();
    waitUntilLoaded();
    EXPECT_EQ(screen_->emailLabel().get_text(), "ada@example.com") << c.what;
    EXPECT_EQ(screen_->localeLabel().get_text(), c.locale) << c.what;
    EXPECT_TRUE(screen_->organizationSection().get_visible()) << c.what;
    EXPECT_EQ(screen_->organizationName().get_text(), "Acme") << c.what;
    detail::OrgAvatar* avatar = screen_->avatar();
    ASSERT_NE(avatar, nullptr) << c.what;
    // Holds for the cases without a picture too: the avatar keeps its place and shows a
    // placeholder.
    EXPECT_TRUE(avatar->get_mapped()) << c.what;
    // Loading also ends when the picture is missing or cannot be decoded, so the same wait serves
    // both outcomes.
    ASSERT_TRUE(testing::iterateUntil([&] { return !avatar->loading(); })) << c.what;
    EXPECT_EQ(avatar->showsPicture(), c.picture) << c.what;
    if (c.picture) {
      // Covers the square: the short side fits, the long one is cropped.
      const int scale = avatar->get_scale_factor();
      // The picture is 80 by 40 and the square 44 wide: scaling the short side to 44 gives 80 * 44
      // / 40 = 88 for the long one, times the window's scale factor.
      EXPECT_EQ(avatar->renditionSize(), std::make_pair(88 * scale, 44 * scale));
    }
    close();
  }
}

TEST_F(SettingsScreenTest, AnOrganizationPictureClaimingAHugeSizeKeepsThePlaceholder) {
  for (const auto& bomb : testing::decompressionBombs()) {
    // Stored before signing in, because the server hands out these bytes as soon as the screen
    // asks for the picture.
    bomb_ = bomb.bytes;
    // A new measurement for each picture, begun before the screen opens, so the rise belongs to
    // this picture alone.
    const testing::PeakMemory memory;
    signIn({{"email", "ada@example.com"},
            {"organizations", {organization(server_.baseUrl() + "/pictures/bomb.png")}}});
    open();
    waitUntilLoaded();
    detail::OrgAvatar* avatar = screen_->avatar();
    ASSERT_NE(avatar, nullptr);
    ASSERT_TRUE(testing::iterateUntil([&] { return !avatar->loading(); })) << bomb.name;
    EXPECT_FALSE(avatar->showsPicture()) << bomb.name;
    close();
    // Stops at the first bomb that got through, before a larger one runs.
    ASSERT_TRUE(memory.stayedWithin(testing::kPictureMemoryBound))
        << bomb.name << ": peak rose " << memory.riseMiB() << " MiB";
  }
}

TEST_F(SettingsScreenTest, ManageAccountOpensTheAccountPageWithOrWithoutAnOrganization) {
  for (const bool withOrganization : {false, true}) {
    json user = {{"email", "ada@example.com"}, {"organizations", json::array()}};
    if (withOrganization) user["organizations"].push_back(organization(std::nullopt));
    signIn(user);
    open();
    waitUntilLoaded();
    EXPECT_EQ(screen_->organizationSection().get_visible(), withOrganization);
    if (!withOrganization) {
      EXPECT_TRUE(screen_->shownProjects().empty());
    }
    click(screen_->manageAccountButton());
    // The launcher is not reset between the rounds, so it holds one address after the first and
    // two after the second.
    ASSERT_TRUE(testing::iterateUntil(
        [&] { return launcher_->launched.size() == (withOrganization ? 2u : 1u); }));
    EXPECT_EQ(launcher_->launched.back(), prodSiteUrl("/my/account"));
    close();
  }
}

TEST_F(SettingsScreenTest, TheVersionLineNamesTheBuildInEachLanguage) {
  signIn(user_);
  const std::string version = std::string(appVersion) + " (" + std::string(appBuildNumber) + ")";
  for (const auto& [language, prefix] :
       {std::pair{"en", "Version "}, std::pair{"fr", "Version "}, std::pair{"es", "Versión "}}) {
    const auto localizations = lookupAppLocalizations(Locale{language, "", ""});
    // The context gets a plain pointer, so the screen has to be closed before localizations goes
    // out of scope at the end of the round.
    context_.localizations = localizations.get();
    open();
    EXPECT_TRUE(screen_->versionLine().get_visible()) << language;
    EXPECT_EQ(screen_->versionLabel().get_text(), prefix + version) << language;
    close();
  }
}

TEST_F(SettingsScreenTest, TheConnectionLineFollowsTheRealtimeClient) {
  signIn(user_);
  // With the ticket held the client stays in the connecting state long enough for the line to be
  // checked there.
  ticket_.hang = true;
  open();
  const auto expectLine = [&](bool connected) {
    EXPECT_EQ(screen_->connectionLabel().get_text(),
              connected ? "Connected to server" : "Not connected to server");
    EXPECT_EQ(screen_->connectionDot().color(),
              connected ? SettingsScreen::kConnectedColor : SettingsScreen::kNotConnectedColor);
  };
  expectLine(false);
  // Not awaited: the connection cannot finish until the ticket is released further down.
  detach(realtime_->connect());
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  EXPECT_EQ(realtime_->status(), RealtimeStatus::connecting);
  expectLine(false);

  server_.releaseHeld({200, R"({"ticket":"t-1"})"});
  ASSERT_TRUE(
      testing::iterateUntil([&] { return realtime_->status() == RealtimeStatus::connected; }));
  expectLine(true);

  // Waiting to reconnect.
  socket_.dropClients();
  // Asks only that the client has left the connected state, not which state follows, since the
  // line looks the same for the others checked here.
  ASSERT_TRUE(
      testing::iterateUntil([&] { return realtime_->status() != RealtimeStatus::connected; }));
  expectLine(false);
}

TEST_F(SettingsScreenTest, SigningOutEndsTheSessionAtOnce) {
  signIn(user_);
  open();
  waitUntilLoaded();
  click(screen_->signOutButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return !auth_->user().has_value(); }));
  // The screen is still open without a user at this point, so its labels have to cope with that.
  EXPECT_EQ(screen_->emailLabel().get_text(), "");
  // Looks in the keyring as well, since a token left there would outlast the session in memory.
  EXPECT_FALSE(testing::runUntilComplete(keyring()->read("auth_token")));
}

TEST_F(SettingsScreenTest, AReadThatGivesNoOptOutsLeavesEverySwitchOn) {
  struct Case {
    const char* what;
    Reply reply;
    // A failed read ends the load before any stream list is fetched.
    bool streams;
  };
  // A 403 still lets the stream lists load, while a 200 with a body that cannot be read does not.
  // In the second case the project ids are numbers where the screen expects strings.
  const std::vector<Case> cases = {
      {"refused", {403, R"({"error":"forbidden"})"}, true},
      {"wrong shape", {200, R"({"opted_out_project_ids":[7]})"}, false},
      {"not JSON", {200, "<html>", "text/html"}, false},
  };
  signIn(user_);
  for (const auto& c : cases) {
    optOuts_ = c.reply;
    // The held copy only keeps the request open; the real answer is passed in on release, after
    // the spinner has been checked.
    optOuts_.hang = true;
    open();
    // A spinner until the read ends.
    ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; })) << c.what;
    EXPECT_TRUE(screen_->preferencesSpinner().get_visible()) << c.what;
    EXPECT_TRUE(screen_->shownProjects().empty()) << c.what;
    server_.releaseHeld(c.reply);
    waitUntilLoaded();
    EXPECT_FALSE(screen_->preferencesSpinner().get_visible()) << c.what;
    // The projects come from the signed-in user, so they appear even when the preferences could
    // not be read.
    EXPECT_EQ(screen_->shownProjects().size(), 3u) << c.what;
    for (const char* id : {"P1", "P2", "P3"}) {
      EXPECT_TRUE(projectSlot(id).notifSwitch().value()) << c.what << " " << id;
    }
    EXPECT_EQ(screen_->streamSection("P1") != nullptr, c.streams) << c.what;
    close();
  }
}

TEST_F(SettingsScreenTest, AnOvertakenLoadDoesNotLand) {
  // The two answers differ in P1 alone, so its switch tells which load had the last word.
  const Reply older{200, R"({"opted_out_project_ids":["P1"],"opted_out_streams":[]})"};
  const Reply newer{200, R"({"opted_out_project_ids":[],"opted_out_streams":[]})"};
  for (const bool olderFirst : {true, false}) {
    SCOPED_TRACE(olderFirst ? "the older answer first" : "the newer answer first");
    signIn(user_);
    optOuts_.hang = true;
    open();
    // A refresh comes while the first load is still waiting.
    ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
    // Starts a second load beside the first, as a refresh would, without waiting for it.
    detach(screen_->_loadAll());
    ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 2; }));
    if (olderFirst) {
      server_.releaseHeldAt(0, older);
      // Index 0 again: releasing the older request moved the newer one up to the front.
      server_.releaseHeldAt(0, newer);
    } else {
      server_.releaseHeldAt(1, newer);
      // Lets the newer answer land first, so the older one arrives at a screen that has finished
      // loading.
      waitUntilLoaded();
      server_.releaseHeldAt(0, older);
    }
    waitUntilLoaded();
    // Gives the late answer its chance to be applied before the switch is read.
    testing::drainMainLoop();
    EXPECT_TRUE(projectSlot("P1").notifSwitch().value()) << "the newer answer holds";
    close();
    optOuts_.hang = false;
  }
}

TEST_F(SettingsScreenTest, ARefreshCancelsTheStreamListsOfTheLoadItOvertakesOnTheWire) {
  signIn(user_);
  holdStreams_ = true;
  open();
  // Three held requests, one for each project, show that the lists are fetched side by side and
  // not one after another.
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 3; }));

  // Cleared before the refresh so that its own lists are answered at once and the count of
  // abandoned requests stays at the first load's three.
  holdStreams_ = false;
  detach(screen_->_loadAll());
  // The server sees the clients hang up, which proves the requests were really cancelled and their
  // answers not just ignored.
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.abandonedRequests().size() == 3; }));
  for (const auto& request : server_.abandonedRequests()) {
    EXPECT_TRUE(request.target.starts_with(std::string(kApi) + "/streams?")) << request.target;
  }
  waitUntilLoaded();
  EXPECT_EQ(screen_->shownProjects().size(), 3u);
  EXPECT_NE(screen_->streamSection("P1"), nullptr) << "the newer load's lists land";
}

TEST_F(SettingsScreenTest, AnswersAfterTheScreenIsGoneAreDiscarded) {
  // An address under /hold/ stays unanswered, so the picture is still loading when the preferences
  // are done.
  user_["organizations"][0]["profile_picture_url"] = server_.baseUrl() + "/hold/picture.png";
  signIn(user_);
  open();
  waitUntilLoaded();
  // The picture, a change and a reload are all in flight.
  change_.hang = true;
  click(projectSlot("P1").notifSwitch());
  optOuts_.hang = true;
  detach(screen_->_loadAll());
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 3; }));
  // Emptied before closing, so that whatever is printed from here on comes from the closing or the
  // late answers.
  printed_.clear();

  close();
  server_.releaseHeld({204, ""});
  // Runs whatever the replies have queued, so that a callback still reaching for the closed screen
  // would act before the check.
  testing::drainMainLoop();
  // Nothing was left to apply the answers to, and nothing complained.
  EXPECT_TRUE(printed_.empty()) << printed_.front();
}

}  // namespace
}  // namespace sorvane
