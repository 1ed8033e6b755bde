// The whole client against a service that misbehaves: down at start, failing
// every screen's requests, answering too late or cutting its bodies short,
// ending the session mid-way, refusing realtime tickets, dropping the socket
// again and again, and flooding it. Each case checks what the user is shown
// and that the client recovers once the service behaves.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "faults/network_client.h"
#include "providers/org_provider.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/events/event_detail_panel.h"
#include "screens/events/events_panel.h"
#include "screens/events/events_screen.h"
#include "screens/login_screen.h"
#include "screens/metrics_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/users/user_detail_panel.h"
#include "screens/users/users_screen.h"
#include "support/input_events.h"
#include "ui/navigator.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::RecordedRequest;
using testing::Reply;
using Section = MainScreen::Section;

constexpr char kApi[] = "/api/v1/app/";

// The ways a request of the service fails.
struct Failure {
  const char* name;
  Reply reply;
};
const Failure kFailures[] = {
    {"500", {500, R"({"error":"internal"})"}},
    {"502 with an HTML page",
     {502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"}},
    {"204 where a body is expected", {204, "", "application/json"}},
    // The connection ends a few bytes into a body it announced as longer.
    {"a body cut mid-way",
     {.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4096\r\n\r\n"
             "{\"items\":[{\"id\":\"x1\",\"title\":\"Cut"}},
};

// A request of one screen that can fail, what the screen shows, and its retry.
struct ScreenRequest {
  const char* name;
  Section section;
  // Under the API.
  const char* target;
  // Loading, the error, or what it shows otherwise.
  std::function<PageState(Gtk::Widget&)> state;
  std::function<Gtk::Button*(Gtk::Widget&)> retry;
};

PageState dashboardState(Gtk::Widget& widget) {
  auto& screen = dynamic_cast<DashboardScreen&>(widget);
  return screen.loading()    ? PageState::loading
         : screen.hasError() ? PageState::error
                             : PageState::content;
}
PageState metricsState(Gtk::Widget& widget) {
  auto& screen = dynamic_cast<MetricsScreen&>(widget);
  return screen.loading()    ? PageState::loading
         : screen.hasError() ? PageState::error
                             : PageState::content;
}

const ScreenRequest kScreenRequests[] = {
    {"dashboard statistics", Section::dashboard, "dashboard?", dashboardState,
     [](Gtk::Widget& w) { return &dynamic_cast<DashboardScreen&>(w).retryButton(); }},
    {"dashboard widgets", Section::dashboard, "widgets?", dashboardState,
     [](Gtk::Widget& w) { return &dynamic_cast<DashboardScreen&>(w).retryButton(); }},
    {"dashboard metrics", Section::dashboard, "metrics?", dashboardState,
     [](Gtk::Widget& w) { return &dynamic_cast<DashboardScreen&>(w).retryButton(); }},
    {"event streams", Section::events, "streams?",
     [](Gtk::Widget& w) { return dynamic_cast<EventsScreen&>(w).streamsState(); },
     [](Gtk::Widget& w) { return &dynamic_cast<EventsScreen&>(w).retryButton(); }},
    {"events feed", Section::events, "events?",
     [](Gtk::Widget& w) { return dynamic_cast<EventsScreen&>(w).feed().state(); },
     [](Gtk::Widget& w) { return &dynamic_cast<EventsScreen&>(w).feed().retryButton(); }},
    {"users list", Section::users, "users?",
     [](Gtk::Widget& w) { return dynamic_cast<UsersScreen&>(w).state(); },
     [](Gtk::Widget& w) { return &dynamic_cast<UsersScreen&>(w).retryButton(); }},
    {"metrics", Section::metrics, "metrics?", metricsState,
     [](Gtk::Widget& w) { return dynamic_cast<MetricsScreen&>(w).actionButton(); }},
};

class NetworkFaults : public testing::NetworkClientTest {
 protected:
  // Fails every request whose target under the API starts with `target`.
  void failUnder(const std::string& target, const Reply& reply) {
    fault_ = [target = kApi + target,
              reply](const RecordedRequest& request) -> std::optional<Reply> {
      if (request.target.starts_with(target)) return reply;
      return std::nullopt;
    };
  }

  // The section's screen, built anew: the main screen keeps a section's
  // screen while its entry is clicked again, so it passes by another first.
  Gtk::Widget& reopen(Section which) {
    const Section other = which == Section::users ? Section::metrics : Section::users;
    mainScreen()->navItem(other).clicked();
    mainScreen()->navItem(which).clicked();
    return *mainScreen()->content();
  }

  // Waits until the realtime client has given up its attempt (or lost its
  // connection) and is waiting for its reconnection.
  ::testing::AssertionResult waitDisconnected() {
    return testing::iterateUntil(
        [&] { return realtime().status() == RealtimeStatus::disconnected; });
  }

  // Start-up's confirmation of the session tells the realtime client to
  // connect, which it does at once when it is waiting to reconnect: the
  // schedule is only seen once that has passed (the device registration
  // follows it).
  // `registrations` is how many there were before this client started.
  ::testing::AssertionResult waitForSessionConfirmed(std::size_t registrations = 0) {
    return testing::iterateUntil([&] { return this->registrations() > registrations; });
  }
  [[nodiscard]] std::size_t registrations() const {
    return requestsTo(std::string(kApi) + "devices");
  }

  // The ticket requests so far.
  [[nodiscard]] std::size_t tickets() const { return requestsTo("/realtime/ticket"); }

  // Moves the clock to just before the earliest moment the reconnection
  // after `base` may come (80 % of it) and checks nothing was tried, then to
  // `base` and checks the next attempt's ticket request came.
  void expectNextAttemptWithin(std::chrono::milliseconds base, const std::string& where) {
    const std::size_t before = tickets();
    const auto from = clock_.now();
    clock_.advance(base * 8 / 10 - 1ms);
    // An attempt starts by saying so, before it asks for a ticket.
    EXPECT_EQ(realtime().status(), RealtimeStatus::disconnected)
        << where << ": retried before 80 % of " << base.count() << " ms";
    testing::drainMainLoop();
    EXPECT_EQ(tickets(), before) << where;
    clock_.advance(from + base - clock_.now());
    EXPECT_NE(realtime().status(), RealtimeStatus::disconnected) << where;
    EXPECT_TRUE(testing::iterateUntil([&] { return tickets() == before + 1; }))
        << where << ": not retried within " << base.count() << " ms";
  }

  static constexpr std::chrono::milliseconds kSchedule[] = {3s, 6s, 12s, 30s, 60s};
  static std::chrono::milliseconds scheduled(std::size_t attempt) {
    return kSchedule[std::min<std::size_t>(attempt, 4)];
  }
};

TEST_F(NetworkFaults, DownAtStartWithAStoredSessionShowsErrorsThenRecoversOnRetry) {
  storeSession();
  server_.goDown();
  start();
  // The cached session shows the main screen at once, offline.
  ASSERT_TRUE(waitForMainScreen());
  auto* dashboard = section<DashboardScreen>();
  ASSERT_NE(dashboard, nullptr);
  ASSERT_TRUE(testing::iterateUntil([&] { return !dashboard->loading(); }));
  EXPECT_TRUE(dashboard->hasError());
  EXPECT_TRUE(dashboard->retryButton().get_mapped());
  EXPECT_EQ(dashboard->retryButton().get_label(), "Retry");
  ASSERT_TRUE(waitDisconnected());
  // The failed confirmation keeps the session.
  EXPECT_TRUE(auth().user());
  EXPECT_EQ(stored("auth_token"), "tok");

  // Another section fails the same way and offers its own retry.
  auto& users = dynamic_cast<UsersScreen&>(reopen(Section::users));
  ASSERT_TRUE(testing::iterateUntil([&] { return users.state() != PageState::loading; }));
  EXPECT_EQ(users.state(), PageState::error);

  server_.comeBack();
  users.retryButton().clicked();
  ASSERT_TRUE(testing::iterateUntil([&] { return users.state() != PageState::loading; }));
  EXPECT_EQ(users.state(), PageState::content);
  ASSERT_EQ(users.users().size(), 1u);

  auto& again = dynamic_cast<DashboardScreen&>(reopen(Section::dashboard));
  ASSERT_TRUE(testing::iterateUntil([&] { return !again.loading(); }));
  EXPECT_FALSE(again.hasError());

  // The realtime channel comes up at its next attempt.
  clock_.advance(3s);
  EXPECT_TRUE(
      testing::iterateUntil([&] { return realtime().status() == RealtimeStatus::connected; }));
}

TEST_F(NetworkFaults, EveryScreenShowsItsErrorWithRetryAndRecovers) {
  storeSession();
  start();
  ASSERT_TRUE(waitForMainScreen());
  for (const auto& request : kScreenRequests) {
    for (const auto& failure : kFailures) {
      const std::string where = std::string(request.name) + " answered with " + failure.name;
      failUnder(request.target, failure.reply);
      Gtk::Widget& screen = reopen(request.section);
      ASSERT_TRUE(testing::iterateUntil([&] {
        return request.state(screen) != PageState::loading;
      })) << where;
      EXPECT_EQ(request.state(screen), PageState::error) << where;
      Gtk::Button* retry = request.retry(screen);
      ASSERT_NE(retry, nullptr) << where;
      EXPECT_TRUE(retry->get_mapped()) << where;
      EXPECT_EQ(retry->get_label(), "Retry") << where;

      // The window stays usable: the other sections open and load.
      auto& metrics = dynamic_cast<MetricsScreen&>(reopen(Section::metrics));
      if (std::string(request.target) != "metrics?") {
        ASSERT_TRUE(testing::iterateUntil([&] { return !metrics.loading(); })) << where;
        EXPECT_FALSE(metrics.hasError()) << where;
      }

      Gtk::Widget& failed = reopen(request.section);
      ASSERT_TRUE(testing::iterateUntil([&] { return request.state(failed) == PageState::error; }))
          << where;
      fault_ = nullptr;
      request.retry(failed)->clicked();
      ASSERT_TRUE(testing::iterateUntil([&] {
        return request.state(failed) != PageState::loading;
      })) << where;
      EXPECT_NE(request.state(failed), PageState::error) << where;
    }
  }
  EXPECT_TRUE(auth().user()) << "no failure but 401 ends the session";
}

TEST_F(NetworkFaults, PanelsShowWhatTheyKnowWhenTheirRequestsFail) {
  storeSession();
  start();
  ASSERT_TRUE(waitForMainScreen());
  const auto settle = [&] { ASSERT_TRUE(testing::waitForPaintedFrame(*window_)); };
  for (const auto& failure : kFailures) {
    // The event panel: its chain is left out, the event stays shown.
    const std::string contextTarget = std::string(kApi) + "events/e1/context?";
    fault_ = [&](const RecordedRequest& request) -> std::optional<Reply> {
      if (request.target.starts_with(contextTarget)) return failure.reply;
      if (request.target.starts_with(std::string(kApi) + "events?")) {
        json event = testing::faultEvent("e1");
        event["before"] = "e0";
        event["after"] = "e2";
        return Reply{200, json{{"events", {event}}}.dump()};
      }
      return std::nullopt;
    };
    auto& events = dynamic_cast<EventsScreen&>(reopen(Section::events));
    ASSERT_TRUE(testing::iterateUntil([&] { return events.feed().state() == PageState::content; }))
        << failure.name;
    const std::size_t asked = requestsTo(contextTarget);
    settle();
    Gtk::Widget* card = events.feed().list().rowWidget(0);
    ASSERT_NE(card, nullptr) << failure.name;
    testing::sendClick(*card);
    ASSERT_TRUE(testing::iterateUntil([&] {
      return events.feed().detailPanel() != nullptr && requestsTo(contextTarget) == asked + 1;
    })) << failure.name;
    testing::drainMainLoop();
    EventDetailPanel& panel = *events.feed().detailPanel();
    EXPECT_EQ(panel.event().id(), "e1") << failure.name;
    EXPECT_EQ(panel.titleLabel().get_text(), "Order e1") << failure.name;
    EXPECT_FALSE(panel.chainContext()) << failure.name;

    // The user panel: what the list knew, with no events.
    failUnder("users/u1", failure.reply);
    auto& users = dynamic_cast<UsersScreen&>(reopen(Section::users));
    ASSERT_TRUE(testing::iterateUntil([&] { return users.state() == PageState::content; }))
        << failure.name;
    settle();
    detail::UserRow* row = users.table().row(0);
    ASSERT_NE(row, nullptr) << failure.name;
    testing::sendClick(*row->get_parent());
    ASSERT_TRUE(testing::iterateUntil([&] {
      return users.selectedUser() && !users.detailLoading();
    })) << failure.name;
    EXPECT_EQ(users.panelTitle().get_text(), "User u1") << failure.name;
    EXPECT_TRUE(users.events().empty()) << failure.name;
    settle();
    EXPECT_TRUE(users.userDetail().noEventsLabel().get_visible()) << failure.name;
  }
  EXPECT_TRUE(auth().user());
}

TEST_F(NetworkFaults, AProjectChosenInTheSwitcherShowsItsErrorAndRecovers) {
  storeSession();
  start();
  ASSERT_TRUE(waitForMainScreen());
  // The remembered selection, read when the main screen was built, replaces
  // a choice made before it arrives: read it again, and the store, which
  // answers in order, has answered that read too.
  testing::runUntilComplete(app_->context().orgProvider()->init());
  // Through the sidebar's switcher and its dialog, as the user does.
  const auto choose = [&](const std::string& project) {
    auto* switcher = dynamic_cast<Gtk::Button*>(mainScreen()->switcher());
    ASSERT_NE(switcher, nullptr);
    switcher->clicked();
    Gtk::Widget* dialog = nullptr;
    ASSERT_TRUE(testing::iterateUntil([&] {
      dialog = testing::findNamed(app_->widget(), "workspace-dialog");
      return dialog != nullptr && dialog->get_mapped();
    }));
    auto* option = testing::findWidget<Gtk::Button>(
        *dialog, [&](Gtk::Widget& w) { return w.get_accessible()->get_name() == project; });
    ASSERT_NE(option, nullptr) << project;
    option->clicked();
    ASSERT_TRUE(testing::iterateUntil([&] {
      return app_->context().navigator->dialogCount() == 0 &&
             app_->context().orgProvider()->currentProjectId() == (project == "App" ? "P2" : "P1");
    }));
  };
  for (const auto& failure : kFailures) {
    fault_ = [reply = failure.reply](const RecordedRequest& request) -> std::optional<Reply> {
      if (request.target.find("project_id=P2") != std::string::npos) return reply;
      return std::nullopt;
    };
    choose("App");
    auto* dashboard = section<DashboardScreen>();
    ASSERT_NE(dashboard, nullptr) << failure.name;
    ASSERT_TRUE(testing::iterateUntil([&] { return !dashboard->loading(); })) << failure.name;
    EXPECT_TRUE(dashboard->hasError()) << failure.name;
    EXPECT_TRUE(dashboard->retryButton().get_mapped()) << failure.name;

    // Back on the project that answers.
    choose("Web");
    auto* web = section<DashboardScreen>();
    ASSERT_TRUE(testing::iterateUntil([&] { return !web->loading(); })) << failure.name;
    EXPECT_FALSE(web->hasError()) << failure.name;

    choose("App");
    auto* again = section<DashboardScreen>();
    ASSERT_TRUE(testing::iterateUntil([&] { return !again->loading(); })) << failure.name;
    fault_ = nullptr;
    again->retryButton().clicked();
    ASSERT_TRUE(testing::iterateUntil([&] { return !again->loading(); })) << failure.name;
    EXPECT_FALSE(again->hasError()) << failure.name;
    choose("Web");
  }
}

TEST_F(NetworkFaults, SettingsShowsWhatItKnowsWhenItsReadsFail) {
  storeSession();
  start();
  ASSERT_TRUE(waitForMainScreen());
  const auto loaded = [&](SettingsScreen& settings) {
    return testing::iterateUntil([&] { return !settings.preferencesLoading(); });
  };
  const auto switchOn = [](SettingsScreen& settings, const char* project) {
    return settings.projectRow(project)->slot().notifSwitch().value();
  };
  {
    auto& settings = dynamic_cast<SettingsScreen&>(reopen(Section::settings));
    ASSERT_TRUE(loaded(settings));
    EXPECT_FALSE(switchOn(settings, "P2")) << "P2 is opted out";
    EXPECT_NE(settings.streamSection("P1"), nullptr);
  }
  for (const auto& failure : kFailures) {
    // The opt-outs fail: every switch shows on, nothing is reported.
    failUnder("notifications/opt-outs", failure.reply);
    auto& settings = dynamic_cast<SettingsScreen&>(reopen(Section::settings));
    ASSERT_TRUE(loaded(settings)) << failure.name;
    ASSERT_NE(settings.projectRow("P2"), nullptr) << failure.name;
    EXPECT_TRUE(switchOn(settings, "P1")) << failure.name;
    EXPECT_TRUE(switchOn(settings, "P2")) << failure.name;

    // A project's stream list fails: that project shows no stream section.
    failUnder("streams?", failure.reply);
    auto& withoutStreams = dynamic_cast<SettingsScreen&>(reopen(Section::settings));
    ASSERT_TRUE(loaded(withoutStreams)) << failure.name;
    EXPECT_FALSE(switchOn(withoutStreams, "P2")) << failure.name;
    EXPECT_EQ(withoutStreams.streamSection("P1"), nullptr) << failure.name;
  }
}

TEST_F(NetworkFaults, AnAnswerThatStartsAfterSixteenSecondsIsATimeout) {
  storeSession();
  start();
  ASSERT_TRUE(waitForMainScreen());
  fault_ = [](const RecordedRequest& request) -> std::optional<Reply> {
    if (!request.target.starts_with(std::string(kApi) + "users?")) return std::nullopt;
    Reply held;
    held.hang = true;
    return held;
  };
  auto& users = dynamic_cast<UsersScreen&>(reopen(Section::users));
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  clock_.advance(14s);
  testing::drainMainLoop();
  EXPECT_EQ(users.state(), PageState::loading) << "within the limit";
  clock_.advance(2s);
  ASSERT_TRUE(testing::iterateUntil([&] { return users.state() != PageState::loading; }));
  EXPECT_EQ(users.state(), PageState::error);

  // The answer comes after all: the screen has given up on it.
  server_.releaseEachHeld(testing::goodAnswer);
  testing::drainMainLoop();
  EXPECT_EQ(users.state(), PageState::error);

  fault_ = nullptr;
  users.retryButton().clicked();
  ASSERT_TRUE(testing::iterateUntil([&] { return users.state() != PageState::loading; }));
  EXPECT_EQ(users.state(), PageState::content);
}

TEST_F(NetworkFaults, A401MidSessionSignsOutAndForgetsTheToken) {
  const struct {
    const char* name;
    Section section;
    std::vector<std::string> refused;
  } cases[] = {
      {"the metrics", Section::metrics, {"metrics?"}},
      // Three sign-outs at once.
      {"all three of the dashboard's", Section::dashboard, {"dashboard?", "widgets?", "metrics?"}},
  };
  for (const auto& c : cases) {
    storeSession();
    start();
    ASSERT_TRUE(waitForMainScreen()) << c.name;
    ASSERT_TRUE(testing::iterateUntil([&] {
      return realtime().status() == RealtimeStatus::connected;
    })) << c.name;
    const std::size_t signOuts = requestsTo(std::string(kApi) + "auth/logout");
    fault_ = [&](const RecordedRequest& request) -> std::optional<Reply> {
      for (const auto& target : c.refused) {
        if (request.target.starts_with(kApi + target)) return Reply{401, R"({"error":"expired"})"};
      }
      return std::nullopt;
    };
    reopen(c.section);
    ASSERT_TRUE(testing::iterateUntil([&] {
      return testing::findWidget<LoginScreen>(app_->widget(), isAny) != nullptr;
    })) << c.name;
    EXPECT_FALSE(auth().user()) << c.name;
    EXPECT_EQ(stored("auth_token"), std::nullopt) << c.name;
    EXPECT_EQ(stored("cached_user"), std::nullopt) << c.name;
    EXPECT_GE(requestsTo(std::string(kApi) + "auth/logout"), signOuts + 1) << c.name;
    // The realtime channel closes and stays closed.
    ASSERT_TRUE(waitDisconnected()) << c.name;
    const std::size_t ticketsBefore = tickets();
    clock_.advance(120s);
    testing::drainMainLoop();
    EXPECT_EQ(tickets(), ticketsBefore) << c.name;
    EXPECT_EQ(realtime().status(), RealtimeStatus::disconnected) << c.name;
    fault_ = nullptr;
    stop();
  }
}

TEST_F(NetworkFaults, ARefusedTicketIsRetriedOnTheBackOffScheduleWithoutEndingTheSession) {
  const Failure refusals[] = {
      {"401", {401, R"({"error":"no ticket"})"}},
      {"500", {500, R"({"error":"internal"})"}},
      {"an HTML page", {200, "<html><body>Sign in</body></html>", "text/html"}},
      {"502 with an HTML page", {502, "<html><body>Bad Gateway</body></html>", "text/html"}},
  };
  for (const auto& refusal : refusals) {
    storeSession();
    fault_ = [reply = refusal.reply](const RecordedRequest& request) -> std::optional<Reply> {
      if (request.target.starts_with("/realtime/ticket")) return reply;
      return std::nullopt;
    };
    const std::size_t ticketsBefore = tickets();
    const std::size_t clientsBefore = socket_.clientCount();
    const std::size_t registered = registrations();
    start();
    ASSERT_TRUE(testing::iterateUntil([&] { return tickets() == ticketsBefore + 1; }))
        << refusal.name;
    ASSERT_TRUE(waitForSessionConfirmed(registered)) << refusal.name;
    for (std::size_t attempt = 0; attempt < 6; ++attempt) {
      ASSERT_TRUE(waitDisconnected()) << refusal.name;
      expectNextAttemptWithin(scheduled(attempt),
                              std::string(refusal.name) + ", attempt " + std::to_string(attempt));
    }
    EXPECT_TRUE(auth().user()) << refusal.name;
    EXPECT_EQ(stored("auth_token"), "tok") << refusal.name;
    EXPECT_EQ(socket_.clientCount(), clientsBefore);

    fault_ = nullptr;
    ASSERT_TRUE(waitDisconnected());
    clock_.advance(60s);
    EXPECT_TRUE(testing::iterateUntil([&] {
      return realtime().status() == RealtimeStatus::connected;
    })) << refusal.name;
    stop();
    socket_.dropClients();
    server_.releaseHeld(Reply{503, "{}"});
  }
}

TEST_F(NetworkFaults, FiftyDropsInARowKeepTheBackOffAndLeaveNothingBehind) {
  storeSession();
  start();
  ASSERT_TRUE(waitForMainScreen());
  const auto connectedAgain = [&](std::size_t clients) {
    return testing::iterateUntil([&] {
      return realtime().status() == RealtimeStatus::connected && socket_.clientCount() == clients;
    });
  };
  ASSERT_TRUE(connectedAgain(1));
  ASSERT_TRUE(waitForSessionConfirmed());
  // What the client keeps for good once it has reconnected (the HTTP
  // session's idle connections for the tickets, the socket's) is counted in
  // after the first reconnections; from then on every drop must give back
  // what its connection took.
  std::size_t descriptors = 0;
  std::size_t timers = 0;
  for (std::size_t drop = 0; drop < 50; ++drop) {
    socket_.dropClients();
    ASSERT_TRUE(waitDisconnected()) << "drop " << drop;
    expectNextAttemptWithin(scheduled(drop), "drop " + std::to_string(drop));
    ASSERT_TRUE(connectedAgain(drop + 2)) << "drop " << drop;
    if (drop == 1) {
      testing::drainMainLoop();
      descriptors = testing::openFileDescriptors();
      timers = clock_.pending();
    }
  }
  EXPECT_TRUE(testing::iterateUntil(
      [&] {
        testing::drainMainLoop();
        return testing::openFileDescriptors() <= descriptors;
      },
      5s))
      << testing::openFileDescriptors() << " descriptors open, " << descriptors << " before";
  EXPECT_EQ(clock_.pending(), timers);
}

TEST_F(NetworkFaults, AFloodOfFramesIsBoundedAndTheValidOnesStillArrive) {
  storeSession();
  start();
  ASSERT_TRUE(waitForMainScreen());
  auto& events = dynamic_cast<EventsScreen&>(reopen(Section::events));
  ASSERT_TRUE(testing::iterateUntil([&] { return events.feed().state() == PageState::content; }));
  ASSERT_TRUE(testing::iterateUntil([&] {
    return realtime().status() == RealtimeStatus::connected && socket_.clientCount() == 1;
  }));

  // The feed's reloads are held while the flood lasts.
  fault_ = [](const RecordedRequest& request) -> std::optional<Reply> {
    if (!request.target.starts_with(std::string(kApi) + "events?")) return std::nullopt;
    Reply held;
    held.hang = true;
    return held;
  };
  const std::size_t pagesBefore = requestsTo(std::string(kApi) + "events?");
  const std::string deep = std::string(1000, '[') + std::string(1000, ']');
  const std::string deepTitle = R"(","title":)" + deep + "}";
  std::string lastValid;
  for (int i = 0; i < 10000; ++i) {
    const std::string id = "f" + std::to_string(i);
    switch (i % 5) {
      case 0:
        socket_.send(json{{"type", "notification"},
                          {"event_id", id},
                          {"org_id", "A"},
                          {"project_id", "P1"},
                          {"stream", "orders"},
                          {"title", "Flood " + id}}
                         .dump());
        lastValid = id;
        break;
      case 1:
        socket_.send("\x01 not json {{{");
        break;
      case 2:
        socket_.send((R"({"type":"notification","event_id":")" + id).append(deepTitle));
        break;
      case 3:
        socket_.send(R"({"type":"notification","event_id":")" + id + R"(","org_id":5})");
        break;
      default:
        socket_.send(deep);
        break;
    }
  }
  ASSERT_TRUE(testing::iterateUntil([&] {
    const auto recent = realtime().recentEvents();
    return !recent.empty() && recent.front().eventId() == lastValid;
  }));
  const auto recent = realtime().recentEvents();
  EXPECT_EQ(recent.size(), RealtimeService::kMaxRecentEvents);
  EXPECT_EQ(recent.back().eventId(), "f" + std::to_string(10000 - 5 * 100));

  // One reload in flight for the whole flood, one more queued behind it.
  const std::string pages = std::string(kApi) + "events?";
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  EXPECT_EQ(requestsTo(pages), pagesBefore + 1);
  server_.releaseEachHeld(testing::goodAnswer);
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  fault_ = nullptr;
  server_.releaseEachHeld(testing::goodAnswer);
  ASSERT_TRUE(testing::iterateUntil([&] { return !events.feed().loading(); }));
  testing::drainMainLoop();
  EXPECT_EQ(requestsTo(pages), pagesBefore + 2);
  EXPECT_EQ(events.feed().state(), PageState::content);

  // A few notifications, then one summary of the rest.
  EXPECT_LE(notifications_.size(), NotificationRateLimit::kPerWindow);
  clock_.advance(NotificationRateLimit::kWindow);
  EXPECT_LE(notifications_.size(), NotificationRateLimit::kPerWindow + 1);
  EXPECT_GT(notifications_.size(), 1u);

  // A frame past the client's limit ends the connection before it is held
  // in memory; the next connection brings frames again.
  socket_.send(json{{"type", "notification"},
                    {"event_id", "huge"},
                    {"title", std::string(std::size_t{10} << 20, 'x')}}
                   .dump());
  ASSERT_TRUE(waitDisconnected());
  EXPECT_EQ(realtime().recentEvents().front().eventId(), lastValid);
  clock_.advance(3s);
  ASSERT_TRUE(testing::iterateUntil([&] {
    return realtime().status() == RealtimeStatus::connected && socket_.clientCount() == 2;
  }));
  socket_.send(json{
      {"type", "notification"},
      {"event_id", "after"},
      {"org_id", "A"},
      {"project_id", "P1"},
      {"stream", "orders"},
      {"title",
       "After"}}.dump());
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return realtime().recentEvents().front().eventId() == "after"; }));
}

}  // namespace
}  // namespace sorvane
