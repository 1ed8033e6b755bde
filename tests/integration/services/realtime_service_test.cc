// The realtime channel against an in-process service: the ticket over HTTP,
// the events over a real WebSocket, the reconnection schedule on the manual
// clock.
#include "services/realtime_service.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "services/auth_service.h"
#include "services/http_client.h"
#include "services/notification_rate.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The service's side: sign-in, device registration, the ticket and the
// socket, each recorded.
class RealtimeServer {
 public:
  // Port 0 lets the system pick a free port, which is then read back from the server's own URI.
  // The handler without a path takes the requests that no more specific handler claims.
  RealtimeServer() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, &RealtimeServer::http, this, nullptr);
    soup_server_add_websocket_handler(server_, "/realtime/socket", nullptr, nullptr,
                                      &RealtimeServer::socket, this, nullptr);
    GError* error = nullptr;
    soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
    if (error != nullptr) throw std::runtime_error(error->message);
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    // The list and its URIs belong to the caller, so both are freed here.
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~RealtimeServer() {
    // Gives back the references taken in socket(), one for each connection ever accepted, closed
    // ones included.
    for (auto* client : clients_) g_object_unref(client);
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }

  // Comes without a scheme because the same port serves both http and ws; callers put the scheme
  // in front.
  [[nodiscard]] std::string base() const { return "127.0.0.1:" + std::to_string(port_); }
  [[nodiscard]] RealtimeService::Endpoints endpoints() const {
    return {"http://" + base() + "/realtime/ticket", "ws://" + base() + "/realtime/socket"};
  }

  // Sends to the newest connection and needs at least one, so tests wait for connected() first.
  void push(const std::string& frame) {
    soup_websocket_connection_send_text(clients_.back(), frame.c_str());
  }
  // Only starts the closing handshake; the client learns of it once the main loop runs, so callers
  // wait for its status to change.
  void dropClient() {
    soup_websocket_connection_close(clients_.back(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
  }
  [[nodiscard]] bool clientOpen() const {
    return !clients_.empty() &&
           soup_websocket_connection_get_state(clients_.back()) == SOUP_WEBSOCKET_STATE_OPEN;
  }

  // Read anew for each ticket request, so a change applies from the next request on.
  int ticketStatus = 200;
  // One entry per ticket request, refused ones included, so its size counts the connection
  // attempts.
  std::vector<std::map<std::string, std::string>> ticketRequestHeaders;
  std::vector<std::string> socketQueries;
  // Text the client sent over its sockets, in order of arrival.
  std::vector<std::string> received;

 private:
  static void http(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                   gpointer data) {
    auto* self = static_cast<RealtimeServer*>(data);
    const std::string target = path;
    std::string body = "{}";
    int status = 200;
    // Matched by ending, because the auth service's base address puts /api/v1/app in front; the
    // ticket path is compared whole.
    if (target.ends_with("/auth/login")) {
      body = json{{"user", {{"email", "ada@example.com"}}}, {"token", "tok"}}.dump();
    } else if (target.ends_with("/devices")) {
      status = 201;
      body = R"({"id":"d1"})";
    } else if (target == "/realtime/ticket") {
      std::map<std::string, std::string> headers;
      // The callback is a C function pointer, so the lambda captures nothing and reaches the map
      // through the user data pointer.
      soup_message_headers_foreach(
          soup_server_message_get_request_headers(message),
          [](const char* name, const char* value, gpointer out) {
            (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
          },
          &headers);
      self->ticketRequestHeaders.push_back(headers);
      status = self->ticketStatus;
      // The space and slash make the client's escaping visible, and the number tells tickets
      // apart: the first is "t k/1". The ticket is in the body even when ticketStatus is 401, so a
      // refusal rests on the status alone.
      body = json{{"ticket", "t k/" + std::to_string(self->ticketRequestHeaders.size())}}.dump();
    }
    // SOUP_MEMORY_COPY is needed because body is a local that ends with this call, before the
    // answer is written out.
    soup_server_message_set_status(message, static_cast<guint>(status), nullptr);
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, body.data(),
                                     body.size());
  }

  static void socket(SoupServer*, SoupServerMessage* message, const char*,
                     SoupWebsocketConnection* connection, gpointer data) {
    auto* self = static_cast<RealtimeServer*>(data);
    // A URI without a query gives null, which is recorded as an empty string so that there is one
    // entry per connection.
    const char* query = g_uri_get_query(soup_server_message_get_uri(message));
    self->socketQueries.emplace_back(query != nullptr ? query : "");
    // The handler is only lent the connection; this reference keeps it valid for push(),
    // dropClient() and clientOpen() until the destructor.
    self->clients_.push_back(SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection)));
    g_signal_connect(connection, "message",
                     G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer out) {
                       // The length comes from the bytes object, so the text is taken whole
                       // without relying on a terminator.
                       gsize size = 0;
                       const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                       static_cast<RealtimeServer*>(out)->received.emplace_back(text, size);
                     }),
                     self);
  }

  SoupServer* server_ = nullptr;
  int port_ = 0;
  // Oldest first, so back() is the connection made by the latest reconnection.
  std::vector<SoupWebsocketConnection*> clients_;
};

// Joins a real AuthService and RealtimeService to the server above, with timers on a clock that
// moves only when a test advances it. Network and bus traffic still needs the main loop, hence the
// two kinds of waiting: clock_.advance for delays, iterateUntil for messages.
class RealtimeServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keyring may hold a token from an earlier test, and each test has to begin signed out.
    testing::runUntilComplete(testing::keyring()->remove("auth_token"));
    auth_ = std::make_shared<AuthService>(testing::keyring(),
                                          "http://" + server_.base() + "/api/v1/app");
    testing::runUntilComplete(auth_->init());
    // The lowest factor every time, so the schedule is exact.
    realtime_ = std::make_shared<RealtimeService>(auth_, server_.endpoints(),
                                                  ReconnectBackoff([] { return 0.0; }));
    // Sorts notifications by payload: one with a null event_id stands for several events and is
    // kept as a summary, any other is recorded by its event id.
    realtime_->setLocalNotifier([this](const std::string& title, const std::optional<std::string>&,
                                       const std::optional<std::string>&,
                                       const std::string& payload) {
      const Json fields = Json::parse(payload);
      if (fields.at("event_id").is_null()) {
        summaries_.emplace_back(title, fields);
      } else {
        notified_.push_back(fields.at("event_id").get<std::string>());
      }
    });
    subscription_ = realtime_->addListener([this] { ++changes_; });
    // The program's private bus stands in for the system bus.
    bus_ = GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    // Started last, so the notifier and the listener are in place before anything can arrive.
    realtime_->start(bus_.get(), monitor_);
  }

  // logind's announcement around sleep, from the name logind owns.
  void prepareForSleep(bool sleeping) {
    // The name is claimed on first use and kept until TearDown. Claiming is asynchronous, so the
    // signal has to wait until the bus confirms the owner; a receiver that matches on the sender's
    // name would otherwise miss it.
    if (loginName_ == 0) {
      loginName_ = g_bus_own_name_on_connection(bus_.get(), "org.freedesktop.login1",
                                                G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                                nullptr, nullptr);
      ASSERT_TRUE(testing::iterateUntil([&] { return ownsLoginName(); }));
    }
    g_dbus_connection_emit_signal(bus_.get(), nullptr, "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "PrepareForSleep",
                                  g_variant_new("(b)", sleeping), nullptr);
    // Pushes the signal out to the bus before returning. Its delivery to the service still takes
    // turns of the main loop.
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
  }
  bool ownsLoginName() {
    // Asks the bus itself rather than relying on the local request. A failed call returns null and
    // counts as not owned, so the wait in prepareForSleep simply asks again.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.login1"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    return owned != FALSE;
  }
  void TearDown() override {
    // The service is stopped while the clock, the server and the bus it works with still exist.
    realtime_->dispose();
    if (loginName_ != 0) g_bus_unown_name(loginName_);
  }

  ::testing::AssertionResult connected() {
    // Both ends must agree: the client's status alone does not show that the server has stored a
    // connection for push() to use.
    return testing::iterateUntil(
        [&] { return realtime_->status() == RealtimeStatus::connected && server_.clientOpen(); });
  }

  // Declared first and so destroyed last: the timer source must outlive its installation and the
  // services that set timers on it.
  testing::ManualTimerSource clock_;
  ScopedTimerSource installed_{clock_};
  RealtimeServer server_;
  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<RealtimeService> realtime_;
  std::vector<std::string> notified_;
  // Notifications that name no event: their title and payload.
  std::vector<std::pair<std::string, Json>> summaries_;
  // Counts listener calls; tests compare it before and after a step rather than with a fixed
  // number.
  int changes_ = 0;
  Subscription subscription_;
  GRef<GDBusConnection> bus_;
  guint loginName_ = 0;
  // GIO's default unless a test sets one before SetUp.
  GNetworkMonitor* monitor_ = nullptr;
};

// A network monitor the test switches, telling of changes the two ways GIO's
// monitors do: "network-changed" (routes) and the "network-available"
// property alone (a network manager's view).
struct TestNetworkMonitor {
  // The parent instance has to be the first member, since GObject treats a pointer to this struct
  // as a pointer to its parent.
  GObject parent;
  gboolean available;
};
struct TestNetworkMonitorClass {
  // The parent class comes first for the same reason as in the instance struct.
  GObjectClass parent;
};
// Left empty because the signal and the properties are defined by the interface itself, and they
// are all that setNetwork uses.
void testNetworkMonitorInterface(GNetworkMonitorInterface*) {}
void testInitableInterface(GInitableIface* initable) {
  // GNetworkMonitor requires GInitable, so the type has to implement it; there is nothing to set
  // up, so it succeeds at once.
  initable->init = [](GInitable*, GCancellable*, GError**) -> gboolean { return TRUE; };
}
// Defines test_network_monitor_get_type and calls the two init functions below by their fixed
// names, so those names must match the prefix given here.
G_DEFINE_TYPE_WITH_CODE(TestNetworkMonitor, test_network_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, testInitableInterface)
                            G_IMPLEMENT_INTERFACE(G_TYPE_NETWORK_MONITOR,
                                                  testNetworkMonitorInterface))
void test_network_monitor_init(TestNetworkMonitor*) {}
void test_network_monitor_class_init(TestNetworkMonitorClass* klass) {
  auto* objects = G_OBJECT_CLASS(klass);
  // The ids are those given to the overridden properties below; the two sets of numbers must stay
  // in step.
  objects->get_property = [](GObject* object, guint id, GValue* value, GParamSpec*) {
    auto* self = reinterpret_cast<TestNetworkMonitor*>(object);
    if (id == 1) g_value_set_boolean(value, self->available);
    if (id == 2) g_value_set_boolean(value, FALSE);
    // Connectivity follows the same flag as availability, so the two properties never contradict
    // each other.
    if (id == 3) {
      g_value_set_enum(
          value, self->available ? G_NETWORK_CONNECTIVITY_FULL : G_NETWORK_CONNECTIVITY_LOCAL);
    }
  };
  // Properties of an interface have to be provided by the class that implements it. Overriding
  // keeps the interface's own definition and only assigns the id.
  g_object_class_override_property(objects, 1, "network-available");
  g_object_class_override_property(objects, 2, "network-metered");
  g_object_class_override_property(objects, 3, "connectivity");
}

class RealtimeServiceNetworkTest : public RealtimeServiceTest {
 protected:
  void SetUp() override {
    // GObject clears new instances, so available begins as FALSE: these tests start without a
    // network.
    network_ =
        static_cast<TestNetworkMonitor*>(g_object_new(test_network_monitor_get_type(), nullptr));
    // Must be set before the base SetUp, which hands monitor_ to start().
    monitor_ = G_NETWORK_MONITOR(network_);
    RealtimeServiceTest::SetUp();
  }
  void TearDown() override {
    // The service is disposed of first, then the test gives up its reference to the monitor.
    RealtimeServiceTest::TearDown();
    g_object_unref(network_);
  }

  // `byRoutes`: told with "network-changed", else by the property alone.
  void setNetwork(bool available, bool byRoutes) {
    // Set before either announcement, so a handler that reads the property back sees the new
    // value.
    network_->available = available ? TRUE : FALSE;
    if (byRoutes) {
      g_signal_emit_by_name(network_, "network-changed", network_->available);
    } else {
      // Announces the property without emitting "network-changed", so a service that listens to
      // that signal alone would miss it.
      g_object_notify(G_OBJECT(network_), "network-available");
    }
  }

  TestNetworkMonitor* network_ = nullptr;
};

TEST_F(RealtimeServiceTest, SignInConnectsWithATicketAndEventsArrive) {
  EXPECT_EQ(realtime_->status(), RealtimeStatus::disconnected);
  testing::runUntilComplete(auth_->login("ada@example.com", "p"));
  ASSERT_TRUE(connected());
  ASSERT_EQ(server_.ticketRequestHeaders.size(), 1u);
  EXPECT_EQ(server_.ticketRequestHeaders[0].at("Authorization"), "Bearer tok");
  EXPECT_EQ(server_.ticketRequestHeaders[0].count("Content-Type"), 0u) << "nothing but the token";
  // The ticket "t k/1" with its space and slash escaped.
  EXPECT_EQ(server_.socketQueries[0], "ticket=t%20k%2F1");
  EXPECT_TRUE(server_.received.empty()) << "a fresh process has nothing to resume";

  // Dropped silently: another type, not JSON, a member of the wrong type.
  server_.push(R"({"type":"ping"})");
  server_.push("not json");
  server_.push(R"({"type":"notification","event_id":"x","org_id":7})");
  // Frames keep their order on one socket, so once e1 is there the three bad ones before it have
  // been handled too. This one names its organization as organization_id, which must end up in
  // orgId() just like org_id.
  server_.push(R"({"type":"notification","event_id":"e1","organization_id":"o1","title":"Hi"})");
  ASSERT_TRUE(testing::iterateUntil([&] { return !realtime_->recentEvents().empty(); }));
  ASSERT_EQ(realtime_->recentEvents().size(), 1u);
  EXPECT_EQ(realtime_->recentEvents()[0].orgId(), "o1");
  EXPECT_EQ(notified_, std::vector<std::string>{"e1"});

  // Muted: the event is kept and listeners hear of it; no notification.
  realtime_->toggleMute();
  // Taken after toggleMute, so a change reported by the toggle itself does not count as news of
  // e2.
  const int before = changes_;
  server_.push(R"({"type":"notification","event_id":"e2"})");
  ASSERT_TRUE(testing::iterateUntil([&] { return realtime_->recentEvents().size() == 2; }));
  EXPECT_EQ(realtime_->recentEvents()[0].eventId(), "e2") << "newest first";
  EXPECT_GT(changes_, before);
  EXPECT_EQ(notified_, std::vector<std::string>{"e1"});
}

TEST_F(RealtimeServiceTest, ABurstRaisesAFewNotificationsAndOneSummaryOfTheRest) {
  testing::runUntilComplete(auth_->login("ada@example.com", "p"));
  ASSERT_TRUE(connected());
  // Far more than both the list of recent events and the notification limit hold, so each has to
  // drop or hold back.
  constexpr int kBurst = 10'000;
  for (int i = 0; i < kBurst; ++i) {
    // Only the last event names p2, so the project in the summary shows which event it was taken
    // from.
    server_.push(json{
        {"type", "notification"},
        {"event_id", "e" + std::to_string(i)},
        {"org_id", "o1"},
        {"project_id", i == kBurst - 1 ? "p2" : "p1"},
        {"stream",
         "s"}}.dump());
  }
  // Waits for the newest event instead of a count, because the list stops growing at
  // kMaxRecentEvents.
  ASSERT_TRUE(testing::iterateUntil([&] {
    const auto recent = realtime_->recentEvents();
    return !recent.empty() && recent.front().eventId() == "e9999";
  }));
  const auto recent = realtime_->recentEvents();
  ASSERT_EQ(recent.size(), RealtimeService::kMaxRecentEvents);
  for (std::size_t k = 0; k < recent.size(); ++k) {
    // For k = 0 this is e9999, for k = 1 e9998, and so on down the list.
    EXPECT_EQ(recent[k].eventId(), "e" + std::to_string(kBurst - 1 - k)) << "newest first";
  }
  EXPECT_EQ(notified_, (std::vector<std::string>{"e0", "e1", "e2", "e3", "e4"}));
  EXPECT_TRUE(summaries_.empty()) << "the rest waits for the end of the window";

  // Ends the window: of 10,000 events 5 were raised singly, leaving 9,995 for the summary.
  clock_.advance(NotificationRateLimit::kWindow);
  ASSERT_EQ(summaries_.size(), 1u);
  EXPECT_EQ(summaries_[0].first, "9995 more new events");
  const Json& payload = summaries_[0].second;
  EXPECT_EQ(payload.at("org_id"), "o1");
  EXPECT_TRUE(payload.at("event_id").is_null()) << "it opens no event";
  EXPECT_EQ(payload.at("project_id"), "p2") << "where the newest of them is";
  EXPECT_TRUE(payload.at("stream").is_null());
  EXPECT_EQ(notified_.size(), 5u);

  // Once the burst is over the next event is raised at once again.
  clock_.advance(NotificationRateLimit::kWindow);
  server_.push(R"({"type":"notification","event_id":"late"})");
  ASSERT_TRUE(testing::iterateUntil([&] { return notified_.size() == 6; }));
  EXPECT_EQ(notified_.back(), "late");
  // Still one: the second window held nothing back, so its end adds no summary.
  EXPECT_EQ(summaries_.size(), 1u);
}

TEST_F(RealtimeServiceTest, EventsHeldBackRaiseNoSummaryOnceMuted) {
  testing::runUntilComplete(auth_->login("ada@example.com", "p"));
  ASSERT_TRUE(connected());
  for (int i = 0; i < 8; ++i) {
    server_.push(json{{"type", "notification"}, {"event_id", "e" + std::to_string(i)}}.dump());
  }
  // Waits on the events, not the notifications, which stop at the limit: of the 8, 5 are raised
  // and 3 held back.
  ASSERT_TRUE(testing::iterateUntil([&] { return realtime_->recentEvents().size() == 8; }));
  EXPECT_EQ(notified_.size(), NotificationRateLimit::kPerWindow);
  // Muted after the events arrived but before the window ends, so the mute has to be looked at
  // again when the summary falls due.
  realtime_->toggleMute();
  clock_.advance(NotificationRateLimit::kWindow);
  EXPECT_TRUE(summaries_.empty());
}

TEST_F(RealtimeServiceTest, ADroppedConnectionComesBackOnTheScheduleAndResumes) {
  testing::runUntilComplete(auth_->login("ada@example.com", "p"));
  ASSERT_TRUE(connected());
  // Gives the client a last seen event to name when it resumes.
  server_.push(R"({"type":"notification","event_id":"e9"})");
  ASSERT_TRUE(testing::iterateUntil([&] { return !realtime_->recentEvents().empty(); }));

  server_.dropClient();
  ASSERT_TRUE(
      testing::iterateUntil([&] { return realtime_->status() == RealtimeStatus::disconnected; }));
  // The fixture's factor of 0.0 picks the low end of the spread, 80 % of 3 s, so the first retry
  // is due at exactly 2400 ms and 2399 ms is one short.
  clock_.advance(2399ms);
  // Lets a request that was started too early reach the server, where the count below would show
  // it.
  testing::drainMainLoop();
  EXPECT_EQ(server_.ticketRequestHeaders.size(), 1u) << "not before 80 % of 3 s";
  clock_.advance(1ms);
  ASSERT_TRUE(connected());
  EXPECT_EQ(server_.ticketRequestHeaders.size(), 2u);
  // The resume message is sent after the socket opens, so it can arrive later than connected()
  // returns.
  ASSERT_TRUE(testing::iterateUntil([&] { return !server_.received.empty(); }));
  EXPECT_EQ(json::parse(server_.received[0]), (json{{"last_seen_event_id", "e9"}}));
}

TEST_F(RealtimeServiceTest, ASilentOrOversizedConnectionIsDroppedAndComesBack) {
  testing::runUntilComplete(auth_->login("ada@example.com", "p"));
  ASSERT_TRUE(connected());
  // Frames keep it alive; a ping interval and its grace without any ends it.
  clock_.advance(39s);
  server_.push(R"({"type":"notification","event_id":"alive"})");
  ASSERT_TRUE(testing::iterateUntil([&] { return !realtime_->recentEvents().empty(); }));
  // 78 s since connecting but only 39 s since the last frame: the count starts again with each
  // frame. One second more makes 40 s of silence and ends the connection.
  clock_.advance(39s);
  EXPECT_EQ(realtime_->status(), RealtimeStatus::connected);
  clock_.advance(1s);
  EXPECT_EQ(realtime_->status(), RealtimeStatus::disconnected);
  // The first step of the schedule, 80 % of 3 s.
  clock_.advance(2400ms);
  ASSERT_TRUE(connected());

  // A frame past the limit of every answer costs that frame and the
  // connection, not the channel.
  server_.push(R"({"type":"notification","event_id":")" +
               std::string(detail::TimeoutClient::kMaxBodyBytes, 'x') + R"("})");
  ASSERT_TRUE(
      testing::iterateUntil([&] { return realtime_->status() == RealtimeStatus::disconnected; }));
  // Enough for the second step of the schedule, 80 % of 6 s.
  clock_.advance(4800ms);
  ASSERT_TRUE(connected());
  server_.push(R"({"type":"notification","event_id":"small"})");
  // The two are "alive" from the first connection and "small" from the third, so the list outlives
  // reconnections.
  ASSERT_TRUE(testing::iterateUntil([&] { return realtime_->recentEvents().size() == 2; }));
  EXPECT_EQ(realtime_->recentEvents()[0].eventId(), "small");
  EXPECT_EQ(realtime_->recentEvents().size(), 2u) << "only the oversized frame was lost";
}

TEST_F(RealtimeServiceTest, AnEventOfAMebibyteArrivesOnItsConnection) {
  testing::runUntilComplete(auth_->login("ada@example.com", "p"));
  ASSERT_TRUE(connected());
  // Far past libsoup's own limit of 128 KiB, which would drop the
  // connection; the resume would then name the event before this one, and a
  // service replaying from there would send it again after every reconnect.
  const std::string longBody(std::size_t{1} << 20, 'b');
  server_.push(json{{"type", "notification"}, {"event_id", "large"}, {"body", longBody}}.dump());
  // Sent behind the large one to show that the same connection still delivers afterwards.
  server_.push(R"({"type":"notification","event_id":"next"})");
  // Also stops when the connection is lost, so that case fails at once on the status check below
  // instead of waiting for events that cannot come.
  ASSERT_TRUE(testing::iterateUntil([&] {
    return realtime_->recentEvents().size() == 2 ||
           realtime_->status() != RealtimeStatus::connected;
  }));
  ASSERT_EQ(realtime_->status(), RealtimeStatus::connected);
  EXPECT_EQ(realtime_->recentEvents()[0].eventId(), "next");
  EXPECT_EQ(realtime_->recentEvents()[1].body(), longBody);
  EXPECT_EQ(server_.ticketRequestHeaders.size(), 1u) << "no reconnection";
}

TEST_F(RealtimeServiceTest, WakingUpBringsAWaitingReconnectionForwardOnce) {
  // Refused tickets keep the service waiting for its next attempt, the state in which waking up
  // matters.
  server_.ticketStatus = 401;
  testing::runUntilComplete(auth_->login("ada@example.com", "p"));
  // Both conditions are needed: the request is recorded before its answer reaches the client, and
  // only after the refusal is a retry waiting.
  ASSERT_TRUE(testing::iterateUntil([&] {
    return server_.ticketRequestHeaders.size() == 1 &&
           realtime_->status() == RealtimeStatus::disconnected;
  }));
  prepareForSleep(true);
  prepareForSleep(false);
  // At once, without the clock moving.
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.ticketRequestHeaders.size() == 2; }));
  ASSERT_TRUE(
      testing::iterateUntil([&] { return realtime_->status() == RealtimeStatus::disconnected; }));
  // The schedule goes on where it was: 4.8 s, not 2.4 s.
  clock_.advance(4799ms);
  // Also handles whatever is left of the sleep signals, so a second early attempt would show in
  // the count.
  testing::drainMainLoop();
  EXPECT_EQ(server_.ticketRequestHeaders.size(), 2u);
  clock_.advance(1ms);
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.ticketRequestHeaders.size() == 3; }));

  // Connected, nothing is waiting: waking changes nothing.
  server_.ticketStatus = 200;
  ASSERT_TRUE(
      testing::iterateUntil([&] { return realtime_->status() == RealtimeStatus::disconnected; }));
  // The third step, 80 % of 12 s.
  clock_.advance(9600ms);
  ASSERT_TRUE(connected());
  prepareForSleep(false);
  testing::drainMainLoop();
  // The four are sign-in, waking up, and the retries after 4.8 s and 9.6 s; the last waking adds
  // none.
  EXPECT_EQ(server_.ticketRequestHeaders.size(), 4u);
  EXPECT_EQ(realtime_->status(), RealtimeStatus::connected);
}

TEST_F(RealtimeServiceNetworkTest, TheNetworkComingBackBringsAWaitingReconnectionForward) {
  server_.ticketStatus = 401;
  testing::runUntilComplete(auth_->login("ada@example.com", "p"));
  ASSERT_TRUE(testing::iterateUntil([&] {
    return server_.ticketRequestHeaders.size() == 1 &&
           realtime_->status() == RealtimeStatus::disconnected;
  }));
  // Ticket requests so far. The clock stands still throughout this test, so each further one must
  // come from a network change.
  std::size_t asked = 1;
  // One round for each way of announcing a change. In the first, the loss only repeats the
  // monitor's initial state; in the second, it is a real change from available.
  for (const bool byRoutes : {true, false}) {
    setNetwork(false, byRoutes);
    testing::drainMainLoop();
    EXPECT_EQ(server_.ticketRequestHeaders.size(), asked) << "losing the network brings nothing";
    setNetwork(true, byRoutes);
    // At once, without the clock moving.
    ASSERT_TRUE(testing::iterateUntil([&] {
      return server_.ticketRequestHeaders.size() == asked + 1;
    })) << byRoutes;
    ++asked;
    // The new attempt is refused as well, which leaves a reconnection waiting for the repeated
    // announcement to bring forward wrongly.
    ASSERT_TRUE(
        testing::iterateUntil([&] { return realtime_->status() == RealtimeStatus::disconnected; }));
    // Told again that it is there: not a return.
    setNetwork(true, byRoutes);
    testing::drainMainLoop();
    EXPECT_EQ(server_.ticketRequestHeaders.size(), asked);
  }
}

TEST_F(RealtimeServiceTest, RefusedTicketsBackOffAndSigningOutStopsEverything) {
  server_.ticketStatus = 401;
  testing::runUntilComplete(auth_->login("ada@example.com", "p"));
  // 2.4, 4.8, 9.6, 24, 48 and again 48 seconds apart.
  std::size_t tickets = 0;
  // Each is 80 % of its full step: 3, 6, 12, 30 and 60 s, where 60 is the ceiling and therefore
  // repeats.
  for (const auto delay : {2400ms, 4800ms, 9600ms, 24000ms, 48000ms, 48000ms}) {
    // The refusal has to reach the client before the clock moves; otherwise the next timer would
    // not be set yet and the advance would pass it by.
    ASSERT_TRUE(testing::iterateUntil([&] {
      return server_.ticketRequestHeaders.size() == tickets + 1 &&
             realtime_->status() == RealtimeStatus::disconnected;
    }));
    ++tickets;
    clock_.advance(delay - 1ms);
    testing::drainMainLoop();
    EXPECT_EQ(server_.ticketRequestHeaders.size(), tickets) << delay.count();
    // The last millisecond makes the retry due; its request is awaited at the top of the next
    // round, or after the loop for the last one.
    clock_.advance(1ms);
  }
  ASSERT_TRUE(testing::iterateUntil([&] {
    return server_.ticketRequestHeaders.size() == tickets + 1 &&
           realtime_->status() == RealtimeStatus::disconnected;
  }));

  // Signed out while the retry after the seventh refusal is waiting, so that timer has to be
  // cancelled.
  testing::runUntilComplete(auth_->logout());
  EXPECT_EQ(realtime_->status(), RealtimeStatus::disconnected);
  // Well past the longest delay of 48 s, so a timer left behind would have fired.
  clock_.advance(120s);
  testing::drainMainLoop();
  EXPECT_EQ(server_.ticketRequestHeaders.size(), tickets + 1) << "no reconnection once signed out";
}

}  // namespace
}  // namespace sorvane
