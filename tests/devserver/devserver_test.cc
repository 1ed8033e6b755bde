// Starts the built sorvane-devserver as a child process on a free port and
// talks to it over real HTTP and WebSocket, the way the client does.
#include <cairo.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kEmail = "tester@example.org";
constexpr const char* kPassword = "s3cret pass";
// Has no leading question mark; each test adds its own, or appends further parameters with an
// ampersand.
constexpr const char* kProject = "org_id=org_northwind&project_id=prj_nw_web";
constexpr const char* kBigStream = "sign%20ups%20%26%20trials";  // "sign ups & trials"

// Stays at its defaults, with status 0 and empty strings, when the request got no HTTP answer at
// all.
struct Response {
  guint status = 0;
  std::string body;
  std::string contentType;
  std::string minVersion;  // the x-min-app-version-desktop header, "" when absent
  // Text that is not JSON gives a discarded value instead of an exception, so is_object() on the
  // result is false.
  Json json() const { return Json::parse(body, nullptr, false); }
};

// Owns one server process: the constructor blocks until the address is known, and the destructor
// stops the process and waits for its end. Each object gets its own port.
class Server {
 public:
  // Port 0 lets the system choose a free port. The extra flags go after the common ones, and argv
  // points into the strings of args, so args must not change once argv is filled.
  explicit Server(std::vector<std::string> flags) {
    std::vector<std::string> args = {SORVANE_DEVSERVER, "--port",       "0",
                                     "--quiet",         "--demo-email", kEmail,
                                     "--demo-password", kPassword};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    gint out = -1;
    GError* error = nullptr;
    // The server goes with the test program, even when a test crashes it.
    auto dieWithParent = [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); };
    // Without DO_NOT_REAP_CHILD, GLib would fork through a short-lived helper: the destructor
    // could not wait for the server, and the parent-death signal would be tied to that helper
    // instead of the test program.
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                  dieWithParent, nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      ADD_FAILURE() << "cannot start the dev server: " << error->message;
      g_error_free(error);
      return;
    }
    // The server prints its address last; it exits (closing the pipe) if it cannot start.
    stdout_ = fdopen(out, "r");
    char line[512];
    const std::string marker = "listening on ";
    while (std::fgets(line, sizeof line, stdout_)) {
      std::string text(line);
      if (text.rfind(marker, 0) == 0) {
        base_ = text.substr(marker.size(), text.find_last_not_of("\r\n") + 1 - marker.size());
        break;
      }
    }
    // A constructor cannot use ASSERT, so construction goes on after a failure; the fixtures check
    // for an empty base in SetUp.
    EXPECT_EQ(base_.rfind("http://127.0.0.1:", 0), 0u) << "no address line from the server";
  }

  ~Server() {
    // The pid is 0 when the spawn failed, and kill with 0 would signal the test's whole process
    // group.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waiting for the exit lets a test start a second server knowing that the first one is gone.
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
    // Closed only after the child has ended, so the server never writes to a pipe without a
    // reader.
    if (stdout_) std::fclose(stdout_);
  }

  const std::string& base() const { return base_; }

 private:
  GPid pid_ = 0;
  FILE* stdout_ = nullptr;
  std::string base_;
};

// Sends blocking requests over one soup session, which Socket borrows for its WebSocket
// connection.
class Client {
 public:
  Client() : session_(soup_session_new(), g_object_unref) {}

  // An empty token sends no Authorization header and an empty body sends no body. Error statuses
  // such as 404 come back as normal responses; only a failed exchange records a test failure.
  Response call(const char* method, const std::string& url, const std::string& body = "",
                const std::string& token = "") {
    std::unique_ptr<SoupMessage, decltype(&g_object_unref)> msg(
        soup_message_new(method, url.c_str()), g_object_unref);
    if (!token.empty()) {
      soup_message_headers_replace(soup_message_get_request_headers(msg.get()), "Authorization",
                                   ("Bearer " + token).c_str());
    }
    if (!body.empty()) {
      GBytes* bytes = g_bytes_new(body.data(), body.size());
      soup_message_set_request_body_from_bytes(msg.get(), "application/json", bytes);
      g_bytes_unref(bytes);
    }
    GError* error = nullptr;
    GBytes* answer = soup_session_send_and_read(session_.get(), msg.get(), nullptr, &error);
    Response response;
    if (!answer) {
      ADD_FAILURE() << method << " " << url << ": " << error->message;
      g_error_free(error);
      return response;
    }
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
    // An empty GBytes may give a null data pointer, which must not reach assign.
    response.body.assign(data ? data : "", size);
    g_bytes_unref(answer);
    response.status = soup_message_get_status(msg.get());
    SoupMessageHeaders* headers = soup_message_get_response_headers(msg.get());
    // Returns the type without its parameters, so "text/html; charset=utf-8" compares equal to
    // "text/html".
    const char* type = soup_message_headers_get_content_type(headers, nullptr);
    response.contentType = type ? type : "";
    const char* minimum = soup_message_headers_get_one(headers, "x-min-app-version-desktop");
    response.minVersion = minimum ? minimum : "";
    return response;
  }

  SoupSession* session() { return session_.get(); }

 private:
  std::unique_ptr<SoupSession, decltype(&g_object_unref)> session_;
};

// Runs the default main loop until `done` holds; the guard only keeps a broken
// server from hanging the run.
bool runUntil(const std::function<bool()>& done, guint guardSeconds = 15) {
  // The timer writes to this local through a pointer, so the timer must be gone before the
  // function returns.
  bool expired = false;
  guint guard = g_timeout_add_seconds(
      guardSeconds,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  // A timer that fired has already removed itself; removing it again would make GLib log a
  // critical warning.
  if (!expired) g_source_remove(guard);
  // Asked again rather than derived from the flag, so a condition met in the same iteration as the
  // timeout still counts as success.
  return done();
}

// Turns the asynchronous WebSocket into something a test can wait on. The constructor runs the
// main loop until the connection succeeds or fails, and later frames are collected only while one
// of the wait methods runs that loop.
class Socket {
 public:
  // Connects to the realtime socket with `ticket`; check `connected()` after.
  Socket(Client& client, const std::string& base, const std::string& ticket) {
    std::string url = "ws" + base.substr(4) + "/realtime/socket?ticket=" + ticket;
    SoupMessage* msg = soup_message_new("GET", url.c_str());
    GCancellable* cancel = g_cancellable_new();
    soup_session_websocket_connect_async(
        client.session(), msg, nullptr, nullptr, G_PRIORITY_DEFAULT, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<Socket*>(data);
          // Gives null and fills error_ when the server refuses; finished_ is set either way, so a
          // refusal ends the wait without the timeout.
          self->socket_ =
              soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &self->error_);
          self->finished_ = true;
        },
        this);
    g_object_unref(msg);
    if (!runUntil([this] { return finished_; })) {
      // The callback must not outlive this object.
      g_cancellable_cancel(cancel);
      while (!finished_) g_main_context_iteration(nullptr, TRUE);
    }
    g_object_unref(cancel);
    if (socket_) {
      g_signal_connect(
          socket_, "message",
          G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
            if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
            gsize size = 0;
            const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            // A frame that is not JSON is kept as a discarded value, so it still counts and the
            // test's is_object check can report it.
            static_cast<Socket*>(data)->frames.push_back(
                Json::parse(std::string(text, size), nullptr, false));
          }),
          this);
    }
  }
  ~Socket() {
    if (socket_) {
      // Disconnected before closing, since the connection may outlive this object and would call
      // the handler with a dangling pointer.
      g_signal_handlers_disconnect_by_data(socket_, this);
      soup_websocket_connection_close(socket_, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
      g_object_unref(socket_);
    }
    g_clear_error(&error_);
  }

  bool connected() const { return socket_ != nullptr; }
  // Needs a connected socket; there is no null check here.
  void send(const Json& frame) {
    soup_websocket_connection_send_text(socket_, frame.dump().c_str());
  }
  // Returns at once if enough frames are already there, and there may be more than asked for when
  // it returns.
  bool waitForFrames(size_t count) {
    return runUntil([&] { return frames.size() >= count; });
  }
  // Searches all frames since the connection opened, so an event that arrived before the call is
  // found too.
  bool waitForEvent(const std::string& id) {
    auto seen = [&] {
      for (const auto& frame : frames) {
        if (frame.value("event_id", "") == id) return true;
      }
      return false;
    };
    return runUntil(seen);
  }

  // In order of arrival. Running the main loop may append to it and invalidate references to its
  // elements.
  std::vector<Json> frames;

 private:
  SoupWebsocketConnection* socket_ = nullptr;
  GError* error_ = nullptr;
  bool finished_ = false;
};

// Gives an empty string when a JSON object without a token comes back; EXPECT lets the caller
// decide whether to stop.
std::string signIn(Client& client, const std::string& base) {
  Json body = {{"email", kEmail}, {"password", kPassword}};
  Response response = client.call("POST", base + "/api/v1/app/auth/login", body.dump());
  EXPECT_EQ(response.status, 200u) << response.body;
  return response.json().value("token", "");
}

// --- REST, against a server with its bundled data, no demo feed, and a minimum version.

class DevServerRest : public ::testing::Test {
 protected:
  // One server serves the whole suite, so deletions made by one test are seen by the tests after
  // it. A test that deletes must pick data that the others do not count on.
  static void SetUpTestSuite() {
    server_ = new Server({"--min-version", "9.8.7", "--release-version", "3.1.4"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The fixture object is new for each test, so each one gets its own client and session. A failed
  // ASSERT here skips the test body.
  void SetUp() override {
    ASSERT_FALSE(server_->base().empty());
    token_ = signIn(client_, server_->base());
    ASSERT_FALSE(token_.empty());
  }

  std::string api(const std::string& path) const { return server_->base() + "/api/v1/app/" + path; }
  Response get(const std::string& path) { return client_.call("GET", api(path), "", token_); }

  static Server* server_;
  Client client_;
  std::string token_;
};

Server* DevServerRest::server_ = nullptr;

TEST_F(DevServerRest, SignInChecksTheConfiguredCredentials) {
  struct Case {
    const char* name;
    std::string body;
    guint status;
  };
  // A request that lacks a field or is not JSON gets 400, while a well-formed one with wrong
  // credentials gets 401.
  const std::vector<Case> cases = {
      {"wrong password", Json{{"email", kEmail}, {"password", "nope"}}.dump(), 401},
      {"built-in defaults are not accepted when flags set others",
       Json{{"email", "demo@sorvane.dev"}, {"password", "sorvane-demo"}}.dump(), 401},
      {"e-mail compared without case",
       Json{{"email", "Tester@Example.ORG"}, {"password", kPassword}}.dump(), 200},
      {"password compared exactly", Json{{"email", kEmail}, {"password", "S3cret pass"}}.dump(),
       401},
      {"missing password", Json{{"email", kEmail}}.dump(), 400},
      {"not JSON", "email=tester@example.org", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Response response = client_.call("POST", api("auth/login"), c.body);
    EXPECT_EQ(response.status, c.status);
    Json json = response.json();
    ASSERT_TRUE(json.is_object()) << response.body;
    if (c.status == 200) {
      EXPECT_TRUE(json["token"].is_string());
      EXPECT_EQ(json["user"]["email"], kEmail);
    } else {
      EXPECT_TRUE(json["error"].is_string() && !json["error"].get<std::string>().empty());
    }
  }
}

// Uses servers of its own, because it has to stop one. The token issued by the first must work on
// the second, so sessions have to be kept outside the process; after signing out, the same token
// gets 401.
TEST(DevServerSessions, OutliveARestartUntilSignedOut) {
  Client client;
  std::string token;
  {
    Server server({});
    token = client
                .call("POST", server.base() + "/api/v1/app/auth/login",
                      Json{{"email", kEmail}, {"password", kPassword}}.dump())
                .json()["token"];
  }
  // Listens on a new port, so the URLs are built from its own base and only the token is carried
  // over.
  Server restarted({});
  const std::string me = restarted.base() + "/api/v1/app/auth/me";
  EXPECT_EQ(client.call("GET", me, "", token).status, 200u);
  EXPECT_EQ(client.call("POST", restarted.base() + "/api/v1/app/auth/logout", "", token).status,
            200u);
  EXPECT_EQ(client.call("GET", me, "", token).status, 401u);
}

TEST_F(DevServerRest, SignInAnswersTheUserWithOrganizationsAndAFreshToken) {
  Response response = client_.call("POST", api("auth/login"),
                                   Json{{"email", kEmail}, {"password", kPassword}}.dump());
  Json json = response.json();
  // The token from SetUp belongs to an earlier sign-in with the same account, so each sign-in must
  // open a separate session.
  EXPECT_NE(json["token"], token_);
  const Json& orgs = json["user"]["organizations"];
  ASSERT_TRUE(orgs.is_array());
  // The bundled data has to cover both ends: an organization with no projects and one with at
  // least two.
  bool withoutProjects = false;
  size_t mostProjects = 0;
  for (const auto& org : orgs) {
    EXPECT_TRUE(org["id"].is_string() && org["name"].is_string());
    withoutProjects |= org["projects"].empty();
    mostProjects = std::max(mostProjects, org["projects"].size());
  }
  EXPECT_TRUE(withoutProjects);
  EXPECT_GE(mostProjects, 2u);
}

TEST_F(DevServerRest, EveryAuthenticatedRequestNeedsAValidBearerToken) {
  struct Request {
    const char* method;
    std::string url;
  };
  const std::string& base = server_->base();
  const std::vector<Request> requests = {
      {"GET", api("auth/me")},
      {"GET", api(std::string("events?") + kProject + "&page=1&limit=100")},
      {"GET", api(std::string("streams?") + kProject)},
      {"GET", api(std::string("dashboard?") + kProject)},
      {"DELETE", api(std::string("events/evt_000002?") + kProject)},
      {"POST", api("devices")},
      {"GET", api("notifications/opt-outs")},
      {"GET", base + "/realtime/ticket"},
  };
  for (const auto& request : requests) {
    // The empty token sends no header at all, the other sends one the server never issued; both
    // must get the same 401 body.
    for (const std::string token : {"", "not-a-token"}) {
      SCOPED_TRACE(std::string(request.method) + " " + request.url + " token '" + token + "'");
      Response response = client_.call(request.method, request.url, "", token);
      EXPECT_EQ(response.status, 401u);
      EXPECT_EQ(response.json(), Json({{"error", "Unauthorized"}}));
    }
  }
  // The refused requests must not have disturbed the valid session.
  EXPECT_EQ(get("auth/me").status, 200u);

  // Signing out ends exactly that session.
  std::string other = signIn(client_, server_->base());
  EXPECT_EQ(client_.call("POST", api("auth/logout"), "", other).status, 200u);
  EXPECT_EQ(client_.call("GET", api("auth/me"), "", other).status, 401u);
  EXPECT_EQ(get("auth/me").status, 200u);
}

// Walks the pages and checks them against the count the stream list reports. With 250 events the
// pages would hold 100, 100 and 50, and only the last would have has_more false.
TEST_F(DevServerRest, EventsOfABigStreamComeInPagesUntilHasMoreIsFalse) {
  Json streams = get(std::string("streams?") + kProject).json()["streams"];
  // Stays -1 if the stream is not listed, which fails the check below.
  int expected = -1;
  for (const auto& stream : streams) {
    if (stream["stream"] == "sign ups & trials") expected = stream["event_count"];
  }
  ASSERT_GT(expected, 200) << "the seed data should need several pages";

  std::set<std::string> ids;
  // Sorts after any timestamp of a four-digit year below 9999, so the first event passes.
  std::string previousTs = "9999";
  for (int page = 1;; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    Response response = get(std::string("events?") + kProject + "&stream=" + kBigStream +
                            "&page=" + std::to_string(page) + "&limit=100");
    ASSERT_EQ(response.status, 200u);
    Json json = response.json();
    const Json& events = json["events"];
    ASSERT_TRUE(json["has_more"].is_boolean());
    for (const auto& event : events) {
      EXPECT_EQ(event["stream"], "sign ups & trials");
      EXPECT_TRUE(ids.insert(event["id"].get<std::string>()).second) << "repeated " << event["id"];
      std::string ts = event.contains("ts") ? event["ts"] : event["created_at"];
      // The first 19 characters reach the whole seconds, as in 2024-05-01T12:34:56, so events
      // within one second may come in either order.
      EXPECT_LE(ts.substr(0, 19), previousTs.substr(0, 19)) << "newest first";
      previousTs = ts;
    }
    if (!json["has_more"].get<bool>()) {
      EXPECT_LE(events.size(), 100u);
      break;
    }
    EXPECT_EQ(events.size(), 100u);
    // Ends the loop if has_more never turns false.
    ASSERT_LT(page, 20);
  }
  // The set holds distinct ids, so events skipped between pages show up here as a smaller number.
  EXPECT_EQ(static_cast<int>(ids.size()), expected);

  // An "&" left unencoded ends the value: no such stream.
  Json cut =
      get(std::string("events?") + kProject + "&stream=sign%20ups%20&%20trials&page=1").json();
  EXPECT_TRUE(cut["events"].empty());
}

TEST_F(DevServerRest, SelectionMustBelongToTheSignedInUser) {
  struct Case {
    std::string query;
    guint status;
  };
  const std::vector<Case> cases = {
      {kProject, 200},
      {"org_id=org_atelier", 200},
      {"", 200},
      {"org_id=org_elsewhere&project_id=prj_nw_web", 403},
      {"org_id=org_atelier&project_id=prj_nw_web", 403},  // a project of another organization
      {"org_id=org_northwind&project_id=prj_unknown", 403},
  };
  // Every endpoint runs against every case, 36 requests in all. Leaving out the project, or the
  // whole selection, is accepted; a named one that does not fit the user gets 403.
  for (const std::string endpoint :
       {"events", "streams", "widgets", "dashboard", "metrics", "users"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(endpoint + "?" + c.query);
      Response response = get(endpoint + "?" + c.query);
      EXPECT_EQ(response.status, c.status);
      if (c.status == 403) {
        EXPECT_TRUE(response.json()["error"].is_string());
      }
    }
  }
}

TEST_F(DevServerRest, DeletionsTakeEncodedNamesAndLastUntilRestart) {
  const std::string query = std::string("?") + kProject;
  // The slash in the name is sent as %2F so that it stays inside one path segment.
  Response removed = client_.call("DELETE", api("streams/billing%2Finvoices" + query), "", token_);
  EXPECT_EQ(removed.status, 200u);
  EXPECT_EQ(removed.json(), Json({{"ok", true}}));
  Json streams = get("streams" + query).json();
  for (const auto& stream : streams["streams"]) {
    EXPECT_NE(stream["stream"], "billing/invoices");
  }
  // Deleting the stream takes its events with it, and a second delete finds nothing and gets 404.
  EXPECT_TRUE(get("events" + query + "&stream=billing%2Finvoices&page=1").json()["events"].empty());
  EXPECT_EQ(client_.call("DELETE", api("streams/billing%2Finvoices" + query), "", token_).status,
            404u);

  std::string id = get("events" + query + "&stream=errors&page=1").json()["events"][0]["id"];
  EXPECT_EQ(get("events/" + id + query).status, 200u);
  EXPECT_EQ(client_.call("DELETE", api("events/" + id + query), "", token_).json()["ok"], true);
  EXPECT_EQ(get("events/" + id + query).status, 404u);
}

TEST_F(DevServerRest, ObjectStoreServesPicturesAndTheUpdateFeed) {
  const std::string objects = server_->base() + "/objects";
  Response bell = client_.call("GET", objects + "/emojis/emoji_u1f514.png");
  ASSERT_EQ(bell.status, 200u);
  EXPECT_EQ(bell.contentType, "image/png");
  // Tracks how far cairo has read into the body, since its stream callback only asks for the next
  // bytes.
  struct Reader {
    const std::string* data;
    size_t at = 0;
  } reader{&bell.body};
  cairo_surface_t* png = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* out, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // Asking for more than is left fails the load, so a truncated picture does not pass.
        if (r->at + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
        std::copy_n(r->data->data() + r->at, length, out);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  int width = cairo_image_surface_get_width(png);
  int height = cairo_image_surface_get_height(png);
  EXPECT_EQ(width, height);
  // A drawn emoji, not an empty square: its centre is opaque.
  const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png));
  // The stride is in bytes and a pixel takes four. For a 64 by 64 picture with a stride of 256,
  // the row step is 64 and the centre is index 32 * 64 + 32 = 2080.
  int stride = cairo_image_surface_get_stride(png) / 4;
  EXPECT_EQ(pixels[(height / 2) * stride + width / 2] >> 24, 0xffu);
  cairo_surface_destroy(png);

  Response badge = client_.call("GET", objects + "/emojis/emoji_u1f468_200d_1f4bb_alone.webp");
  EXPECT_EQ(badge.status, 200u);
  // A WebP file starts with "RIFF", then a four-byte size, then "WEBP" at offset 8.
  EXPECT_EQ(badge.body.substr(0, 4), "RIFF");
  EXPECT_EQ(badge.body.substr(8, 4), "WEBP");

  for (const std::string missing :
       {"/emojis/emoji_u0041.png", "/emojis/smile_alone.webp", "/emojis/emoji_u1f514.gif",
        "/event-images/evt_000001/unknown-640x480.jpg", "/nothing-here.json"}) {
    EXPECT_EQ(client_.call("GET", objects + missing).status, 404u) << missing;
  }

  // A stored rendition named by an event of the feed.
  std::string key;
  Json feedback = get(std::string("events?") + kProject + "&stream=feedback").json();
  for (const auto& event : feedback["events"]) {
    for (const auto& image : event.value("event_images", Json::array())) {
      // Keeps the first ready key that contains an "x" and not "purged"; once key is set, later
      // images are ignored.
      if (key.empty() && image["status"] == "ready" && image.contains("key_jpg") &&
          image["key_jpg"].get<std::string>().find("x") != std::string::npos &&
          image["key_jpg"].get<std::string>().find("purged") == std::string::npos) {
        key = image["key_jpg"];
      }
    }
  }
  ASSERT_FALSE(key.empty());
  Response photo = client_.call("GET", objects + "/" + key);
  EXPECT_EQ(photo.status, 200u);
  // The bytes a JPEG file begins with.
  EXPECT_EQ(photo.body.substr(0, 3), "\xFF\xD8\xFF");

  Json feed = client_.call("GET", objects + "/desktop/p/latest.json").json();
  // The version given by --release-version when the suite started its server.
  EXPECT_EQ(feed["version"], "3.1.4");
  EXPECT_TRUE(feed["linux_url"].is_string());
}

TEST_F(DevServerRest, EveryResponseCarriesTheMinimumVersion) {
  const std::string& base = server_->base();
  for (const std::string& url :
       {api("auth/me"), api("auth/login"), api("no/such/endpoint"), base + "/realtime/ticket",
        base + "/objects/emojis/emoji_u1f514.png", base + "/objects/desktop/p/latest.json",
        base + "/en/docs", base + "/not/a/page"}) {
    SCOPED_TRACE(url);
    // Only the header matters here, whatever the status: the addresses include unknown ones and
    // ones that refuse a request without a token.
    EXPECT_EQ(client_.call("GET", url).minVersion, "9.8.7");
    EXPECT_EQ(client_.call("GET", url, "", token_).minVersion, "9.8.7");
  }
}

TEST_F(DevServerRest, SitePagesArePlainHtml) {
  for (const std::string path :
       {"/en/docs", "/fr/my/account", "/vi/my/home?customize&project_id=prj_nw_web",
        "/my/tokens/new", "/es/download"}) {
    SCOPED_TRACE(path);
    // Sent without a token, so the pages must be readable when signed out.
    Response page = client_.call("GET", server_->base() + path);
    EXPECT_EQ(page.status, 200u);
    EXPECT_EQ(page.contentType, "text/html");
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
  }
}

// --- Realtime, against a server with the source data and a fast demo feed.

class DevServerRealtime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Reads the source data directory instead of the bundled data; the short interval keeps the
    // waits for pushed frames well within the guard time.
    server_ =
        new Server({"--data", SORVANE_DEVSERVER_SOURCE_DATA, "--demo", "--demo-interval", "0.1"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(server_->base().empty());
    token_ = signIn(client_, server_->base());
  }
  // Fetches a new ticket on each call, since a ticket opens just one socket.
  std::string ticket() {
    Response response = client_.call("GET", server_->base() + "/realtime/ticket", "", token_);
    EXPECT_EQ(response.status, 200u);
    return response.json().value("ticket", "");
  }

  static Server* server_;
  Client client_;
  std::string token_;
};

Server* DevServerRealtime::server_ = nullptr;

TEST_F(DevServerRealtime, SocketPushesNotificationsOfStoredEvents) {
  Socket socket(client_, server_->base(), ticket());
  ASSERT_TRUE(socket.connected());
  ASSERT_TRUE(socket.waitForFrames(3));
  for (const auto& frame : socket.frames) {
    ASSERT_TRUE(frame.is_object());
    EXPECT_EQ(frame["type"], "notification");
    for (const char* key : {"event_id", "org_id", "project_id", "stream", "title"}) {
      EXPECT_TRUE(frame[key].is_string()) << key << " in " << frame.dump();
    }
    for (const char* key : {"body", "emoji", "icon_image", "icon_bg"}) {
      // These fields may be left out, but a field that is present must be a string and not null.
      // The contains check comes first because reading a missing key of a const object is
      // undefined.
      EXPECT_TRUE(!frame.contains(key) || frame[key].is_string()) << key << " in " << frame.dump();
    }
  }
  // The list refresh finds the pushed event where the frame says it is.
  const Json& frame = socket.frames.front();
  // The frame is a reference into the socket's vector, so nothing that runs the main loop may come
  // before its last use.
  std::string query = "?org_id=" + frame["org_id"].get<std::string>() +
                      "&project_id=" + frame["project_id"].get<std::string>();
  Response stored = client_.call(
      "GET", server_->base() + "/api/v1/app/events/" + frame["event_id"].get<std::string>() + query,
      "", token_);
  ASSERT_EQ(stored.status, 200u);
  EXPECT_EQ(stored.json()["event"]["stream"], frame["stream"]);
  EXPECT_EQ(stored.json()["event"]["title"], frame["title"]);
}

TEST_F(DevServerRealtime, TicketsWorkOnce) {
  std::string once = ticket();
  {
    Socket first(client_, server_->base(), once);
    EXPECT_TRUE(first.connected());
  }
  // A ticket already used, one never issued and an empty one must all be refused, even though the
  // first socket has been closed by then.
  for (const std::string& bad : {once, std::string("made-up"), std::string()}) {
    SCOPED_TRACE("ticket '" + bad + "'");
    Socket refused(client_, server_->base(), bad);
    EXPECT_FALSE(refused.connected());
  }
}

// The first socket receives two events, but the second connection names only the first of them as
// seen, as if the client had dropped off in between. The server must then send the other one
// again.
TEST_F(DevServerRealtime, AResumingClientGetsWhatItMissed) {
  std::string seen;
  std::string missed;
  {
    Socket before(client_, server_->base(), ticket());
    ASSERT_TRUE(before.waitForFrames(2));
    seen = before.frames[0]["event_id"];
    missed = before.frames[1]["event_id"];
  }
  Socket after(client_, server_->base(), ticket());
  ASSERT_TRUE(after.connected());
  after.send({{"last_seen_event_id", seen}});
  EXPECT_TRUE(after.waitForEvent(missed));
}

}  // namespace
