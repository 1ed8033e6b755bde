/*
 * Pushes notification frames to connected clients. A client trades its bearer token for a ticket,
 * spends the ticket on the socket request, and from then on gets what publish sends; a client that
 * names its last seen event is caught up from recent_. The demo timer makes an event from a
 * template, stores it and publishes it on the same path. The callbacks are static and get the
 * object back through their data pointer, so it has to stay at one address. load must run before
 * startDemo, because a template is picked modulo the size of the list.
 */
#include "realtime.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace devserver {

namespace {

constexpr size_t kResumeWindow = 100;
constexpr guint kKeepAliveSeconds = 30;
// How long the service "processes" a picture of a made-up event before it is ready.
constexpr double kPictureProcessingSeconds = 6;

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty: an empty string matches at each position and the loop
// would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

Realtime::~Realtime() {
  if (demoTimer_) g_source_remove(demoTimer_);
  for (SoupWebsocketConnection* socket : sockets_) {
    // Handlers go first, so that a connection closing on the last unref cannot call back into this
    // object.
    g_signal_handlers_disconnect_by_data(socket, this);
    g_object_unref(socket);
  }
}

void Realtime::load(const std::string& dataDir, const Placeholders& placeholders) {
  std::string path = dataDir + "/demo.json";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  // Parsing without exceptions turns malformed JSON into a discarded value, which is no object and
  // so ends in the same error as a missing list.
  Json demo = Json::parse(in, nullptr, false);
  if (!demo.is_object() || !demo.value("templates", Json()).is_array() ||
      demo["templates"].empty()) {
    throw std::runtime_error(path + ": needs a non-empty \"templates\" list");
  }
  fillPlaceholders(demo, placeholders);
  templates_ = demo["templates"];
}

void Realtime::attach(SoupServer* server) {
  // The hosted service serves the ticket under /v1 of its API host; the local
  // build points at the shorter path. Both work here.
  soup_server_add_handler(server, "/realtime/ticket", &Realtime::onTicket, this, nullptr);
  soup_server_add_handler(server, "/v1/realtime/ticket", &Realtime::onTicket, this, nullptr);
  // The plain handler runs before the upgrade and refuses bad tickets.
  soup_server_add_handler(server, "/realtime/socket", &Realtime::onSocketRequest, this, nullptr);
  soup_server_add_websocket_handler(server, "/realtime/socket", nullptr, nullptr,
                                    &Realtime::onSocket, this, nullptr);
}

void Realtime::startDemo() {
  if (demoTimer_) return;
  demoTimer_ =
      g_timeout_add(static_cast<guint>(options_.demoInterval * 1000), &Realtime::onDemoTick, this);
}

void Realtime::onTicket(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                        gpointer data) {
  auto* self = static_cast<Realtime*>(data);
  if (methodOf(msg) != "GET") {
    replyError(msg, 405, "Method not allowed");
    return;
  }
  auto token = bearerToken(msg);
  if (!token || !self->sessions_.valid(*token)) {
    replyError(msg, 401, "Unauthorized");
    return;
  }
  gint64 now = g_get_monotonic_time();
  // Unused tickets are dropped only here, when the next one is issued; onSocketRequest checks the
  // expiry itself and does not rely on this.
  std::erase_if(self->tickets_, [now](const auto& entry) { return entry.second <= now; });
  std::string ticket = randomToken();
  // Monotonic time keeps the expiry independent of changes to the wall clock; a ttl of 60 adds
  // 60,000,000 µs.
  self->tickets_[ticket] = now + static_cast<gint64>(self->options_.ticketTtl) * G_USEC_PER_SEC;
  replyJson(msg, 200, {{"ticket", ticket}});
}

// Sets no status when the ticket is good, which lets libsoup go on to the upgrade; an error reply
// ends the request here.
void Realtime::onSocketRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                               gpointer data) {
  auto* self = static_cast<Realtime*>(data);
  Query query = queryOf(msg);
  const std::string* ticket = findParam(query, "ticket");
  auto it = ticket ? self->tickets_.find(*ticket) : self->tickets_.end();
  // Decided before the erase below, which invalidates the iterator.
  bool valid = it != self->tickets_.end() && it->second > g_get_monotonic_time();
  if (it != self->tickets_.end()) self->tickets_.erase(it);  // single use, even when late
  if (!valid) replyError(msg, 401, "Invalid or expired ticket");
}

void Realtime::onSocket(SoupServer*, SoupServerMessage*, const char*,
                        SoupWebsocketConnection* socket, gpointer data) {
  auto* self = static_cast<Realtime*>(data);
  // This reference keeps the connection alive after the callback returns; onClosed or the
  // destructor gives it back.
  self->sockets_.push_back(SOUP_WEBSOCKET_CONNECTION(g_object_ref(socket)));
  soup_websocket_connection_set_keepalive_interval(socket, kKeepAliveSeconds);
  g_signal_connect(socket, "message", G_CALLBACK(&Realtime::onMessage), self);
  g_signal_connect(socket, "closed", G_CALLBACK(&Realtime::onClosed), self);
  if (!self->options_.quiet)
    std::printf("realtime: client connected (%zu open)\n", self->sockets_.size());
}

void Realtime::onMessage(SoupWebsocketConnection* socket, gint type, GBytes* message,
                         gpointer data) {
  if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
  gsize size = 0;
  const char* text = static_cast<const char*>(g_bytes_get_data(message, &size));
  // The bytes need not end in a NUL, so the size bounds the copy. Malformed text yields a
  // discarded value instead of an exception, which must not travel through the C code that calls
  // this handler.
  Json frame = Json::parse(std::string(text ? text : "", size), nullptr, false);
  if (!frame.is_object()) return;
  auto lastSeen = frame.find("last_seen_event_id");
  if (lastSeen != frame.end() && lastSeen->is_string()) {
    static_cast<Realtime*>(data)->resume(socket, lastSeen->get<std::string>());
  }
}

void Realtime::onClosed(SoupWebsocketConnection* socket, gpointer data) {
  auto* self = static_cast<Realtime*>(data);
  auto it = std::find(self->sockets_.begin(), self->sockets_.end(), socket);
  if (it == self->sockets_.end()) return;
  // Out of the list before the unref, so that publish cannot meet a pointer whose object is gone.
  self->sockets_.erase(it);
  g_signal_handlers_disconnect_by_data(socket, self);
  g_object_unref(socket);
  if (!self->options_.quiet)
    std::printf("realtime: client left (%zu open)\n", self->sockets_.size());
}

// A client that reconnects names the last event it saw; it gets what it missed
// while that event is still among the recent ones.
void Realtime::resume(SoupWebsocketConnection* socket, const std::string& lastSeen) {
  auto seen = std::find_if(recent_.begin(), recent_.end(),
                           [&](const Json& frame) { return frame["event_id"] == lastSeen; });
  if (!options_.quiet) {
    // With five frames kept and the seen one at index 2, the count is 5 - 2 - 1 = 2; an unknown id
    // is logged as 0.
    std::printf("realtime: client resumes after %s (%td missed)\n", lastSeen.c_str(),
                seen == recent_.end() ? std::ptrdiff_t{0} : recent_.end() - seen - 1);
  }
  if (seen == recent_.end()) return;
  for (auto it = seen + 1; it != recent_.end(); ++it) {
    soup_websocket_connection_send_text(socket, it->dump().c_str());
  }
}

void Realtime::publish(const Json& frame, const std::string& projectId) {
  // Opted-out projects and streams still get the event, just no push.
  if (!store_.wantsNotification(projectId, frame.value("stream", ""))) return;
  // Recorded even with no socket open, so that a client that is away can catch up. Opted-out
  // events have returned above and are not replayed either.
  recent_.push_back(frame);
  if (recent_.size() > kResumeWindow) recent_.pop_front();
  std::string text = frame.dump();
  for (SoupWebsocketConnection* socket : sockets_) {
    // A closing socket stays in the list until its closed signal, and libsoup takes text only on
    // an open one.
    if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_send_text(socket, text.c_str());
    }
  }
}

Realtime::DemoEvent Realtime::makeDemoEvent() {
  const Json& pattern = templates_[demoCount_ % templates_.size()];
  // Advanced before the lookups that can throw, so a broken template is passed over on the next
  // tick instead of being tried again. The first event uses template 0 and gets number 1.
  unsigned number = ++demoCount_;
  DemoEvent made;
  made.projectId = pattern.at("project_id");

  const auto& users = store_.endUsers(made.projectId);
  // Steps through the users by seven: with ten of them, events 1, 2 and 3 pick indexes 7, 4 and 1.
  const Json* user = users.empty() ? nullptr : &users[(number * size_t{7}) % users.size()];
  std::string displayAs;
  if (user && user->value("display_as", Json()).is_string()) displayAs = (*user)["display_as"];
  std::string name = !displayAs.empty() ? displayAs
                     : user             ? idText(user->value("id", Json()))
                                        : "Someone";
  auto personal = [&](const Json& text) {
    return replaceAll(text.get<std::string>(), "{user}", name);
  };

  char id[32];
  std::snprintf(id, sizeof id, "evt_live_%06u", number);
  Json& event = made.event;
  event = {{"id", id}, {"title", pattern.at("title")}, {"stream", pattern.at("stream")}};
  if (pattern.value("content", Json()).is_string()) event["content"] = personal(pattern["content"]);
  if (pattern.value("emoji", Json()).is_string()) {
    std::string code = pattern["emoji"];
    event["emoji"] = code;
    event["icon_image"] = "emoji_u" + replaceAll(code, "-", "_") + ".png";
  }
  if (pattern.value("icon_bg", Json()).is_string()) event["icon_bg"] = pattern["icon_bg"];
  event["notify"] = true;
  if (user) {
    event["user_id"] = user->value("id", Json());
    if (user->contains("uuid")) event["user_uuid"] = (*user)["uuid"];
    if (!displayAs.empty()) event["user_display_as"] = displayAs;
  }
  event["ts"] = isoTime(g_get_real_time(), true);
  event["metadata"] = pattern.value("metadata", Json::object());
  if (pattern.value("body", Json()).is_string()) made.body = personal(pattern["body"]);

  if (auto pictures = pattern.find("pictures"); pictures != pattern.end()) {
    Json images = Json::array();
    for (size_t i = 0; i < pictures->size(); ++i) {
      int width = (*pictures)[i].at(0);
      int height = (*pictures)[i].at(1);
      char imageId[40];
      std::snprintf(imageId, sizeof imageId, "img_live_%06u_%zu", number, i);
      // For event 12, a first picture of 1200 by 800 gets
      // event-images/evt_live_000012/img_live_000012_0-1200x800.jpg, and a webp ending in
      // -400x266, as the division drops the remainder.
      std::string base = std::string("event-images/") + id + "/" + imageId + "-";
      auto size = [](int w, int h) { return std::to_string(w) + "x" + std::to_string(h); };
      // Store::prepare takes "_later" out before the event is served, so clients see "pending"
      // until the delay has passed and the outcome is merged in.
      images.push_back({{"id", imageId},
                        {"position", i},
                        {"status", "pending"},
                        {"_later",
                         {{"after_seconds", kPictureProcessingSeconds},
                          {"status", "ready"},
                          {"key_jpg", base + size(width, height) + ".jpg"},
                          {"key_webp", base + size(width / 3, height / 3) + ".webp"}}}});
    }
    event["image_count"] = images.size();
    event["event_images"] = images;
  }
  return made;
}

gboolean Realtime::onDemoTick(gpointer data) {
  auto* self = static_cast<Realtime*>(data);
  DemoEvent made;
  Json event;
  // An exception must not unwind into GLib's main loop. The timer goes on after a failure, so one
  // bad template does not stop the feed.
  try {
    made = self->makeDemoEvent();
    // Stored before it is published, so a client that asks for the event on receiving the frame
    // can find it.
    event = self->store_.addEvent(made.projectId, made.event);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "demo: skipped a template of demo.json: %s\n", e.what());
    return G_SOURCE_CONTINUE;
  }

  Json frame = {{"type", "notification"},
                {"event_id", event["id"]},
                {"org_id", self->store_.organizationOf(made.projectId)},
                {"project_id", made.projectId},
                {"stream", event["stream"]},
                {"title", event["title"]}};
  if (!made.body.empty()) frame["body"] = made.body;
  for (const char* key : {"emoji", "icon_image", "icon_bg"}) {
    if (event.contains(key)) frame[key] = event[key];
  }
  self->publish(frame, made.projectId);
  if (!self->options_.quiet) {
    std::printf("demo: %s in %s / %s, %zu client(s) connected\n",
                event["id"].get<std::string>().c_str(), made.projectId.c_str(),
                event["stream"].get<std::string>().c_str(), self->sockets_.size());
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace devserver
