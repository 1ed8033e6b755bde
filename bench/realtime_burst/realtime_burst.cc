// Burst benchmark: what 1,000 realtime events pushed within one second do to
// the client's main loop, next to a bare WebSocket client that only counts
// the same frames (the yardstick: this machine is shared and noisy).
//
// The service (sign-in, ticket, socket, emoji pictures) and the desktop's
// notification server each run on a thread and main context of their own, so
// their work is not taken for the client's. The client is the real one: a
// signed-in AuthService and a RealtimeService raising its notifications
// through NotificationService (libnotify thread, emoji cache, D-Bus). Past
// its rate the client sums a burst up: a few notifications, then one summary
// when the rate window ends; a client round waits for that summary and then
// for the window to close, so each round starts with the rate's full room.
//
// A G_PRIORITY_HIGH timer ticks every millisecond on the main loop; a stall is
// the gap between two ticks less that millisecond, recorded from the start of
// a burst until its last frame has been received. Rounds alternate between
// yardstick and client; each round pushes two identical bursts with a pause
// between them.
//
// Usage: realtime_burst [ROUNDS]   (inside a private session bus; see run)
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <sys/resource.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/future.h"
#include "core/gref.h"
#include "services/auth_service.h"
#include "services/notification_rate.h"
#include "services/notification_service.h"
#include "services/realtime_service.h"
#include "support/keyring.h"
#include "utils/cache_files.h"

namespace {

using namespace std::chrono_literals;
using sorvane::Future;
using sorvane::GRef;

constexpr int kFramesPerBurst = 1000;
constexpr auto kBurstLength = 1s;
constexpr auto kPauseBetweenBursts = 500ms;
constexpr auto kWaitLimit = 60s;
constexpr std::array<const char*, 6> kEmojiCodes = {"1f514", "1f600", "1f680",
                                                    "1f4b0", "2705",  "1f6a8"};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "realtime_burst: %s\n", what.c_str());
  std::exit(1);
}

// Runs `work` on `context`'s thread.
void invokeOn(GMainContext* context, std::function<void()> work) {
  g_main_context_invoke_full(
      context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Iterates the main loop until `done()` holds; fails the run after the limit.
template <typename Predicate>
void iterateUntil(Predicate done, const char* what) {
  bool expired = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(std::chrono::milliseconds(kWaitLimit).count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (expired) fail(std::string("timed out waiting for ") + what);
  g_source_remove(timer);
}

void await(const Future<void>& future, const char* what) {
  iterateUntil([&] { return future.isReady(); }, what);
  future.get();
}

// Lets the main loop run for `length` (the pause between bursts).
void runFor(std::chrono::milliseconds length) {
  bool over = false;
  g_timeout_add(
      static_cast<guint>(length.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &over);
  while (!over) g_main_context_iteration(nullptr, TRUE);
}

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A thread running a main context of its own, for the service and the
// notification server.
class ContextThread {
 public:
  explicit ContextThread(const char* name) : context_(g_main_context_new()) {
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = g_thread_new(name, &ContextThread::run, this);
  }
  ~ContextThread() {
    g_main_loop_quit(loop_);
    g_thread_join(thread_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  ContextThread(const ContextThread&) = delete;
  ContextThread& operator=(const ContextThread&) = delete;

  [[nodiscard]] GMainContext* context() const { return context_; }

  // Runs `work` on the thread and waits for it: for setting up and tearing
  // down only, never while measuring.
  template <typename F>
  auto call(F work) -> decltype(work()) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    invokeOn(context_, [&task] { task(); });
    return result.get();
  }

 private:
  static gpointer run(gpointer data) {
    auto* self = static_cast<ContextThread*>(data);
    // Sources that GLib, GIO and libsoup create on this thread attach here.
    g_main_context_push_thread_default(self->context_);
    g_main_loop_run(self->loop_);
    g_main_context_pop_thread_default(self->context_);
    return nullptr;
  }

  GMainContext* context_;
  GMainLoop* loop_;
  GThread* thread_;
};

std::string smallPng() {
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 64);
  gdk_pixbuf_fill(picture, 0xdf135cff);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(picture, &buffer, &size, "png", &error, nullptr)) {
    fail(std::string("cannot make the emoji picture: ") + error->message);
  }
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(picture);
  return bytes;
}

// The service's side: sign-in, device registration, the realtime ticket, two
// sockets (the client's and the yardstick's) and the object store's emoji
// pictures. Everything of libsoup's here lives on the service's thread.
class BurstService {
 public:
  enum Socket { kClient = 0, kYardstick = 1 };

  BurstService() : thread_("burst-service"), png_(smallPng()) {
    port_ = thread_.call([this] { return listen(); });
  }
  ~BurstService() {
    thread_.call([this] {
      for (auto* socket : sockets_) {
        if (socket != nullptr) g_object_unref(socket);
      }
      soup_server_disconnect(server_);
      g_object_unref(server_);
      return 0;
    });
  }
  BurstService(const BurstService&) = delete;
  BurstService& operator=(const BurstService&) = delete;

  [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  [[nodiscard]] std::string socketUrl(Socket which) const {
    return "ws://127.0.0.1:" + std::to_string(port_) +
           (which == kClient ? "/realtime/socket" : "/bare/socket");
  }
  [[nodiscard]] int emojiDownloads() const { return emojiDownloads_.load(); }
  [[nodiscard]] bool socketOpen(Socket which) {
    return thread_.call([this, which] {
      return sockets_[which] != nullptr &&
             soup_websocket_connection_get_state(sockets_[which]) == SOUP_WEBSOCKET_STATE_OPEN;
    });
  }

  // Pushes kFramesPerBurst notification frames on `which`, evenly over
  // kBurstLength, with event ids `prefix`-0, `prefix`-1, …
  void burst(Socket which, std::string prefix) {
    invokeOn(thread_.context(),
             [this, which, prefix = std::move(prefix)] { startBurst(which, prefix); });
  }

  static std::string eventId(const std::string& prefix, int index) {
    return prefix + "-" + std::to_string(index);
  }

 private:
  struct Pacing {
    BurstService* service;
    SoupWebsocketConnection* socket;
    std::vector<std::string> frames;
    std::size_t sent = 0;
    gint64 start = 0;
  };

  int listen() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, &BurstService::http, this, nullptr);
    soup_server_add_websocket_handler(server_, "/realtime/socket", nullptr, nullptr,
                                      &BurstService::socket, this, nullptr);
    soup_server_add_websocket_handler(server_, "/bare/socket", nullptr, nullptr,
                                      &BurstService::socket, this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      fail(std::string("cannot listen: ") + error->message);
    }
    GSList* uris = soup_server_get_uris(server_);
    const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return port;
  }

  static void http(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                   gpointer data) {
    auto* self = static_cast<BurstService*>(data);
    const std::string target = path;
    int status = 200;
    std::string body;
    std::string type = "application/json";
    if (target == "/api/v1/app/auth/login" || target == "/api/v1/app/auth/me") {
      body = nlohmann::json{{"user", {{"email", "bench@sorvane.dev"}, {"organizations", {}}}},
                            {"token", "bench-token"}}
                 .dump();
    } else if (target == "/api/v1/app/devices") {
      status = 201;
      body = R"({"id":"bench-device"})";
    } else if (target == "/realtime/ticket") {
      body = R"({"ticket":"bench-ticket"})";
    } else if (target.starts_with("/objects/emojis/emoji_u") && target.ends_with(".png")) {
      ++self->emojiDownloads_;
      body = self->png_;
      type = "image/png";
    } else {
      status = 404;
      body = "{}";
    }
    soup_server_message_set_status(message, static_cast<guint>(status), nullptr);
    soup_server_message_set_response(message, type.c_str(), SOUP_MEMORY_COPY, body.data(),
                                     body.size());
  }

  static void socket(SoupServer*, SoupServerMessage*, const char* path,
                     SoupWebsocketConnection* connection, gpointer data) {
    auto* self = static_cast<BurstService*>(data);
    SoupWebsocketConnection*& slot =
        self->sockets_[std::string(path) == "/realtime/socket" ? kClient : kYardstick];
    if (slot != nullptr) g_object_unref(slot);
    slot = SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection));
  }

  void startBurst(Socket which, const std::string& prefix) {
    if (sockets_[which] == nullptr) fail("no socket to push the burst on");
    auto* pacing = new Pacing{this, sockets_[which], {}, 0, 0};
    pacing->frames.reserve(kFramesPerBurst);
    for (int i = 0; i < kFramesPerBurst; ++i) {
      const char* code = kEmojiCodes[static_cast<std::size_t>(i) % kEmojiCodes.size()];
      pacing->frames.push_back(nlohmann::json{
          {"type", "notification"},
          {"event_id", eventId(prefix, i)},
          {"org_id", "org-" + std::to_string(i % 3)},
          {"project_id", "project-" + std::to_string(i % 5)},
          {"stream", i % 2 == 0 ? "orders" : "signups"},
          {"title", (i % 2 == 0 ? "Order #" : "New sign-up #") + std::to_string(1000 + i)},
          {"body", "Customer " + std::to_string(i * 7 % 113) + " paid €" +
                       std::to_string(10 + i % 90) + ".00 with card ending " +
                       std::to_string(1000 + i * 13 % 9000)},
          {"emoji", code},
          {"icon_image", std::string("emoji_u") + code},
          {"icon_bg", "#EEF2F4"}}.dump());
    }
    pacing->start = g_get_monotonic_time();
    GSource* timer = g_timeout_source_new(1);
    g_source_set_priority(timer, G_PRIORITY_HIGH);
    g_source_set_callback(timer, &BurstService::pace, pacing,
                          [](gpointer data) { delete static_cast<Pacing*>(data); });
    g_source_attach(timer, thread_.context());
    g_source_unref(timer);
  }

  // Sends every frame that is due by now: frame i goes at i × (burst length
  // / frames), however late the timer fires.
  static gboolean pace(gpointer data) {
    auto* pacing = static_cast<Pacing*>(data);
    const gint64 elapsed = g_get_monotonic_time() - pacing->start;
    const auto spacing =
        std::chrono::duration_cast<std::chrono::microseconds>(kBurstLength).count() /
        kFramesPerBurst;
    const auto due = std::min<std::size_t>(pacing->frames.size(),
                                           static_cast<std::size_t>(elapsed / spacing) + 1);
    for (; pacing->sent < due; ++pacing->sent) {
      soup_websocket_connection_send_text(pacing->socket, pacing->frames[pacing->sent].c_str());
    }
    return pacing->sent < pacing->frames.size() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }

  ContextThread thread_;
  std::string png_;
  int port_ = 0;
  SoupServer* server_ = nullptr;
  std::array<SoupWebsocketConnection*, 2> sockets_{};
  std::atomic<int> emojiDownloads_{0};
};

// The desktop's notification server on the private session bus, on a thread
// and bus connection of its own. It only counts Notify calls, and among them
// the summaries of a burst.
class NotificationServer {
 public:
  NotificationServer() : thread_("burst-notify") {
    thread_.call([this] {
      start();
      return 0;
    });
  }
  ~NotificationServer() {
    thread_.call([this] {
      g_dbus_connection_unregister_object(bus_, registration_);
      g_object_unref(bus_);
      return 0;
    });
  }
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  [[nodiscard]] long calls() const { return calls_.load(); }
  [[nodiscard]] long summaries() const { return summaries_.load(); }

  // Iterates the main loop until `count` calls have arrived in all.
  void waitForCalls(long count) {
    waitingFor_ = count;
    iterateUntil([&] { return calls_.load() >= count; }, "the Notify calls");
  }
  void waitForSummaries(long count) {
    waitingForSummary_ = count;
    iterateUntil([&] { return summaries_.load() >= count; }, "the burst's summary");
  }

 private:
  static constexpr char kPath[] = "/org/freedesktop/Notifications";
  static constexpr char kInterface[] = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

  void start() {
    GError* error = nullptr;
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr) fail("no session bus");
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus_ == nullptr) fail(std::string("cannot reach the session bus: ") + error->message);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, &error);
    if (node == nullptr) fail(error->message);
    static const GDBusInterfaceVTable vtable = {&NotificationServer::onCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, kPath, node->interfaces[0], &vtable,
                                                      this, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (registration_ == 0) fail(error->message);
    // Requested synchronously, so the name is ours before any client calls.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) fail(std::string("cannot own the notification name: ") + error->message);
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    if (result != 1) fail("another notification server owns the name");
  }

  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<NotificationServer*>(data);
    const std::string name = method;
    if (name == "GetCapabilities") {
      const gchar* caps[] = {"actions", "body", "icon-static", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(ssss)", "burst-server", "sorvane", "1.0", "1.2"));
    } else if (name == "Notify") {
      const long count = ++self->calls_;
      const gchar* summary = nullptr;
      g_variant_get_child(parameters, 3, "&s", &summary);
      if (std::string_view(summary).find(" more new event") != std::string_view::npos &&
          ++self->summaries_ == self->waitingForSummary_.load()) {
        g_main_context_wakeup(g_main_context_default());
      }
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(u)", static_cast<guint32>(count)));
      // Wakes the main loop only for the call it waits for.
      if (count == self->waitingFor_.load()) g_main_context_wakeup(g_main_context_default());
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  ContextThread thread_;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  std::atomic<long> calls_{0};
  std::atomic<long> waitingFor_{-1};
  std::atomic<long> summaries_{0};
  std::atomic<long> waitingForSummary_{-1};
};

struct Stall {
  double maxMs = 0;
  double p99Ms = 0;
  double windowMs = 0;
  // What the main thread did during the largest gap: CPU time it used, and
  // how often the kernel took the CPU away (another process ran) or it gave
  // it up (it waited on something). A busy loop shows CPU time; a machine
  // that is only busy elsewhere shows involuntary switches and little CPU.
  double maxCpuMs = 0;
  long maxInvoluntary = 0;
  long maxVoluntary = 0;
  // When the largest gap ended, from the start of the burst.
  double maxAtMs = 0;
};

// Ticks every millisecond at G_PRIORITY_HIGH on the main loop and keeps how
// late each tick came.
class StallMeter {
 public:
  StallMeter() {
    lates_.reserve(4096);
    last_ = sample();
    start_ = last_.wall;
    tag_ = g_timeout_add_full(G_PRIORITY_HIGH, 1, &StallMeter::tick, this, nullptr);
  }
  ~StallMeter() {
    if (tag_ != 0) g_source_remove(tag_);
  }
  StallMeter(const StallMeter&) = delete;
  StallMeter& operator=(const StallMeter&) = delete;

  Stall stop() {
    // The stretch since the last tick counts too: a stall at the very end
    // would otherwise go unseen.
    record();
    g_source_remove(std::exchange(tag_, 0));
    Stall stall;
    stall.windowMs = static_cast<double>(last_.wall - start_) / 1000.0;
    stall.maxMs = static_cast<double>(worst_.late) / 1000.0;
    stall.maxCpuMs = static_cast<double>(worst_.cpu) / 1000.0;
    stall.maxInvoluntary = worst_.involuntary;
    stall.maxVoluntary = worst_.voluntary;
    stall.maxAtMs = static_cast<double>(worst_.at - start_) / 1000.0;
    std::sort(lates_.begin(), lates_.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(lates_.size())));
    stall.p99Ms = static_cast<double>(lates_[std::max<std::size_t>(rank, 1) - 1]) / 1000.0;
    return stall;
  }

 private:
  struct Sample {
    gint64 wall = 0;
    gint64 cpu = 0;
    long involuntary = 0;
    long voluntary = 0;
  };
  struct Gap {
    gint64 at = 0;
    gint64 late = -1;
    gint64 cpu = 0;
    long involuntary = 0;
    long voluntary = 0;
  };

  static Sample sample() {
    Sample now;
    now.wall = g_get_monotonic_time();
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    now.cpu = static_cast<gint64>(cpu.tv_sec) * 1000000 + cpu.tv_nsec / 1000;
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    now.involuntary = usage.ru_nivcsw;
    now.voluntary = usage.ru_nvcsw;
    return now;
  }

  static gboolean tick(gpointer data) {
    static_cast<StallMeter*>(data)->record();
    return G_SOURCE_CONTINUE;
  }
  void record() {
    const Sample now = sample();
    const gint64 late = std::max<gint64>(0, now.wall - last_.wall - 1000);
    lates_.push_back(late);
    if (late > worst_.late) {
      worst_ = {now.wall, late, now.cpu - last_.cpu, now.involuntary - last_.involuntary,
                now.voluntary - last_.voluntary};
    }
    last_ = now;
  }

  std::vector<gint64> lates_;
  gint64 start_ = 0;
  Sample last_;
  Gap worst_;
  guint tag_ = 0;
};

struct YardstickRound {
  std::array<Stall, 2> bursts;
};

struct ClientRound {
  std::array<Stall, 2> bursts;
  // From the last frame received until the server has the notifications the
  // rate lets through: after burst 1 its first window's worth, after burst 2
  // the summary of the rest.
  std::array<Stall, 2> tails;
  std::array<long, 4> rssKiB{};  // before, after burst 1, after burst 2, after every call
  long notifyCalls = 0;
  int emojiDownloads = 0;
  std::size_t recentEvents = 0;
};

// A bare libsoup WebSocket client on the main loop that only counts frames.
class Yardstick {
 public:
  explicit Yardstick(const std::string& url) {
    session_ = GRef<SoupSession>::adopt(soup_session_new());
    auto message = GRef<SoupMessage>::adopt(soup_message_new("GET", url.c_str()));
    bool done = false;
    GAsyncResult* result = nullptr;
    struct Wait {
      bool* done;
      GAsyncResult** result;
    } wait{&done, &result};
    soup_session_websocket_connect_async(
        session_.get(), message.get(), nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
        [](GObject*, GAsyncResult* finished, gpointer data) {
          auto* w = static_cast<Wait*>(data);
          *w->result = G_ASYNC_RESULT(g_object_ref(finished));
          *w->done = true;
        },
        &wait);
    iterateUntil([&] { return done; }, "the yardstick's socket");
    GError* error = nullptr;
    socket_ = GRef<SoupWebsocketConnection>::adopt(
        soup_session_websocket_connect_finish(session_.get(), result, &error));
    g_object_unref(result);
    if (!socket_) fail(std::string("yardstick cannot connect: ") + error->message);
    g_signal_connect(socket_.get(), "message",
                     G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes*, gpointer count) {
                       ++*static_cast<int*>(count);
                     }),
                     &frames);
  }

  int frames = 0;

 private:
  GRef<SoupSession> session_;
  GRef<SoupWebsocketConnection> socket_;
};

class Bench {
 public:
  Bench() {
    sorvane::detach(sorvane::NotificationService::init({}, service_.base() + "/objects"));
    bus_ = GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    auth_ = std::make_shared<sorvane::AuthService>(sorvane::testing::keyring(),
                                                   service_.base() + "/api/v1/app");
    await(auth_->init(), "the session to load");
    await(auth_->login("bench@sorvane.dev", "bench"), "sign-in");
    realtime_ = std::make_shared<sorvane::RealtimeService>(
        auth_, sorvane::RealtimeService::Endpoints{service_.base() + "/realtime/ticket",
                                                   service_.socketUrl(BurstService::kClient)});
    // Counted here rather than read from recentEvents(), which holds only the
    // last 100. Nothing else notifies during a burst: the status stays put.
    listening_ = realtime_->addListener([this] { ++clientFrames_; });
    realtime_->start(bus_.get());
    iterateUntil(
        [&] {
          return realtime_->status() == sorvane::RealtimeStatus::connected &&
                 service_.socketOpen(BurstService::kClient);
        },
        "the client's connection");
    yardstick_ = std::make_unique<Yardstick>(service_.socketUrl(BurstService::kYardstick));
    iterateUntil([&] { return service_.socketOpen(BurstService::kYardstick); },
                 "the yardstick's connection");
  }
  ~Bench() {
    listening_.reset();
    realtime_->dispose();
  }

  YardstickRound yardstickRound(int round) {
    YardstickRound result;
    for (int burst = 0; burst < 2; ++burst) {
      if (burst == 1) runFor(kPauseBetweenBursts);
      yardstick_->frames = 0;
      StallMeter meter;
      service_.burst(BurstService::kYardstick,
                     "y" + std::to_string(round) + "." + std::to_string(burst));
      iterateUntil([&] { return yardstick_->frames >= kFramesPerBurst; }, "the yardstick burst");
      result.bursts[burst] = meter.stop();
    }
    return result;
  }

  ClientRound clientRound(int round) {
    ClientRound result;
    clearEmojiCache();
    const int downloadsBefore = service_.emojiDownloads();
    const long callsBefore = notifications_.calls();
    const long summariesBefore = notifications_.summaries();
    result.rssKiB[0] = residentKiB();
    std::string lastId;
    for (int burst = 0; burst < 2; ++burst) {
      if (burst == 1) runFor(kPauseBetweenBursts);
      const std::string prefix = "c" + std::to_string(round) + "." + std::to_string(burst);
      lastId = BurstService::eventId(prefix, kFramesPerBurst - 1);
      clientFrames_ = 0;
      {
        StallMeter meter;
        service_.burst(BurstService::kClient, prefix);
        iterateUntil([&] { return clientFrames_ >= kFramesPerBurst; }, "the client burst");
        result.bursts[burst] = meter.stop();
      }
      result.rssKiB[burst + 1] = residentKiB();
      StallMeter tail;
      if (burst == 0) {
        notifications_.waitForCalls(callsBefore +
                                    static_cast<long>(sorvane::NotificationRateLimit::kPerWindow));
      } else {
        notifications_.waitForSummaries(summariesBefore + 1);
      }
      result.tails[burst] = tail.stop();
    }
    result.rssKiB[3] = residentKiB();
    result.notifyCalls = notifications_.calls() - callsBefore;
    // The window the summary opened closes without anything held.
    runFor(sorvane::NotificationRateLimit::kWindow);
    result.emojiDownloads = service_.emojiDownloads() - downloadsBefore;
    const auto recent = realtime_->recentEvents();
    result.recentEvents = recent.size();
    if (realtime_->status() != sorvane::RealtimeStatus::connected)
      fail("the client lost its connection");
    if (recent.empty() || recent.front().eventId() != lastId)
      fail("the client missed the last event");
    return result;
  }

 private:
  // Each client round starts without pictures, so its first burst downloads
  // them and its second one finds them cached.
  static void clearEmojiCache() {
    const auto directory = sorvane::privateCacheDirectory();
    if (!directory) fail("no private cache directory");
    for (const char* code : kEmojiCodes) {
      g_remove((*directory + "/sorvane_emoji_" + code + ".png").c_str());
    }
  }

  BurstService service_;
  NotificationServer notifications_;
  GRef<GDBusConnection> bus_;
  std::shared_ptr<sorvane::AuthService> auth_;
  std::shared_ptr<sorvane::RealtimeService> realtime_;
  sorvane::Subscription listening_;
  int clientFrames_ = 0;
  std::unique_ptr<Yardstick> yardstick_;
};

template <typename T, typename F>
std::pair<double, double> medianAndWorst(const std::vector<T>& rounds, F value) {
  std::vector<double> values;
  values.reserve(rounds.size());
  for (const auto& round : rounds) values.push_back(value(round));
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.back()};
}

void printRow(const char* label, std::pair<double, double> a, std::pair<double, double> b,
              std::pair<double, double> c, std::pair<double, double> d) {
  std::printf("%-28s %8.2f %8.2f   %8.2f %8.2f   %8.2f %8.2f   %8.2f %8.2f\n", label, a.first,
              a.second, b.first, b.second, c.first, c.second, d.first, d.second);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // A cache directory of the run's own, so a picture left by another run
  // does not spare a download.
  gchar* cache = g_dir_make_tmp("sorvane-burst-XXXXXX", nullptr);
  if (cache == nullptr) fail("cannot make a cache directory");
  g_setenv("XDG_CACHE_HOME", cache, TRUE);
  // A private session bus with its own keyring: the notification server
  // below owns the notification name there without competing.
  sorvane::testing::usePrivateKeyring();

  std::vector<YardstickRound> yardsticks;
  std::vector<ClientRound> clients;
  {
    Bench bench;
    std::printf(
        "round  variant     burst  max ms (cpu ms, preempted, waited, at ms)  p99 ms  window ms  "
        "| tail max ms  Notify  downloads  recent  RSS KiB (before, burst 1, burst 2, all "
        "calls)\n");
    for (int round = 1; round <= rounds; ++round) {
      yardsticks.push_back(bench.yardstickRound(round));
      clients.push_back(bench.clientRound(round));
      for (int burst = 0; burst < 2; ++burst) {
        const Stall& y = yardsticks.back().bursts[burst];
        std::printf("%5d  yardstick   %5d  %6.2f (%6.2f, %3ld, %3ld, %6.1f)  %6.2f  %9.1f  |\n",
                    round, burst + 1, y.maxMs, y.maxCpuMs, y.maxInvoluntary, y.maxVoluntary,
                    y.maxAtMs, y.p99Ms, y.windowMs);
      }
      const ClientRound& c = clients.back();
      for (int burst = 0; burst < 2; ++burst) {
        const Stall& s = c.bursts[burst];
        std::printf(
            "%5d  client      %5d  %6.2f (%6.2f, %3ld, %3ld, %6.1f)  %6.2f  %9.1f  | %11.2f", round,
            burst + 1, s.maxMs, s.maxCpuMs, s.maxInvoluntary, s.maxVoluntary, s.maxAtMs, s.p99Ms,
            s.windowMs, c.tails[burst].maxMs);
        if (burst == 1) {
          std::printf("  %6ld  %9d  %6zu  %ld, %ld, %ld, %ld", c.notifyCalls, c.emojiDownloads,
                      c.recentEvents, c.rssKiB[0], c.rssKiB[1], c.rssKiB[2], c.rssKiB[3]);
        }
        std::printf("\n");
      }
      std::fflush(stdout);
    }
  }

  std::printf("\nSummary over %d rounds (%d frames in %lld ms per burst; median / worst)\n", rounds,
              kFramesPerBurst,
              static_cast<long long>(std::chrono::milliseconds(kBurstLength).count()));
  std::printf("%-28s %17s   %17s   %17s   %17s\n", "", "burst 1 max ms", "burst 1 p99 ms",
              "burst 2 max ms", "burst 2 p99 ms");
  auto stallRow = [](const char* label, const auto& rows, auto pick) {
    printRow(label, medianAndWorst(rows, [&](const auto& r) { return pick(r)[0].maxMs; }),
             medianAndWorst(rows, [&](const auto& r) { return pick(r)[0].p99Ms; }),
             medianAndWorst(rows, [&](const auto& r) { return pick(r)[1].maxMs; }),
             medianAndWorst(rows, [&](const auto& r) { return pick(r)[1].p99Ms; }));
  };
  stallRow("yardstick (bare socket)", yardsticks, [](const YardstickRound& r) { return r.bursts; });
  stallRow("client", clients, [](const ClientRound& r) { return r.bursts; });
  stallRow("client, until the summary", clients, [](const ClientRound& r) { return r.tails; });
  auto window = [](const auto& rows, auto pick, int burst) {
    return medianAndWorst(rows, [&](const auto& r) { return pick(r)[burst].windowMs; });
  };
  const auto yw = [](const YardstickRound& r) { return r.bursts; };
  const auto cw = [](const ClientRound& r) { return r.bursts; };
  std::printf(
      "%-28s %8.1f %8.1f   (client %.1f / %.1f)   burst 2: %.1f / %.1f (client %.1f / "
      "%.1f)\n",
      "burst received in ms", window(yardsticks, yw, 0).first, window(yardsticks, yw, 0).second,
      window(clients, cw, 0).first, window(clients, cw, 0).second, window(yardsticks, yw, 1).first,
      window(yardsticks, yw, 1).second, window(clients, cw, 1).first,
      window(clients, cw, 1).second);

  const ClientRound& first = clients.front();
  constexpr std::size_t kExpectedCalls = sorvane::NotificationRateLimit::kPerWindow + 1;
  std::printf(
      "Notify calls per round of %d frames: %ld (expected %zu: the rate's window and one "
      "summary); emoji downloads per round: %d (at most %zu); recent events: %zu\n",
      2 * kFramesPerBurst, first.notifyCalls, kExpectedCalls, first.emojiDownloads,
      kEmojiCodes.size(), first.recentEvents);
  for (const auto& round : clients) {
    if (round.notifyCalls != static_cast<long>(kExpectedCalls) ||
        round.recentEvents != sorvane::RealtimeService::kMaxRecentEvents) {
      std::printf("  a round differs: %ld Notify calls, %zu recent events\n", round.notifyCalls,
                  round.recentEvents);
    }
  }
  std::printf(
      "RSS round 1: before %ld KiB, after burst 1 %+ld, after burst 2 %+ld, after every "
      "call %+ld\n",
      first.rssKiB[0], first.rssKiB[1] - first.rssKiB[0], first.rssKiB[2] - first.rssKiB[0],
      first.rssKiB[3] - first.rssKiB[0]);
  const auto burst2Adds = medianAndWorst(
      clients, [](const ClientRound& r) { return static_cast<double>(r.rssKiB[2] - r.rssKiB[1]); });
  const auto roundAdds = medianAndWorst(
      clients, [](const ClientRound& r) { return static_cast<double>(r.rssKiB[3] - r.rssKiB[0]); });
  std::printf(
      "RSS burst 2 adds: median %+.0f KiB, worst %+.0f KiB; a whole round adds: median "
      "%+.0f KiB, worst %+.0f KiB; last round ends at %ld KiB\n",
      burst2Adds.first, burst2Adds.second, roundAdds.first, roundAdds.second,
      clients.back().rssKiB[3]);

  std::error_code ignored;
  std::filesystem::remove_all(cache, ignored);
  g_free(cache);
  return 0;
}
