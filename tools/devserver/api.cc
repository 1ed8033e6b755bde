/*
 * Answers the HTTP API of the development server. onRequest() receives a message from libsoup and
 * passes it on to dispatch(), at once or after a configured delay. dispatch() splits the path,
 * matches it against the route table, checks the session where the route asks for one, and calls
 * the handler. Most handlers first resolve the organization and project with scoped(), then ask
 * the store and wrap its result as JSON. Sessions, registered devices and the request counter live
 * in the Api object and are shared by all requests.
 */
#include "api.h"

#include <charconv>

namespace devserver {

namespace {

constexpr int kDefaultLimit = 100;
constexpr int kMaxLimit = 500;

// Reads an optional query parameter as a number above zero. A missing parameter gives the
// fallback; a present one must be a number to its last character. "12x" fails because parsing
// stops before the x, "0" and "-3" fail the range check, and a number too large for int fails
// through ec. After a failure the value in out must not be used.
bool positiveInt(const std::string* text, int fallback, int& out) {
  if (!text) {
    out = fallback;
    return true;
  }
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), out);
  return ec == std::errc() && end == text->data() + text->size() && out > 0;
}

// Changes ASCII letters only, whatever the locale; other bytes pass through unchanged.
std::string lower(std::string text) {
  for (char& c : text) c = g_ascii_tolower(c);
  return text;
}

// What a held answer needs when its timer fires. It owns one reference to msg, while api is a
// plain pointer, so the Api has to exist until then.
struct Delayed {
  Api* api;
  SoupServerMessage* msg;
};

}  // namespace

// The table is built on the first call and then shared. A "*" matches any single segment, and the
// matched text goes into the request's args in pattern order, so handlers rely on the positions
// here. The flag says whether a valid session is required. A route needs both its path and its
// method to match, which is why one path may appear once for each method.
const std::vector<Api::Route>& Api::routes() {
  static const std::vector<Route> table = {
      {"POST", {"auth", "login"}, false, &Api::login},
      {"GET", {"auth", "me"}, true, &Api::me},
      {"POST", {"auth", "logout"}, true, &Api::logout},
      {"POST", {"devices"}, true, &Api::registerDevice},
      {"DELETE", {"devices", "*"}, true, &Api::unregisterDevice},
      {"GET", {"events"}, true, &Api::listEvents},
      {"GET", {"events", "*"}, true, &Api::getEvent},
      {"DELETE", {"events", "*"}, true, &Api::deleteEvent},
      {"GET", {"events", "*", "context"}, true, &Api::eventContext},
      {"GET", {"events", "*", "chain"}, true, &Api::eventChain},
      {"GET", {"streams"}, true, &Api::listStreams},
      {"DELETE", {"streams", "*"}, true, &Api::deleteStream},
      {"GET", {"widgets"}, true, &Api::listWidgets},
      {"GET", {"dashboard"}, true, &Api::getDashboard},
      {"POST", {"guide", "hide"}, true, &Api::hideGuide},
      {"GET", {"charts", "*", "data"}, true, &Api::chartData},
      {"GET", {"metrics"}, true, &Api::listMetrics},
      {"GET", {"users"}, true, &Api::listUsers},
      {"GET", {"users", "*"}, true, &Api::getUser},
      {"GET", {"notifications", "opt-outs"}, true, &Api::readOptOuts},
      {"POST", {"notifications", "opt-outs", "projects", "*"}, true, &Api::changeProjectOptOut},
      {"DELETE", {"notifications", "opt-outs", "projects", "*"}, true, &Api::changeProjectOptOut},
      {"POST",
       {"notifications", "opt-outs", "projects", "*", "streams", "*"},
       true,
       &Api::changeStreamOptOut},
      {"DELETE",
       {"notifications", "opt-outs", "projects", "*", "streams", "*"},
       true,
       &Api::changeStreamOptOut},
  };
  return table;
}

// Registers this object as the handler's data without passing ownership, so it must outlive the
// server's use of the handler.
void Api::attach(SoupServer* server) {
  soup_server_add_handler(server, std::string(kPrefix).c_str(), &Api::onRequest, this, nullptr);
}

void Api::onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
  auto* api = static_cast<Api*>(self);
  if (api->options_.delayMs <= 0) {
    api->dispatch(msg);
    return;
  }
  // Held answers let the client's spinners and time limits be seen at work.
  soup_server_message_pause(msg);
  // The paused message is sent only after unpausing, so returning from onRequest() does not finish
  // it. The reference taken here keeps the message alive until the timer has answered it.
  g_timeout_add(
      static_cast<guint>(api->options_.delayMs),
      [](gpointer data) -> gboolean {
        auto* delayed = static_cast<Delayed*>(data);
        delayed->api->dispatch(delayed->msg);
        // Comes after dispatch(), which fills in the response that is now released to the client.
        soup_server_message_unpause(delayed->msg);
        g_object_unref(delayed->msg);
        delete delayed;
        // The timer must run once: its data has just been deleted.
        return G_SOURCE_REMOVE;
      },
      new Delayed{api, SOUP_SERVER_MESSAGE(g_object_ref(msg))});
}

void Api::dispatch(SoupServerMessage* msg) {
  auto segments = pathSegments(msg, kPrefix);
  if (!segments) {
    replyError(msg, 400, "Malformed path");
    return;
  }
  // With failEvery at 3, requests 3, 6 and 9 fail. The count is taken before routing, so unknown
  // paths count too, but malformed ones have already returned. Zero switches this off.
  if (options_.failEvery > 0 && ++requestCount_ % options_.failEvery == 0) {
    replyError(msg, 500, "Injected failure");
    return;
  }

  bool pathKnown = false;
  for (const Route& route : routes()) {
    if (route.pattern.size() != segments->size()) continue;
    // A fresh request for each route, so captures from a route that matched only in part do not
    // leak into the next one.
    Request request{msg, {}, {}};
    bool matches = true;
    for (size_t i = 0; i < route.pattern.size() && matches; ++i) {
      if (route.pattern[i] == "*") {
        request.args.push_back((*segments)[i]);
      } else {
        matches = route.pattern[i] == (*segments)[i];
      }
    }
    if (!matches) continue;
    // Noted before the method is compared, so that a known path with the wrong method ends in 405
    // and not in 404.
    pathKnown = true;
    if (methodOf(msg) != route.method) continue;
    // The session is checked only once path and method fit. A signed-out client therefore gets 404
    // for an unknown path, not 401.
    if (route.signedIn) {
      auto token = bearerToken(msg);
      if (!token || !sessions_.valid(*token)) {
        replyError(msg, 401, "Unauthorized");
        return;
      }
    }
    request.query = queryOf(msg);
    try {
      (this->*route.handler)(request);
    } catch (const std::exception& e) {
      // A broken seed file should cost one answer, not the server.
      replyError(msg, 500, e.what());
    }
    return;
  }
  if (pathKnown) {
    replyError(msg, 405, "Method not allowed");
  } else {
    replyError(msg, 404, "Not found");
  }
}

// Fills scope from the org_id and project_id parameters. When it returns false after a refusal,
// the 403 has already been written, so the caller just returns.
bool Api::scoped(Request& request, Scope& scope) {
  switch (store_.resolve(findParam(request.query, "org_id"), findParam(request.query, "project_id"),
                         scope)) {
    case Access::granted:
      return true;
    case Access::foreignOrganization:
      replyError(request.msg, 403, "You are not a member of this organization");
      return false;
    case Access::foreignProject:
      replyError(request.msg, 403, "This project does not belong to your organizations");
      return false;
  }
  return false;
}

// Works like scoped(): on false the 400 is already written. Without parameters the result is page
// 1 with 100 entries; a limit of 500 passes and 501 is refused.
bool Api::paging(Request& request, int& page, int& limit) {
  if (!positiveInt(findParam(request.query, "page"), 1, page)) {
    replyError(request.msg, 400, "page must be a positive integer");
    return false;
  }
  if (!positiveInt(findParam(request.query, "limit"), kDefaultLimit, limit) || limit > kMaxLimit) {
    replyError(request.msg, 400, "limit must be between 1 and 500");
    return false;
  }
  return true;
}

void Api::login(Request& request) {
  // Parsing with exceptions off turns broken JSON into a discarded value. That is not an object,
  // so it ends in the 400 below and not in the 500 of dispatch().
  Json body = Json::parse(requestBody(request.msg), nullptr, false);
  // The object check has to come first, since value() throws on anything else. A missing key
  // yields null, which is not a string.
  if (!body.is_object() || !body.value("email", Json()).is_string() ||
      !body.value("password", Json()).is_string()) {
    replyError(request.msg, 400, "Email and password are required");
    return;
  }
  std::string email = lower(body["email"].get<std::string>());
  // The email is compared without regard to ASCII case, the password exactly. Both mismatches give
  // the same answer.
  if (email != lower(options_.demoEmail) ||
      body["password"].get<std::string>() != options_.demoPassword) {
    replyError(request.msg, 401, "Invalid email or password");
    return;
  }
  replyJson(request.msg, 200, {{"user", store_.account()}, {"token", sessions_.open()}});
}

void Api::me(Request& request) { replyJson(request.msg, 200, {{"user", store_.account()}}); }

void Api::logout(Request& request) {
  // The token can be dereferenced because the logout route requires a session, so dispatch() has
  // already found one.
  sessions_.close(*bearerToken(request.msg));
  replyJson(request.msg, 200, {{"ok", true}});
}

void Api::registerDevice(Request& request) {
  Json body = Json::parse(requestBody(request.msg), nullptr, false);
  // An empty token is refused as well, because the token is what identifies a device when older
  // registrations are replaced.
  if (!body.is_object() || !body.value("platform", Json()).is_string() ||
      !body.value("token", Json()).is_string() || body["token"].get<std::string>().empty()) {
    replyError(request.msg, 422, "platform and token are required");
    return;
  }
  // One registration per device: signing in again replaces the old one.
  std::erase_if(devices_,
                [&](const auto& entry) { return entry.second["token"] == body["token"]; });
  // The id is generated here and is what the client later sends to unregister; it is separate from
  // the device's own token.
  std::string id = "dev_" + randomToken().substr(0, 20);
  devices_[id] = body;
  replyJson(request.msg, 201, {{"id", id}});
}

void Api::unregisterDevice(Request& request) {
  // erase() returns the number of removed entries, so zero means the id was not registered.
  if (devices_.erase(request.args[0]) == 0) {
    replyError(request.msg, 404, "Device not found");
    return;
  }
  replyJson(request.msg, 200, {{"ok", true}});
}

void Api::listEvents(Request& request) {
  Scope scope;
  int page = 0;
  int limit = 0;
  // The short circuit matters: if scoped() has already replied, paging() must not write a second
  // answer.
  if (!scoped(request, scope) || !paging(request, page, limit)) return;
  // Both filters are optional; a missing one is passed to the store as a null pointer.
  const std::string* stream = findParam(request.query, "stream");
  const std::string* user = findParam(request.query, "user");
  bool hasMore = false;
  Json events = store_.eventsPage(scope, stream, user, page, limit, hasMore);
  replyJson(request.msg, 200, {{"events", events}, {"has_more", hasMore}});
}

void Api::getEvent(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  if (auto event = store_.event(scope, request.args[0])) {
    // The event is wrapped under "event", whereas the context and chain answers below send the
    // store's object as it is.
    replyJson(request.msg, 200, {{"event", *event}});
  } else {
    replyError(request.msg, 404, "Event not found");
  }
}

void Api::deleteEvent(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  // The store reports whether it deleted something, so deleting the same event a second time is
  // answered with 404.
  if (store_.deleteEvent(scope, request.args[0])) {
    replyJson(request.msg, 200, {{"ok", true}});
  } else {
    replyError(request.msg, 404, "Event not found");
  }
}

void Api::eventContext(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  if (auto context = store_.context(scope, request.args[0])) {
    replyJson(request.msg, 200, *context);
  } else {
    replyError(request.msg, 404, "Event not found");
  }
}

void Api::eventChain(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  if (auto chain = store_.chain(scope, request.args[0])) {
    replyJson(request.msg, 200, *chain);
  } else {
    replyError(request.msg, 404, "Event not found");
  }
}

void Api::listStreams(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  replyJson(request.msg, 200, {{"streams", store_.streams(scope)}});
}

void Api::deleteStream(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  if (store_.deleteStream(scope, request.args[0])) {
    replyJson(request.msg, 200, {{"ok", true}});
  } else {
    replyError(request.msg, 404, "Stream not found");
  }
}

void Api::listWidgets(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  replyJson(request.msg, 200, {{"widgets", store_.widgets(scope)}});
}

void Api::getDashboard(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  replyJson(request.msg, 200, store_.dashboard(scope));
}

void Api::hideGuide(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  // Access can be granted without a project being chosen, but the guide is hidden per project, so
  // one is required here.
  if (scope.projectId.empty()) {
    replyError(request.msg, 400, "project_id is required");
    return;
  }
  store_.hideGuide(scope);
  replyJson(request.msg, 200, {{"ok", true}});
}

void Api::chartData(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  if (auto data = store_.chartData(scope, request.args[0])) {
    replyJson(request.msg, 200, *data);
  } else {
    replyError(request.msg, 404, "Chart not found");
  }
}

void Api::listMetrics(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  replyJson(request.msg, 200, {{"metrics", store_.metrics(scope)}});
}

void Api::listUsers(Request& request) {
  Scope scope;
  int page = 0;
  int limit = 0;
  if (!scoped(request, scope) || !paging(request, page, limit)) return;
  const std::string* search = findParam(request.query, "q");
  // Unlike the filters of listEvents(), a missing search is passed on as an empty string.
  replyJson(request.msg, 200,
            {{"users", store_.users(scope, search ? *search : std::string(), page, limit)}});
}

void Api::getUser(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  if (auto user = store_.user(scope, request.args[0])) {
    replyJson(request.msg, 200, *user);
  } else {
    replyError(request.msg, 404, "User not found");
  }
}

void Api::readOptOuts(Request& request) {
  Scope scope;
  if (!scoped(request, scope)) return;
  // Opt-outs are read for the whole organization. A project_id in the query still goes through the
  // access check but does not narrow the answer.
  replyJson(request.msg, 200, store_.optOuts(scope.orgId));
}

// Serves both methods of its path: POST sets the opt-out and DELETE clears it. The project comes
// from the path and not from the query, so ownership is checked here directly instead of through
// scoped().
void Api::changeProjectOptOut(Request& request) {
  const std::string& projectId = request.args[0];
  if (!store_.ownsProject(projectId)) {
    replyError(request.msg, 404, "Project not found");
    return;
  }
  store_.setProjectOptOut(projectId, methodOf(request.msg) == "POST");
  replyJson(request.msg, 200, {{"ok", true}});
}

void Api::changeStreamOptOut(Request& request) {
  const std::string& projectId = request.args[0];
  if (!store_.ownsProject(projectId)) {
    replyError(request.msg, 404, "Project not found");
    return;
  }
  // args follows the order of the "*" segments in the route: first the project, then the stream.
  store_.setStreamOptOut(projectId, request.args[1], methodOf(request.msg) == "POST");
  replyJson(request.msg, 200, {{"ok", true}});
}

}  // namespace devserver
