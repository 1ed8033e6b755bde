// Hostile answers benchmark: each screen built from an answer of outside
// length (10,000 users, streams, events in a page, dashboard widgets,
// metrics, events in a chain, a user's streams and events) or with texts of
// outside size (200,000 characters in an event's title, content and metadata
// value, 1 MB of markdown, 100,000 metadata keys), beside the same screen
// built from a small answer (10 items, 100-character texts, 1 KB of
// markdown, 10 keys): the yardstick, as this machine is shared and noisy.
//
// Each build runs in a fresh child process of this program, so that one
// screen's memory neither hides nor inflates the next one's: the child signs
// in against an in-process service on a thread of its own, shows an empty
// window and measures the idle client, then opens the screen and waits until
// it is built (its answer applied, its rows or chunks all made, a frame
// painted) and a little longer. Measured in the child:
// - the longest main-loop stall: a G_PRIORITY_HIGH timer every 10 ms records
//   the largest gap between two of its ticks, less the 10 ms;
// - the peak resident memory above the idle client: the peak is reset to the
//   idle figure (/proc/self/clear_refs) just before the screen is opened.
// The parent runs the small and the hostile build of each screen in turn,
// alternating which goes first, for a number of rounds, and prints medians.
//
// Targets: a stall of at most 100 ms, a peak of at most 150 MiB above idle.
//
// Usage: hostile_answers [ROUNDS] [CASE...]   (inside a desktop session; see run)
//        hostile_answers --child CASE small|hostile   one build, with each stall
//        of 40 ms or more and when it began: where the time went
#include <gdk/gdk.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/future.h"
#include "l10n/app_localizations.h"
#include "models/event_model.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/events/event_chain.h"
#include "screens/events/event_detail_panel.h"
#include "screens/events/events_panel.h"
#include "screens/events/events_screen.h"
#include "screens/metrics_screen.h"
#include "screens/users/user_detail_panel.h"
#include "screens/users/users_screen.h"
#include "services/auth_service.h"
#include "services/event_service.h"
#include "support/keyring.h"
#include "support/test_http_server.h"
#include "support/widget_tree.h"
#include "ui/navigator.h"
#include "ui/view_context.h"
#include "widgets/dashboard_masonry_grid.h"
#include "widgets/sv_emoji_image.h"

namespace {

using sorvane::Json;
using sorvane::testing::RecordedRequest;
using sorvane::testing::Reply;

constexpr int kProbeMs = 10;
// How long a build is watched after it is done: the layout and drawing of
// what it made, and anything it left for later turns.
constexpr int kSettleMs = 500;
// Stalls the child lists, for finding where the time went.
constexpr double kNotedGapMs = 40;
constexpr int kWaitLimitMs = 120000;
constexpr double kStallTargetMs = 100;
constexpr double kPeakTargetMiB = 150;
constexpr char kApi[] = "/api/v1/app";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "hostile_answers: %s\n", what.c_str());
  std::fflush(stderr);
  _exit(1);
}

double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

template <typename Predicate>
void iterateUntil(Predicate done, const std::string& what) {
  bool expired = false;
  const guint timer = g_timeout_add(
      kWaitLimitMs,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (expired) fail("timed out waiting for " + what);
  g_source_remove(timer);
}

void runFor(int ms) {
  const double until = nowMs() + ms;
  bool woken = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(ms),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &woken);
  while (!woken && nowMs() < until + kWaitLimitMs) g_main_context_iteration(nullptr, TRUE);
  if (!woken) g_source_remove(timer);
}

template <typename T>
T await(const sorvane::Future<T>& future, const char* what) {
  iterateUntil([&] { return future.isReady(); }, what);
  if constexpr (std::is_void_v<T>) {
    future.get();
  } else {
    return future.get();
  }
}

// A figure of /proc/self/status ("VmRSS", "VmHWM"), in KiB.
long statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  fail("no " + field + " in /proc/self/status");
}

// The peak resident size starts again from what is resident now.
void resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  if (!clear) fail("cannot reset the peak resident size");
}

// The main loop's longest stall: a high-priority timer every kProbeMs ms;
// a tick that comes late shows how long the loop was held.
class StallProbe {
 public:
  StallProbe() : last_(nowMs()) {
    source_ = g_timeout_source_new(kProbeMs);
    g_source_set_priority(source_, G_PRIORITY_HIGH);
    g_source_set_callback(
        source_,
        [](gpointer self) -> gboolean {
          static_cast<StallProbe*>(self)->tick();
          return G_SOURCE_CONTINUE;
        },
        this, nullptr);
    g_source_attach(source_, nullptr);
  }
  ~StallProbe() {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  StallProbe(const StallProbe&) = delete;
  StallProbe& operator=(const StallProbe&) = delete;

  // Including a stall still running now.
  // The stalls of kNotedGapMs or more: when each began and how long it was.
  [[nodiscard]] const std::vector<std::pair<double, double>>& gaps() const { return gaps_; }

  [[nodiscard]] double longestMs() {
    tick();
    return std::max(0.0, longest_ - kProbeMs);
  }

 private:
  void tick() {
    const double now = nowMs();
    longest_ = std::max(longest_, now - last_);
    if (now - last_ >= kNotedGapMs) gaps_.emplace_back(last_, now - last_);
    last_ = now;
  }

  GSource* source_ = nullptr;
  double last_;
  double longest_ = 0;
  std::vector<std::pair<double, double>> gaps_;
};

// A thread running a main context of its own: the service's, so that its
// work is not taken for the client's.
class ServiceThread {
 public:
  ServiceThread() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = g_thread_new("hostile-service", &ServiceThread::run, this);
  }
  ServiceThread(const ServiceThread&) = delete;
  ServiceThread& operator=(const ServiceThread&) = delete;
  // The child ends with _exit: the thread is never joined.

  template <typename F>
  auto call(F work) -> decltype(work()) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
          (*static_cast<decltype(&task)>(data))();
          return G_SOURCE_REMOVE;
        },
        &task);
    return result.get();
  }

 private:
  static gpointer run(gpointer data) {
    auto* self = static_cast<ServiceThread*>(data);
    g_main_context_push_thread_default(self->context_);
    g_main_loop_run(self->loop_);
    g_main_context_pop_thread_default(self->context_);
    return nullptr;
  }

  GMainContext* context_;
  GMainLoop* loop_;
  GThread* thread_ = nullptr;
};

std::string pngPicture() {
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 64);
  gdk_pixbuf_fill(picture, 0xF5B800FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(picture, &buffer, &size, "png", nullptr, nullptr)) {
    fail("cannot encode the emoji picture");
  }
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(picture);
  return bytes;
}

// --- What the service answers

struct Size {
  std::size_t items;  // of a list
  std::size_t chars;  // of a long text
  std::size_t markdownBytes;
  std::size_t metadataKeys;
};
constexpr Size kSmall{10, 100, 1024, 10};
constexpr Size kHostile{10000, 200000, std::size_t{1024} * 1024, 100000};

Json event(const std::string& id, std::size_t index) {
  return {{"id", id},
          {"title", "Order #" + std::to_string(1000 + index)},
          {"stream", index % 2 == 0 ? "orders" : "signups"},
          {"ts", "2024-03-05T14:07:00Z"},
          {"content", "Paid **€" + std::to_string(10 + index % 90) + ".00** with card"},
          {"icon_image", "emoji_u1f4b0.png"},
          {"metadata", {{"plan", "pro"}, {"seats", index % 7}}}};
}

std::string eventsPage(std::size_t count, const std::string& prefix = "e") {
  Json events = Json::array();
  for (std::size_t i = 0; i < count; ++i) events.push_back(event(prefix + std::to_string(i), i));
  return Json{{"events", std::move(events)}, {"has_more", false}}.dump();
}

std::string streamList(std::size_t count) {
  Json streams = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    streams.push_back({{"name", "stream-" + std::to_string(i)}, {"event_count", i}});
  }
  return Json{{"streams", std::move(streams)}}.dump();
}

Json endUser(std::size_t index) {
  return {{"id", "u-" + std::to_string(index)},
          {"uuid", "uuid-" + std::to_string(index)},
          {"display_as", "User " + std::to_string(index)},
          {"country_code", "FR"},
          {"created_at", "2024-03-05T14:07:00Z"}};
}

// An event whose texts are `chars` long, one word each.
Json longTextEvent(std::size_t chars) {
  const std::string word(chars, 'W');
  Json e = event("e1", 1);
  e["title"] = word;
  e["content"] = word + "\n\n- **" + word + "**";
  e["metadata"] = {{"note", word}, {"plan", "pro"}};
  return e;
}

Json markdownEvent(std::size_t bytes) {
  std::string markdown = "# Report\n\n";
  while (markdown.size() < bytes) {
    markdown += "Some *words* here and a [link](https://example.com)\n\n- an item\n- `code`\n\n";
  }
  Json e = event("e1", 1);
  e["content"] = markdown;
  return e;
}

Json metadataEvent(std::size_t keys) {
  // Filled in place: keyed insertion into an ordered map looks for the key.
  Json metadata = Json::object();
  auto& members = metadata.get_ref<Json::object_t&>();
  for (std::size_t i = 0; i < keys; ++i) {
    members.emplace_back("key" + std::to_string(i), static_cast<std::int64_t>(i));
  }
  Json e = event("e1", 1);
  e["metadata"] = std::move(metadata);
  return e;
}

// --- The child: one screen built once

class Client {
 public:
  using Answers = std::map<std::string, std::string>;

  Client() {
    usePlatform();
    server_ = service_.call([this] {
      auto server = std::make_unique<sorvane::testing::TestHttpServer>();
      server->setHandler([this](const RecordedRequest& request) { return answer(request); });
      return server;
    });
    emojis_ =
        std::make_unique<sorvane::detail::ScopedEmojiObjectsBase>(server_->baseUrl() + "/objects");
    auth_ =
        std::make_shared<sorvane::AuthService>(sorvane::testing::keyring(), server_->apiBaseUrl());
    await(auth_->login("bench@sorvane.dev", "pass"), "the sign-in");
    orgs_ = std::make_shared<sorvane::OrgProvider>(auth_, sorvane::testing::keyring());
    await(orgs_->init(), "the selection");
    context_.navigator = &navigator_;
    context_.localizations = texts_.get();
    context_.auth = auth_;
    context_.orgProvider = [this] { return orgs_; };
    events_ = std::make_shared<sorvane::EventService>(auth_, server_->apiBaseUrl());

    window_.set_default_size(1400, 900);
    navigator_.setPage(page_);
    window_.add(navigator_.widget());
    window_.show_all();
    iterateUntil([&] { return window_.get_mapped(); }, "the window");
    paintedFrame();
  }

  // Served from now on; set before the screen is opened, read by the
  // service's thread only after.
  void serve(Answers answers) { answers_ = std::move(answers); }

  sorvane::ViewContext& context() { return context_; }
  Gtk::Box& page() { return page_; }
  Gtk::Window& window() { return window_; }
  sorvane::Navigator& navigator() { return navigator_; }
  [[nodiscard]] std::string query() const { return orgs_->queryParams(); }
  [[nodiscard]] std::shared_ptr<const sorvane::EventService> events() const { return events_; }

  void paintedFrame() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_.gobj()));
    bool painted = false;
    const gulong handler = g_signal_connect(
        clock, "after-paint",
        G_CALLBACK(+[](GdkFrameClock*, gpointer done) { *static_cast<bool*>(done) = true; }),
        &painted);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    iterateUntil([&] { return painted; }, "a painted frame");
    g_signal_handler_disconnect(clock, handler);
  }

 private:
  static void usePlatform() {
    sorvane::Platform p;
    p.assetsPath = SORVANE_ASSETS_DIR;
    p.secureStore = sorvane::testing::keyring();
    sorvane::setPlatform(std::move(p));
  }

  Reply answer(const RecordedRequest& request) {
    std::string path = request.target;
    if (path.starts_with(kApi)) path.erase(0, std::string(kApi).size());
    if (path == "/auth/login") {
      return {200, Json{{"user",
                         {{"email", "bench@sorvane.dev"},
                          {"organizations",
                           {{{"id", "A"}, {"name", "Acme"}, {"projects", {{{"id", "P1"}}}}}}}}},
                        {"token", "bench-token"}}
                       .dump()};
    }
    if (path == "/devices") return {201, R"({"id":"bench-device"})"};
    if (path.starts_with("/objects/emojis/")) return {200, picture_, "image/png"};
    if (const auto query = path.find('?'); query != std::string::npos) path.resize(query);
    if (const auto found = answers_.find(path); found != answers_.end()) {
      return {200, found->second};
    }
    return {404, "{}"};
  }

  ServiceThread service_;
  std::string picture_ = pngPicture();
  Answers answers_;
  std::unique_ptr<sorvane::testing::TestHttpServer> server_;
  std::unique_ptr<sorvane::detail::ScopedEmojiObjectsBase> emojis_;
  std::shared_ptr<sorvane::AuthService> auth_;
  std::shared_ptr<sorvane::OrgProvider> orgs_;
  std::shared_ptr<sorvane::EventService> events_;
  std::unique_ptr<sorvane::AppLocalizations> texts_ =
      sorvane::lookupAppLocalizations(sorvane::Locale::parse("en"));
  sorvane::ViewContext context_;
  sorvane::Navigator navigator_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Window window_;
};

// A screen of the case: made once the service is answering, kept until the
// child ends, and built once `built()` holds.
struct Build {
  std::shared_ptr<void> keep;
  std::function<bool()> built;
};

struct Case {
  const char* name;
  const char* what;  // the hostile answer
  std::function<Client::Answers(const Size&)> answers;
  // Makes what the screen is handed (outside the measurement: the records
  // of an event the feed has already read) and gives what opens it.
  std::function<std::function<Build()>(Client&, const Size&)> prepare;
};

// A case whose screen is handed nothing but the context.
template <typename Open>
auto plainly(Open open) {
  return [open](Client& client, const Size& size) -> std::function<Build()> {
    return [open, &client, size] { return open(client, size); };
  };
}

// Puts `widget` on the client's page.
template <typename W>
std::shared_ptr<W> onPage(Client& client, std::unique_ptr<W> widget) {
  std::shared_ptr<W> shared(widget.release());
  client.page().pack_start(*shared, true, true);
  shared->show_all();
  return shared;
}

// The panel's chain section comes once the neighbours are fetched: the end
// of its build.
constexpr char kPanelContext[] = R"({"after": {"id": "e2", "title": "Next"}})";

sorvane::EventDetailPanel::Config panelOf(Client& client, Json shown) {
  shown["after"] = "e2";
  sorvane::EventDetailPanel::Config config;
  config.event = sorvane::EventModel::fromJson(shown);
  config.eventService = client.events();
  config.queryParams = client.query();
  return config;
}

// The event panel opened on `shown`, read before the measurement starts.
std::function<Build()> eventPanel(Client& client, Json shown) {
  auto config =
      std::make_shared<sorvane::EventDetailPanel::Config>(panelOf(client, std::move(shown)));
  return [&client, config] {
    auto panel = onPage(
        client, std::make_unique<sorvane::EventDetailPanel>(client.context(), std::move(*config)));
    panel->set_size_request(520, -1);
    return Build{panel, [panel] {
                   return panel->get_mapped() && panel->chainSection() != nullptr &&
                          panel->content().shownInFull();
                 }};
  };
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"users", "10,000 users in the list",
       [](const Size& size) {
         Json users = Json::array();
         for (std::size_t i = 0; i < size.items; ++i) users.push_back(endUser(i));
         return Client::Answers{{"/users", Json{{"users", users}}.dump()}};
       },
       plainly([](Client& client, const Size& size) -> Build {
         auto screen = onPage(client, std::make_unique<sorvane::UsersScreen>(client.context()));
         return {screen, [screen, size] {
                   return !screen->loading() && screen->table().rowCount() == size.items;
                 }};
       })},
      {"streams", "10,000 streams in the events screen",
       [](const Size& size) {
         return Client::Answers{{"/streams", streamList(size.items)}, {"/events", eventsPage(10)}};
       },
       plainly([](Client& client, const Size& size) -> Build {
         auto screen = onPage(client, std::make_unique<sorvane::EventsScreen>(
                                          client.context(), std::nullopt, nullptr));
         return {screen, [screen, size] {
                   return !screen->loading() && screen->streamList().rowCount() == size.items &&
                          screen->feed().events().size() == 10;
                 }};
       })},
      {"feed", "10,000 events in one page of the feed",
       [](const Size& size) {
         return Client::Answers{{"/streams", streamList(10)}, {"/events", eventsPage(size.items)}};
       },
       plainly([](Client& client, const Size& size) -> Build {
         auto screen = onPage(client, std::make_unique<sorvane::EventsScreen>(
                                          client.context(), std::nullopt, nullptr));
         return {screen, [screen, size] {
                   return !screen->loading() && screen->feed().events().size() == size.items;
                 }};
       })},
      {"feed-texts", "10 feed cards with 200,000-character texts",
       [](const Size& size) {
         Json events = Json::array();
         for (int i = 0; i < 10; ++i) {
           Json e = longTextEvent(size.chars);
           e["id"] = "e" + std::to_string(i);
           events.push_back(std::move(e));
         }
         return Client::Answers{{"/streams", streamList(10)},
                                {"/events", Json{{"events", events}, {"has_more", false}}.dump()}};
       },
       plainly([](Client& client, const Size&) -> Build {
         auto screen = onPage(client, std::make_unique<sorvane::EventsScreen>(
                                          client.context(), std::nullopt, nullptr));
         return {screen,
                 [screen] { return !screen->loading() && screen->feed().events().size() == 10; }};
       })},
      {"dashboard", "10,000 dashboard widgets (metric cards)",
       [](const Size& size) {
         Json widgets = Json::array();
         for (std::size_t i = 0; i < size.items; ++i) {
           widgets.push_back({{"id", "w" + std::to_string(i)},
                              {"type", "metric"},
                              {"position", i},
                              {"width", 1},
                              {"metric_id", "m" + std::to_string(i % 10)}});
         }
         Json metrics = Json::array();
         for (int i = 0; i < 10; ++i) {
           metrics.push_back({{"id", "m" + std::to_string(i)},
                              {"title", "Metric " + std::to_string(i)},
                              {"value", i}});
         }
         return Client::Answers{{"/widgets", Json{{"widgets", widgets}}.dump()},
                                {"/metrics", Json{{"metrics", metrics}}.dump()},
                                {"/dashboard", "{}"}};
       },
       plainly([](Client& client, const Size&) -> Build {
         auto screen = onPage(client, std::make_unique<sorvane::DashboardScreen>(client.context()));
         return {screen, [screen] {
                   return !screen->loading() && screen->grid() != nullptr &&
                          screen->grid()->complete();
                 }};
       })},
      {"metrics", "10,000 metrics",
       [](const Size& size) {
         Json metrics = Json::array();
         for (std::size_t i = 0; i < size.items; ++i) {
           metrics.push_back({{"id", "m" + std::to_string(i)},
                              {"title", "Metric " + std::to_string(i)},
                              {"value", i},
                              {"emoji_image", "rocket"}});
         }
         return Client::Answers{{"/metrics", Json{{"metrics", metrics}}.dump()}};
       },
       plainly([](Client& client, const Size& size) -> Build {
         auto screen = onPage(client, std::make_unique<sorvane::MetricsScreen>(client.context()));
         const std::size_t shown = std::min(size.items, sorvane::MetricsScreen::kMaxTiles);
         return {screen,
                 [screen, shown] { return !screen->loading() && screen->tiles().size() == shown; }};
       })},
      {"chain", "a chain of 10,000 events in its dialog",
       [](const Size& size) {
         Json page = Json::parse(eventsPage(size.items, "c"));
         return Client::Answers{
             {"/events/e1/chain", Json{{"events", page["events"]}, {"current_id", "c5"}}.dump()}};
       },
       plainly([](Client& client, const Size&) -> Build {
         sorvane::detach(sorvane::showChainDialog(
             client.context(), client.events()->getEventChain("e1", client.query())));
         Client* at = &client;
         return {nullptr, [at] {
                   auto* dialog = sorvane::testing::findNamed<sorvane::detail::ChainDialog>(
                       at->navigator().widget(), "chain-dialog");
                   return dialog != nullptr && dialog->get_mapped() &&
                          dialog->state() != sorvane::PageState::loading;
                 }};
       })},
      {"user", "a user with 10,000 streams and 10,000 events in a page",
       [](const Size& size) {
         const std::string user =
             Json{{"user", endUser(1)}, {"streams", Json::parse(streamList(size.items))["streams"]}}
                 .dump();
         return Client::Answers{{"/users/uuid-1", user}, {"/events", eventsPage(size.items)}};
       },
       plainly([](Client& client, const Size&) -> Build {
         auto panel = onPage(
             client, std::make_unique<sorvane::UserDetailPanel>(
                         client.context(), sorvane::UserDetailPanel::Config{.userUuid = "uuid-1"}));
         panel->set_size_request(520, -1);
         return {panel, [panel] {
                   return panel->user().has_value() && !panel->loading() &&
                          !panel->events().empty() && !panel->body().buildingRows();
                 }};
       })},
      {"event-texts", "an event with 200,000-character title, content, metadata value",
       [](const Size&) {
         return Client::Answers{{"/events/e1/context", kPanelContext}};
       },
       [](Client& client, const Size& size) {
         return eventPanel(client, longTextEvent(size.chars));
       }},
      {"markdown", "an event with 1 MB of markdown content",
       [](const Size&) {
         return Client::Answers{{"/events/e1/context", kPanelContext}};
       },
       [](Client& client, const Size& size) {
         return eventPanel(client, markdownEvent(size.markdownBytes));
       }},
      {"metadata", "an event with 100,000 metadata keys",
       [](const Size&) {
         return Client::Answers{{"/events/e1/context", kPanelContext}};
       },
       [](Client& client, const Size& size) {
         return eventPanel(client, metadataEvent(size.metadataKeys));
       }},
  };
  return all;
}

const Case& findCase(const std::string& name) {
  for (const Case& c : cases()) {
    if (name == c.name) return c;
  }
  fail("no case " + name);
}

int runChild(const std::string& name, bool hostile) {
  const Case& chosen = findCase(name);
  const Size& size = hostile ? kHostile : kSmall;
  Client client;
  client.serve(chosen.answers(size));
  const std::function<Build()> open = chosen.prepare(client, size);
  // What the screen's own records and widgets add, not the answer's text
  // made above: the idle client is measured with it.
  malloc_trim(0);
  client.paintedFrame();
  const long idle = statusKiB("VmRSS");
  resetPeak();
  double longest = 0;
  double builtMs = 0;
  std::size_t widgets = 0;
  {
    StallProbe probe;
    const double start = nowMs();
    Build build = open();
    const double madeMs = nowMs() - start;
    iterateUntil(build.built, std::string("the ") + name + " screen");
    client.paintedFrame();
    builtMs = nowMs() - start;
    runFor(kSettleMs);
    client.paintedFrame();
    longest = probe.longestMs();
    widgets = sorvane::testing::countWidgets(client.window());
    const long peak = statusKiB("VmHWM");
    std::printf("RESULT stall_ms=%.1f peak_kib=%ld idle_kib=%ld built_ms=%.0f widgets=%zu\n",
                longest, peak - idle, idle, builtMs, widgets);
    std::printf("screen made in %.1f ms\n", madeMs);
    for (const auto& [at, gap] : probe.gaps()) {
      std::printf("stall of %.1f ms from %.1f ms\n", gap - kProbeMs, at - start);
    }
    std::fflush(stdout);
    // The screens, the window and the service thread go with the process.
    _exit(0);
  }
}

// --- The parent: every case, small and hostile in turn

struct Figures {
  double stallMs = 0;
  double peakMiB = 0;
  double builtMs = 0;
  double widgets = 0;
};

Figures runOnce(const char* self, const std::string& name, bool hostile) {
  std::vector<std::string> args = {self, "--child", name, hostile ? "hostile" : "small"};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                    &status, &error)) {
    fail(std::string("cannot start a child: ") + error->message);
  }
  const std::string output = out != nullptr ? out : "";
  const std::string errors = err != nullptr ? err : "";
  g_free(out);
  g_free(err);
  const auto at = output.find("RESULT ");
  if (!g_spawn_check_wait_status(status, nullptr) || at == std::string::npos) {
    fail(name + (hostile ? " (hostile)" : " (small)") + " failed:\n" + errors);
  }
  Figures figures;
  long peakKiB = 0;
  long idleKiB = 0;
  std::size_t widgets = 0;
  if (std::sscanf(output.c_str() + at,
                  "RESULT stall_ms=%lf peak_kib=%ld idle_kib=%ld built_ms=%lf "
                  "widgets=%zu",
                  &figures.stallMs, &peakKiB, &idleKiB, &figures.builtMs, &widgets) != 5) {
    fail("unreadable result: " + output);
  }
  figures.peakMiB = static_cast<double>(peakKiB) / 1024.0;
  figures.widgets = static_cast<double>(widgets);
  return figures;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ratio(double value, double yardstick) { return yardstick > 0 ? value / yardstick : 0; }

int runParent(const char* self, int rounds, std::vector<std::string> names) {
  if (names.empty()) {
    for (const Case& c : cases()) names.emplace_back(c.name);
  }
  std::map<std::string, std::vector<Figures>> small;
  std::map<std::string, std::vector<Figures>> hostile;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool hostileFirst = (round + i) % 2 == 1;
      for (const bool which : {hostileFirst, !hostileFirst}) {
        (which ? hostile : small)[names[i]].push_back(runOnce(self, names[i], which));
      }
    }
    std::fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
  }
  std::printf(
      "Each screen built from a hostile answer beside the same screen built from a small one\n"
      "(10 items, 100-character texts, 1 KB of markdown, 10 keys); medians of %d runs each,\n"
      "every run in a fresh process. Targets: stall <= %.0f ms, peak <= %.0f MiB above idle.\n\n",
      rounds, kStallTargetMs, kPeakTargetMiB);
  std::printf("%-12s %27s %27s %21s %15s  %s\n", "", "longest stall ms", "peak MiB above idle",
              "built after ms", "widgets", "");
  std::printf("%-12s %8s %8s %9s %8s %8s %9s %10s %10s %7s %7s  %s\n", "screen", "small", "hostile",
              "ratio", "small", "hostile", "ratio", "small", "hostile", "small", "hostile",
              "target");
  for (const std::string& name : names) {
    const auto figure = [](const std::vector<Figures>& runs, double Figures::*field) {
      std::vector<double> values;
      values.reserve(runs.size());
      for (const Figures& f : runs) values.push_back(f.*field);
      return median(values);
    };
    const auto& s = small[name];
    const auto& h = hostile[name];
    const double stallS = figure(s, &Figures::stallMs);
    const double stallH = figure(h, &Figures::stallMs);
    const double peakS = figure(s, &Figures::peakMiB);
    const double peakH = figure(h, &Figures::peakMiB);
    const bool met = stallH <= kStallTargetMs && peakH <= kPeakTargetMiB;
    std::printf("%-12s %8.1f %8.1f %9.2f %8.1f %8.1f %9.2f %10.0f %10.0f %7.0f %7.0f  %s\n",
                name.c_str(), stallS, stallH, ratio(stallH, stallS), peakS, peakH,
                ratio(peakH, peakS), figure(s, &Figures::builtMs), figure(h, &Figures::builtMs),
                figure(s, &Figures::widgets), figure(h, &Figures::widgets), met ? "met" : "MISSED");
  }
  std::printf("\nHostile answers:\n");
  for (const std::string& name : names) {
    std::printf("  %-12s %s\n", name.c_str(), findCase(name).what);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") {
    if (!gtk_init_check(&argc, &argv)) fail("no display");
    Gtk::Main::init_gtkmm_internals();
    return runChild(argv[2], std::string(argv[3]) == "hostile");
  }
  int rounds = 3;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i == 1 && !arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0]))) {
      rounds = std::max(1, std::atoi(arg.c_str()));
    } else {
      findCase(arg);
      names.push_back(arg);
    }
  }
  return runParent(argv[0], rounds, std::move(names));
}
