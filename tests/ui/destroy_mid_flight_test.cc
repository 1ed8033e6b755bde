// Every section of the main screen destroyed while its work is in flight:
// its requests held, its pictures loading, its panel sliding. Once the
// answers come, nothing may touch the screen that is gone, nothing may stay
// pending and nothing may complain. The sanitizer build shows a touch after
// death; this build shows what stays pending.
#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/debug.h"
#include "core/timer_source.h"
#include "screens/events/event_chain.h"
#include "screens/events/event_detail_panel.h"
#include "screens/events/event_images.h"
#include "screens/events/events_panel.h"
#include "screens/events/events_screen.h"
#include "screens/login_screen.h"
#include "screens/main_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/users/users_screen.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/pictures.h"
#include "support/signed_in_fixture.h"
#include "support/test_http_server.h"
#include "support/widget_tree.h"
#include "widgets/sv_emoji_image.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::kApi;
using testing::RecordedRequest;
using testing::Reply;
using Section = MainScreen::Section;

// Ada in Acme, with two projects, and in Beta.
const json kUser = {
    {"email", "ada@example.com"},
    {"organizations",
     {{{"id", "A"}, {"name", "Acme"}, {"projects", {{{"id", "P1"}}, {{"id", "P2"}}}}},
      {{"id", "B"}, {"name", "Beta"}, {"projects", {{{"id", "B1"}}}}}}}};

// An event that asks for everything a panel can load: its emoji picture, its
// chain, a picture that is ready and one still being processed.
json richEvent(const std::string& id, const std::string& round) {
  return {{"id", id},
          {"title", "Order " + id},
          {"stream", "orders"},
          {"ts", "2024-05-01T10:00:00Z"},
          {"content", "Paid **in full**"},
          {"icon_image", "moneybag"},
          {"user_uuid", "uuid-u1"},
          {"user_display_as", "User u1"},
          {"before", "b0"},
          {"after", "a0"},
          {"metadata", {{"plan", "pro"}}},
          {"event_images",
           {{{"status", "ready"}, {"key_jpg", "event-images/" + round + "/a.jpg"}},
            {{"status", "ready"}, {"key_jpg", "event-images/" + round + "/b.jpg"}},
            {{"status", "pending"}}}}};
}

// What the service and the object store answer once an answer is let go.
// The events' pictures are the round's own, so that no earlier round's
// picture is loaded already.
Reply fullAnswer(const RecordedRequest& request, const std::string& round) {
  const std::string& target = request.target;
  const std::string api = kApi;
  if (target.starts_with("/objects/"))
    return {200, testing::encodePicture(40, 40, "png"), "image/png"};
  if (target.starts_with(api + "/streams?")) {
    return {200, R"({"streams":[{"name":"orders","event_count":2}]})"};
  }
  if (target.starts_with(api + "/events?")) {
    return {200,
            json{{"events", {richEvent("e1", round), richEvent("e2", round)}}, {"has_more", true}}
                .dump()};
  }
  if (target.starts_with(api + "/events/e1/chain?")) {
    return {200,
            json{{"current_id", "e1"}, {"events", {richEvent("e0", round), richEvent("e1", round)}}}
                .dump()};
  }
  if (target.starts_with(api + "/events/")) {
    return {200, json{{"event", richEvent("e1", round)},
                      {"before", {{"title", "Before"}}},
                      {"after", {{"title", "After"}}}}
                     .dump()};
  }
  if (target.starts_with(api + "/users?")) {
    return {
        200,
        json{{"users", {{{"id", "u1"}, {"uuid", "uuid-u1"}, {"display_as", "User u1"}}}}}.dump()};
  }
  if (target.starts_with(api + "/users/")) {
    return {200, json{{"user", {{"id", "u1"}, {"uuid", "uuid-u1"}, {"display_as", "User u1"}}},
                      {"streams", {{{"name", "orders"}, {"event_count", 2}}}}}
                     .dump()};
  }
  if (target.starts_with(api + "/metrics?")) {
    return {200,
            R"({"metrics":[{"id":"m1","title":"Revenue","value":12,"emoji_image":"moneybag"}]})"};
  }
  return {200, "{}"};
}

// How the section's screen goes.
enum class Destroy { switchSection, switchProject, switchOrganization, signOut };

const char* describe(Destroy way) {
  switch (way) {
    case Destroy::switchSection:
      return "a switch of section";
    case Destroy::switchProject:
      return "a switch of project";
    case Destroy::switchOrganization:
      return "a switch of organization";
    case Destroy::signOut:
      return "a sign-out";
  }
  return "";
}

constexpr Destroy kWays[] = {Destroy::switchSection, Destroy::switchProject,
                             Destroy::switchOrganization, Destroy::signOut};

class DestroyMidFlightTest
    : public testing::SignedInScreenTest<MainScreen, testing::Placement::beneathDialogs> {
 protected:
  void SetUp() override {
    SignedInScreenTest::SetUp();
    user_ = kUser;
    // Settings shows Acme's picture.
    user_["organizations"][0]["profile_picture_url"] = server_.baseUrl() + "/objects/acme.png";
    logIn();
    loadSelection();
  }

  void TearDown() override {
    SignedInScreenTest::TearDown();
    EXPECT_EQ(server_.heldCount(), 0u);
  }

  // Holds what the test has not chosen to answer.
  Reply answer(const RecordedRequest& request) override {
    for (const auto& start : answered_) {
      if (request.target.starts_with(start)) return fullAnswer(request, round_);
    }
    if (answerAll_) return fullAnswer(request, round_);
    Reply held;
    held.hang = true;
    return held;
  }

  // A main screen on Acme's first project, signed in again after a sign-out.
  MainScreen& openMain() {
    round_ = "r" + std::to_string(++rounds_);
    if (!auth_->user()) logIn();
    testing::runUntilComplete(orgs_->switchTo("A", "P1"));
    answerAll_ = false;
    return openScreen(1200, 800);
  }

  // Waits until the screen has asked for all of `targets` (starts of them)
  // and holds them.
  void waitUntilHeld(const std::vector<std::string>& targets) {
    ASSERT_TRUE(testing::iterateUntil([&] {
      for (const auto& start : targets) {
        bool found = false;
        for (const auto& request : server_.heldRequests()) {
          found = found || request.target.starts_with(start);
        }
        if (!found) return false;
      }
      return true;
    })) << heldList();
  }

  std::string heldList() const {
    std::string list;
    for (const auto& request : server_.heldRequests()) list += request.target + "\n";
    return list;
  }

  // Destroys the section's screen the way the case says, lets every answer
  // in, then ends the session: nothing may stay behind.
  // `afterAnswers` runs once the answers are in, before the dialogs close.
  void destroyAndRelease(Destroy way, Section section,
                         const std::function<void()>& afterAnswers = {}) {
    const std::string where = describe(way);
    screen_->content()->set_data("doomed", this);
    Future<void> signedOut = Future<void>::ready();
    switch (way) {
      case Destroy::switchSection:
        screen_->selectSection(section == Section::metrics ? Section::users : Section::metrics);
        break;
      case Destroy::switchProject:
        testing::runUntilComplete(orgs_->switchTo("A", "P2"));
        break;
      case Destroy::switchOrganization:
        testing::runUntilComplete(orgs_->switchTo("B", "B1"));
        break;
      case Destroy::signOut:
        // The shell takes the signed-in view away at once; the sign-out
        // request itself is held like the rest.
        signedOut = auth_->logout();
        closeScreen();
        break;
    }
    if (way != Destroy::signOut) {
      ASSERT_NE(screen_->content()->get_data("doomed"), this) << where;
    }
    // From now on the service answers at once, the answers held included.
    answerAll_ = true;
    server_.releaseEachHeld([this](const RecordedRequest& r) { return fullAnswer(r, round_); });
    drainMainLoop();
    if (afterAnswers) afterAnswers();
    // A dialog the screen opened outlives it until closed.
    while (navigator_.dialogCount() > 0) navigator_.pop();
    drainMainLoop();
    closeScreen();
    runTimersOut();
    testing::runUntilComplete(signedOut);
    server_.releaseEachHeld([this](const RecordedRequest& r) { return fullAnswer(r, round_); });
    runTimersOut();
    EXPECT_EQ(clock_.pending(), 0u) << where;
    EXPECT_EQ(server_.heldCount(), 0u) << where << "\n" << heldList();
    EXPECT_EQ(printed_, std::vector<std::string>{}) << where;
    printed_.clear();
  }

  // Takes the screen and its window away. The navigator forgets the page
  // that went, so that the next screen becomes its page even where it takes
  // the same place in memory.
  void closeScreen() {
    close();
    navigator_.setPage(spare_);
  }

  // Fires every timer left, and whatever those start, until none remains or
  // it is plain that one keeps coming back.
  void runTimersOut() {
    for (int round = 0; round < 50 && clock_.pending() > 0; ++round) {
      drainMainLoop();
      if (auto due = clock_.nextDue()) clock_.advance(*due - clock_.now() + 1ms);
      drainMainLoop();
    }
    drainMainLoop();
  }

  static void drainMainLoop() { testing::drainMainLoop(); }

  testing::ManualTimerSource clock_;
  ScopedTimerSource installed_{clock_};
  std::vector<std::string> printed_;
  ScopedDebugSink sink_{[this](const std::string& line) { printed_.push_back(line); }};
  detail::ScopedEmojiObjectsBase emojis_{server_.baseUrl() + "/objects"};
  detail::ScopedEventImagesBase pictures_{server_.baseUrl() + "/objects"};
  // Starts of the targets answered at once.
  std::vector<std::string> answered_;
  bool answerAll_ = true;
  // Names the case under way.
  std::string round_ = "r0";
  int rounds_ = 0;
  Gtk::Label spare_;
};

// Each section with everything it asks for on opening still unanswered.
TEST_F(DestroyMidFlightTest, ASectionGoesWhileItsLoadsAreHeld) {
  const std::string api = kApi;
  const struct {
    Section section;
    std::vector<std::string> held;
  } sections[] = {
      {Section::dashboard, {api + "/dashboard?"}},
      {Section::events, {api + "/streams?", api + "/events?"}},
      {Section::users, {api + "/users?"}},
      {Section::metrics, {api + "/metrics?"}},
      {Section::settings, {api + "/notifications/opt-outs", "/objects/acme.png"}},
  };
  for (const auto& c : sections) {
    for (const Destroy way : kWays) {
      SCOPED_TRACE(std::string("section ") + std::to_string(static_cast<int>(c.section)) + ", " +
                   describe(way));
      MainScreen& main = openMain();
      main.selectSection(c.section);
      waitUntilHeld(c.held);
      destroyAndRelease(way, c.section);
    }
  }
}

// Where the open event is when the events section goes.
enum class Moment { sliding, polling, viewer, chain };

// The events section with an event in its panel: going while the panel
// slides in with the event's pictures, emoji and chain loading, while it
// polls for the picture still being processed, and while the picture viewer
// or the chain dialog it opened loads over it.
TEST_F(DestroyMidFlightTest, TheEventsSectionGoesWhileAnEventOpens) {
  const std::string api = kApi;
  const struct {
    Moment moment;
    const char* name;
  } moments[] = {{Moment::sliding, "sliding"},
                 {Moment::polling, "polling"},
                 {Moment::viewer, "viewer"},
                 {Moment::chain, "chain dialog"}};
  for (const auto& m : moments) {
    for (const Destroy way : kWays) {
      SCOPED_TRACE(std::string(m.name) + ", " + describe(way));
      answered_ = {api + "/streams?", api + "/events?"};
      MainScreen& main = openMain();
      main.selectSection(Section::events);
      auto* events = dynamic_cast<EventsScreen*>(main.content());
      ASSERT_NE(events, nullptr);
      EventsPanel& feed = events->feed();
      ASSERT_TRUE(testing::iterateUntil([&] { return !events->loading() && !feed.loading(); }));
      answered_.clear();
      ASSERT_FALSE(feed.events().empty());
      const Future<void> opening = feed._openEvent(feed.events().front());
      waitUntilHeld({"/objects/event-images/" + round_ + "/"});
      ASSERT_NE(feed.detailPanel(), nullptr);
      Future<void> chain = Future<void>::ready();
      switch (m.moment) {
        case Moment::sliding:
          break;
        case Moment::polling: {
          ASSERT_TRUE(testing::iterateUntil([&] { return feed.polling(); }));
          const std::size_t before = server_.heldCount();
          clock_.advance(EventsPanel::kPollPeriod);
          ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() > before; }));
          break;
        }
        case Moment::viewer: {
          feed.detailPanel()->imagesGrid().tile(0).activate();
          ASSERT_EQ(navigator_.dialogCount(), 1u);
          // On to the next picture, which loads while the slide runs.
          auto* viewer =
              testing::findNamed<ImageZoomDialog>(navigator_.widget(), "image-zoom-dialog");
          ASSERT_NE(viewer, nullptr);
          viewer->_next();
          ASSERT_EQ(viewer->index(), 1);
          break;
        }
        case Moment::chain: {
          const std::size_t before = server_.heldCount();
          chain = feed.detailPanel()->_openChainDialog("e1");
          ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() > before; }));
          break;
        }
      }
      // The chain dialog outlives the panel: choosing in it then opens
      // nothing.
      const auto chooseInChain = [&] {
        if (m.moment != Moment::chain) return;
        auto* dialog = testing::findNamed<detail::ChainDialog>(navigator_.widget(), "chain-dialog");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(testing::iterateUntil([&] { return dialog->state() == PageState::content; }));
        // Only a dialog still on screen can be chosen in.
        if (!dialog->list().get_mapped()) return;
        dialog->list().scrollToIndex(0);
        ASSERT_TRUE(testing::iterateUntil([&] { return dialog->row(0) != nullptr; }));
        // The row's accessible click, as a choice by any means.
        AtkObject* row = dialog->row(0)->get_parent()->get_accessible()->gobj();
        ASSERT_TRUE(atk_action_do_action(ATK_ACTION(row), 0));
        drainMainLoop();
      };
      destroyAndRelease(way, Section::events, chooseInChain);
      // Done, or ended with the panel.
      EXPECT_TRUE(opening.isReady());
      EXPECT_TRUE(chain.isReady());
    }
  }
}

// The users section going while a user opens in its panel (the user's own
// load held, then the user's events held), and while a search waits out its
// debounce.
TEST_F(DestroyMidFlightTest, TheUsersSectionGoesWhileAUserOpens) {
  const std::string api = kApi;
  enum class UserMoment { detail, events, search };
  const struct {
    UserMoment moment;
    const char* name;
  } moments[] = {{UserMoment::detail, "detail held"},
                 {UserMoment::events, "events held"},
                 {UserMoment::search, "search debounce"}};
  for (const auto& m : moments) {
    for (const Destroy way : kWays) {
      SCOPED_TRACE(std::string(m.name) + ", " + describe(way));
      answered_ = {api + "/users?"};
      MainScreen& main = openMain();
      main.selectSection(Section::users);
      auto* users = dynamic_cast<UsersScreen*>(main.content());
      ASSERT_NE(users, nullptr);
      ASSERT_TRUE(testing::iterateUntil([&] { return !users->loading(); }));
      ASSERT_FALSE(users->users().empty());
      Future<void> opening = Future<void>::ready();
      switch (m.moment) {
        case UserMoment::detail:
          answered_.clear();
          // The panel slides in first; the loads start once it is in.
          opening = users->_selectUser(users->users().front());
          waitUntilHeld({api + "/users/"});
          break;
        case UserMoment::events:
          answered_ = {api + "/users/"};
          opening = users->_selectUser(users->users().front());
          waitUntilHeld({api + "/events?"});
          break;
        case UserMoment::search: {
          answered_.clear();
          const std::size_t timers = clock_.pending();
          users->searchField().set_text("ada");
          ASSERT_GT(clock_.pending(), timers);
          break;
        }
      }
      destroyAndRelease(way, Section::users);
      EXPECT_TRUE(opening.isReady());
    }
  }
}

// The organization switcher's dialog, opened from settings, choosing Beta:
// the main screen goes while the choice is being stored, and the dialog
// after it.
TEST_F(DestroyMidFlightTest, TheSwitcherDialogGoesWhileItSwitches) {
  for (const bool dialogFirst : {false, true}) {
    SCOPED_TRACE(dialogFirst ? "dialog first" : "main screen first");
    MainScreen& main = openMain();
    answerAll_ = true;
    main.selectSection(Section::settings);
    auto* settings = dynamic_cast<SettingsScreen*>(main.content());
    ASSERT_NE(settings, nullptr);
    settings->changeOrganizationButton().clicked();
    testing::drainMainLoop();
    ASSERT_EQ(navigator_.dialogCount(), 1u);
    auto* beta = testing::findWidget<Gtk::Button>(navigator_.widget(), [](Gtk::Widget& widget) {
      return widget.get_accessible()->get_name() == "Beta";
    });
    ASSERT_NE(beta, nullptr);
    beta->clicked();
    // The choice is on its way to the keyring.
    ASSERT_EQ(navigator_.dialogCount(), 1u);
    if (dialogFirst) navigator_.pop();
    const Future<void> signedOut = auth_->logout();
    closeScreen();
    while (navigator_.dialogCount() > 0) navigator_.pop();
    testing::runUntilComplete(signedOut);
    runTimersOut();
    server_.releaseEachHeld([this](const RecordedRequest& r) { return fullAnswer(r, round_); });
    runTimersOut();
    EXPECT_EQ(clock_.pending(), 0u);
    EXPECT_EQ(server_.heldCount(), 0u);
    EXPECT_EQ(printed_, std::vector<std::string>{});
    printed_.clear();
  }
}

// The sign-in screen going while its sign-in is held, then the sign-in
// succeeding or failing after it.
class DestroySignInTest : public testing::ViewInWindow<LoginScreen, testing::SignedInTest> {
 protected:
  Reply answer(const RecordedRequest& request) override { return fullAnswer(request, "r0"); }

  testing::ManualTimerSource clock_;
  ScopedTimerSource installed_{clock_};
  std::vector<std::string> printed_;
  ScopedDebugSink sink_{[this](const std::string& line) { printed_.push_back(line); }};
};

TEST_F(DestroySignInTest, TheSignInScreenGoesWhileItSignsIn) {
  const std::string login = std::string(kApi) + "/auth/login";
  const struct {
    const char* name;
    Reply reply;
  } answers[] = {
      {"signed in", {200, json{{"user", kUser}, {"token", "tok"}}.dump()}},
      {"refused", {401, R"({"error":"Invalid credentials"})"}},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.name);
    server_.setHandler([login](const RecordedRequest& request) {
      if (request.target != login) return fullAnswer(request, "r0");
      Reply held;
      held.hang = true;
      return held;
    });
    LoginScreen& screen = showInWindow(std::make_unique<LoginScreen>(context_), 1000, 700);
    screen.emailField().set_text("ada@example.com");
    screen.passwordField().set_text("pass");
    // What the button does, with its end in hand.
    const Future<void> signingIn = screen._login();
    ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
    ASSERT_EQ(server_.heldRequests().front().target, login);
    close();
    server_.releaseEachHeld([&](const RecordedRequest&) { return a.reply; });
    testing::runUntilComplete(signingIn);
    EXPECT_EQ(auth_->user().has_value(), a.reply.status == 200);
    testing::drainMainLoop();
    for (int round = 0; round < 50 && clock_.pending() > 0; ++round) {
      if (auto due = clock_.nextDue()) clock_.advance(*due - clock_.now() + 1ms);
      testing::drainMainLoop();
    }
    EXPECT_EQ(clock_.pending(), 0u);
    EXPECT_EQ(server_.heldCount(), 0u);
    EXPECT_EQ(printed_, std::vector<std::string>{});
    printed_.clear();
    if (auth_->user()) testing::runUntilComplete(auth_->logout());
  }
}

}  // namespace
}  // namespace sorvane
