// Activating an event's notification, end to end: a real notification
// server on the program's private bus, the real window manager on a hidden
// window, and the service in-process.
#include <gtest/gtest.h>

#include "core/timer_source.h"
#include "engine/engine_view.h"
#include "main.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "services/auth_service.h"
#include "services/notification_service.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/notification_server.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::keyring;

// Acme comes first with the single project A1, so a session with nothing stored starts on A and
// A1. Beta has two projects, so a switch to B2 shows that the payload's project is used and not
// just the organization's first.
const json kUser = {
    {"email", "ada@example.com"},
    {"organizations",
     {{{"id", "A"}, {"name", "Acme"}, {"projects", {{{"id", "A1"}}}}},
      {{"id", "B"}, {"name", "Beta"}, {"projects", {{{"id", "B1"}}, {{"id", "B2"}}}}}}}};

// Each test raises a notification through the service, activates it at the test server, and then
// watches three results: the provider's selection, the window's visibility and the event requests
// the HTTP server recorded.
class NotificationActivationTest : public ::testing::Test {
 protected:
  // The order matters: the platform is set before the services use it, the stored selection is
  // cleared before the provider is built, and the HTTP handler is in place before the login
  // request goes out.
  void SetUp() override {
    testing::usePrivateKeyring();
    // A hidden main window, reached through the window manager facility.
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    engine::EngineProject project;
    project.setApplicationLibraryPath("");
    project.setAssetsPath(SORVANE_TEST_ASSETS_DIR);
    view_ = engine_view_new(&project);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // Realizing the view creates its native windows without showing them, so the window stays
    // invisible until an activation brings it forward.
    gtk_widget_realize(GTK_WIDGET(view_));
    auto& registry = *engine_view_get_registry(view_);
    facilities::registerWindowManager(*registry.registrarFor(facilities::kWindowManagerName));
    Platform p;
    p.assetsPath = SORVANE_TEST_ASSETS_DIR;
    p.secureStore = keyring();
    p.windowManager = registry.get<facilities::WindowManager>(facilities::kWindowManagerName);
    setPlatform(p);

    // Signed in, on the first organization.
    for (const char* key : {"selected_org_id", "selected_project_id"}) {
      testing::runUntilComplete(keyring()->remove(key));
    }
    server_.setHandler([this](const testing::RecordedRequest& request) { return answer(request); });
    auth_ = std::make_shared<AuthService>(keyring(), server_.apiBaseUrl());
    testing::runUntilComplete(auth_->login("ada@example.com", "pass"));
    orgs_ = std::make_shared<OrgProvider>(auth_, keyring());
    context_.auth = auth_;
    context_.orgProvider = [this] { return orgs_; };
    _navigatorKey().attach(&context_);

    notifications_ = std::make_unique<testing::TestNotificationServer>();
    // The callback counts an activation before it starts the handler. Tests that expect nothing to
    // happen can therefore still wait until their activations have arrived.
    testing::runUntilComplete(
        NotificationService::init([this](std::string payload, std::optional<std::string> token) {
          ++activations_;
          detach(handleNotificationActivation(std::move(payload), std::move(token)));
        }));
  }

  // The service's callback and the attached context both point into this fixture, so they are
  // replaced and detached before its members go.
  void TearDown() override {
    testing::runUntilComplete(NotificationService::init({}));
    _navigatorKey().detach(&context_);
    orgs_->dispose();
    gtk_widget_destroy(GTK_WIDGET(window_));
    testing::drainMainLoop();
  }

  testing::Reply answer(const testing::RecordedRequest& request) {
    if (request.target == "/api/v1/app/auth/login") {
      return {200, json{{"user", kUser}, {"token", "tok"}}.dump()};
    }
    if (request.target == "/api/v1/app/devices") return {201, R"({"id":"device-1"})"};
    // The question mark is part of the prefix, so this branch takes only requests for exactly e1
    // that carry a query. An event request of another form falls through to the empty object at
    // the end.
    if (request.target.rfind("/api/v1/app/events/e1?", 0) == 0) {
      // Stored only from the fourth ask on.
      if (++eventAsks_ < 4) return {404, R"({"error":"Event not found"})"};
      return {200, json{{"event", {{"id", "e1"}, {"title", "Order paid"}}}}.dump()};
    }
    return {200, "{}"};
  }

  // Gives the event requests in the order they arrived, leaving out login and device registration,
  // so their count is the number of asks so far.
  [[nodiscard]] std::vector<std::string> eventRequests() const {
    std::vector<std::string> targets;
    for (const auto& request : server_.requests()) {
      if (request.target.rfind("/api/v1/app/events/", 0) == 0) targets.push_back(request.target);
    }
    return targets;
  }

  // Raises a notification with `payload` and activates it as the user does.
  void activate(const std::string& payload) {
    // The server's calls add up over a test, so the count is taken before showing. With two calls
    // already recorded, the wait is for the third, and its id is the one activated.
    const std::size_t shown = notifications_->calls().size();
    testing::runUntilComplete(
        NotificationService::show("Order paid", std::nullopt, "x/y", payload));
    const guint32 id = notifications_->waitForCall(shown + 1).id;
    notifications_->activate(id, "token-1");
  }

  [[nodiscard]] bool windowShown() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }

  // The manual clock is declared before the object that installs it, so it is destroyed after that
  // object. Time moves only when a test advances it, which lets the retry waits be checked
  // exactly.
  testing::ManualTimerSource clock_;
  ScopedTimerSource installed_{clock_};
  GtkWindow* window_ = nullptr;
  EngineView* view_ = nullptr;
  testing::TestHttpServer server_;
  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<OrgProvider> orgs_;
  ViewContext context_;
  std::unique_ptr<testing::TestNotificationServer> notifications_;
  int eventAsks_ = 0;
  int activations_ = 0;
};

// A null pointer becomes a JSON null under its key, not a missing key. The payload is still a
// well-formed object, with only that value unusable.
std::string payloadFor(const char* orgId, const char* projectId, const char* eventId) {
  const json payload = {{"event_id", eventId ? json(eventId) : json(nullptr)},
                        {"org_id", orgId ? json(orgId) : json(nullptr)},
                        {"project_id", projectId ? json(projectId) : json(nullptr)},
                        {"stream", "orders"},
                        {"title", "Order paid"}};
  return payload.dump();
}

TEST_F(NotificationActivationTest, SwitchesShowsTheWindowAndOpensTheEventOnceStored) {
  activate(payloadFor("B", "B2", "e1"));

  // The stream first, with the window brought forward, then the first ask.
  ASSERT_TRUE(testing::iterateUntil([&] { return eventRequests().size() == 1; }));
  EXPECT_EQ(orgs_->queryParams(), "org_id=B&project_id=B2");
  EXPECT_EQ(orgs_->pendingStream, "orders");
  EXPECT_FALSE(orgs_->pendingEvent);
  EXPECT_TRUE(windowShown());
  EXPECT_EQ(eventRequests().at(0), "/api/v1/app/events/e1?org_id=B&project_id=B2");

  // Asked again after 100, 300 and 800 ms; found at the fourth.
  for (const auto wait : {100ms, 300ms, 800ms}) {
    // Each round waits until the next timer is due exactly one wait from now, which shows that the
    // 404 was handled and the retry armed. Advancing earlier would move the clock before the timer
    // existed, and its due time would then be wrong. The four asks fall at 0, 100, 400 and 1200 ms
    // on the manual clock.
    const std::size_t asked = eventRequests().size();
    // The answer has come back and the wait begun.
    const auto asksAt = clock_.now() + wait;
    ASSERT_TRUE(testing::iterateUntil([&] { return clock_.nextDue() == asksAt; }))
        << wait.count() << " ms";
    clock_.advance(wait);
    ASSERT_TRUE(testing::iterateUntil([&] { return eventRequests().size() == asked + 1; }));
  }
  ASSERT_TRUE(testing::iterateUntil([&] { return orgs_->pendingEvent.has_value(); }));
  EXPECT_EQ(orgs_->pendingEvent->id(), "e1");
  EXPECT_EQ(orgs_->pendingStream, "orders");
  // A long step after the event was found would fire any retry still armed; the count stays at
  // four.
  clock_.advance(10s);
  testing::drainMainLoop();
  EXPECT_EQ(eventRequests().size(), 4u);
}

TEST_F(NotificationActivationTest, WithoutAnEventOnlyTheStreamIsShown) {
  activate(payloadFor("B", "B1", nullptr));
  ASSERT_TRUE(testing::iterateUntil([&] { return orgs_->pendingStream.has_value(); }));
  EXPECT_EQ(orgs_->queryParams(), "org_id=B&project_id=B1");
  ASSERT_TRUE(testing::iterateUntil([&] { return windowShown(); }));
  // Even with ten seconds gone by on the manual clock, a null event id leads to no event request.
  clock_.advance(10s);
  testing::drainMainLoop();
  EXPECT_TRUE(eventRequests().empty());
}

TEST_F(NotificationActivationTest, APayloadWithoutOrganizationOrProjectDoesNothing) {
  // The cases are a null organization, a null project, text that does not parse, an array in place
  // of an object, and a project id that is a number.
  for (const std::string& payload :
       {payloadFor(nullptr, "B1", "e1"), payloadFor("B", nullptr, "e1"), std::string("not json"),
        std::string(R"(["B","B1"])"), std::string(R"({"org_id":"B","project_id":7})")}) {
    activate(payload);
  }
  ASSERT_TRUE(testing::iterateUntil([&] { return activations_ == 5; }));
  clock_.advance(10s);
  testing::drainMainLoop();
  EXPECT_FALSE(windowShown()) << "not even the window comes forward";
  EXPECT_FALSE(orgs_->pendingStream);
  // Nothing was stored during setup either, so an empty read shows that no switch was saved.
  EXPECT_FALSE(testing::runUntilComplete(keyring()->read("selected_org_id")));
  EXPECT_TRUE(eventRequests().empty());
}

TEST_F(NotificationActivationTest, ANotificationForAnythingButTheUsersOwnProjectsDoesNothing) {
  // Pasted unescaped into a query, the first pair would read
  // org_id=A&project_id=B2&x=&project_id=A1 and so name a second project. The last pair joins two
  // ids that both belong to the user but not to each other, so checking each id alone would let it
  // through.
  const struct {
    const char* org;
    const char* project;
  } foreign[] = {
      // Ids that would add or change members of the selection query.
      {"A&project_id=B2&x=", "A1"},
      {"A", "A1&org_id=B#frag"},
      {"A%26project_id%3DB2", "A1"},
      // Not the user's, or a project of another of the user's organizations.
      {"C", "C1"},
      {"A", "B1"},
  };
  for (const auto& f : foreign) activate(payloadFor(f.org, f.project, "e1"));
  // All the activations must have reached the callback before the checks, or an unchanged
  // selection would prove nothing.
  ASSERT_TRUE(
      testing::iterateUntil([&] { return activations_ == static_cast<int>(std::size(foreign)); }));
  clock_.advance(10s);
  testing::drainMainLoop();
  EXPECT_FALSE(windowShown());
  EXPECT_FALSE(orgs_->pendingStream);
  EXPECT_EQ(orgs_->queryParams(), "org_id=A&project_id=A1") << "the selection is unchanged";
  EXPECT_FALSE(testing::runUntilComplete(keyring()->read("selected_org_id")));
  EXPECT_TRUE(eventRequests().empty());
}

}  // namespace
}  // namespace sorvane
