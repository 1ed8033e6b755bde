#include "services/http_client.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/async.h"
#include "core/cancelled.h"
#include "core/first_frame_gate.h"
#include "core/timer_source.h"

namespace sorvane {

namespace {

// Browsers allow six; libsoup's default of two would queue the dashboard's
// parallel requests behind each other and eat into their time limit.
constexpr guint kMaxConnectionsPerHost = 6;
constexpr gsize kReadChunk = gsize{64} * 1024;

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

HttpHeaders collectHeaders(SoupMessageHeaders* headers) {
  HttpHeaders collected;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        auto& map = *static_cast<HttpHeaders*>(data);
        auto [it, inserted] = map.emplace(lowerAscii(name), value);
        // Repeated headers read as one comma-separated list, as HTTP defines.
        if (!inserted) it->second.append(", ").append(value);
      },
      &collected);
  return collected;
}

std::string describeLimit(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) {
    const auto seconds = limit.count() / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
  }
  return std::to_string(limit.count()) + " ms";
}

// What the callbacks of one exchange (a request's start, or the reading of a
// body) share: whichever of completion, the time limit and the caller's
// cancellation comes first decides, and the others find it decided.
template <typename T>
struct Exchange {
  Completer<T> completer;
  // What GIO or libsoup watches: cancelled with the caller's cancellable or
  // when the time limit passes.
  GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
  GRef<GCancellable> caller;
  gulong handler = 0;
  TimerSource* timers = nullptr;
  TimerSource::Id timer = 0;

  // Stops the clock and lets go of the caller's cancellable. The handler may
  // be running right now (libsoup can finish a request synchronously on
  // cancellation), and disconnecting from inside it would wait for it
  // forever, so that part waits for the main loop.
  void settle() {
    if (timer != 0) timers->cancel(timer);
    timer = 0;
    if (handler == 0) return;
    struct Pending {
      GRef<GCancellable> source;
      gulong handler;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* pending = static_cast<Pending*>(data);
          g_cancellable_disconnect(pending->source.get(), pending->handler);
          return G_SOURCE_REMOVE;
        },
        new Pending{caller, handler}, [](gpointer data) { delete static_cast<Pending*>(data); });
    handler = 0;
  }

  // Ends the exchange with `error` unless it has ended already, and
  // abandons the operation underneath. Fails first: cancelling can finish
  // the operation synchronously, and the caller must see `error`.
  void abandon(const std::exception_ptr& error) {
    if (completer.completed()) return;
    settle();
    completer.fail(error);
    g_cancellable_cancel(cancellable.get());
  }

  // Starts the clock: past `after`, the exchange fails with `error`.
  void limit(std::chrono::milliseconds after, std::function<std::exception_ptr()> error,
             const std::shared_ptr<Exchange>& self) {
    timers = &timerSource();
    std::weak_ptr<Exchange> weak = self;
    timer = timers->start(after, [weak, error = std::move(error)] {
      const auto expired = weak.lock();
      if (!expired) return;
      expired->timer = 0;
      expired->abandon(error());
    });
  }

  // Follows the caller's cancellable. The operation underneath is cancelled
  // at once, but it need not finish soon (libsoup keeps a request that waits
  // for a connection until one frees up), so the exchange ends with
  // Cancelled on the next main-loop turn whatever the operation does; not
  // inside the cancel, where the caller may be in the middle of destroying
  // itself.
  void follow(GCancellable* source, const std::shared_ptr<Exchange>& self) {
    if (source == nullptr) return;
    caller = GRef<GCancellable>::share(source);
    handler = g_cancellable_connect(
        source, G_CALLBACK(+[](GCancellable*, gpointer data) {
          const auto& weak = *static_cast<std::weak_ptr<Exchange>*>(data);
          const auto state = weak.lock();
          if (!state) return;
          g_cancellable_cancel(state->cancellable.get());
          g_idle_add_full(
              G_PRIORITY_DEFAULT,
              [](gpointer idleData) -> gboolean {
                if (auto pending = static_cast<std::weak_ptr<Exchange>*>(idleData)->lock()) {
                  pending->abandon(std::make_exception_ptr(Cancelled()));
                }
                return G_SOURCE_REMOVE;
              },
              new std::weak_ptr<Exchange>(weak),
              [](gpointer idleData) { delete static_cast<std::weak_ptr<Exchange>*>(idleData); });
        }),
        new std::weak_ptr<Exchange>(self),
        [](gpointer data) { delete static_cast<std::weak_ptr<Exchange>*>(data); });
  }
};

struct SendState : Exchange<StreamedResponse> {
  GRef<SoupMessage> message;
};

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<SendState>> held(static_cast<std::shared_ptr<SendState>*>(data));
  const std::shared_ptr<SendState> state = *held;
  GError* error = nullptr;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  auto body = GRef<GInputStream>::adopt(stream);
  if (state->completer.completed()) {
    // Timed out or cancelled already; whatever arrived since is dropped.
    g_clear_error(&error);
    return;
  }
  state->settle();
  if (error != nullptr) {
    try {
      throwIfError(error);
    } catch (...) {
      state->completer.fail(std::current_exception());
    }
    return;
  }
  StreamedResponse response;
  response.status = static_cast<int>(soup_message_get_status(state->message.get()));
  response.headers = collectHeaders(soup_message_get_response_headers(state->message.get()));
  response.body = std::move(body);
  response.message = state->message;
  // Any response may carry a minimum version, error statuses included.
  detach(checkForceUpdateHeaders(response.headers));
  state->completer.complete(std::move(response));
}

struct BodyRead : Exchange<std::string> {
  GRef<GInputStream> body;
  std::string bytes;
};

void readNextChunk(const std::shared_ptr<BodyRead>& state);

void onChunk(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<BodyRead>> held(static_cast<std::shared_ptr<BodyRead>*>(data));
  const std::shared_ptr<BodyRead> state = *held;
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(state->body.get(), result, &error);
  gsize size = 0;
  const auto* bytes =
      chunk != nullptr ? static_cast<const char*>(g_bytes_get_data(chunk, &size)) : nullptr;
  if (state->completer.completed()) {
    g_clear_error(&error);
  } else if (error != nullptr) {
    state->settle();
    try {
      throwIfError(error);
    } catch (...) {
      state->completer.fail(std::current_exception());
    }
  } else if (size == 0) {
    state->settle();
    state->completer.complete(std::move(state->bytes));
  } else if (size > detail::TimeoutClient::kMaxBodyBytes - state->bytes.size()) {
    state->abandon(std::make_exception_ptr(
        ResponseTooLarge("Response body larger than " +
                         std::to_string(detail::TimeoutClient::kMaxBodyBytes >> 20) + " MiB")));
  } else {
    state->bytes.append(bytes, size);
    readNextChunk(state);
  }
  if (chunk != nullptr) g_bytes_unref(chunk);
}

void readNextChunk(const std::shared_ptr<BodyRead>& state) {
  g_input_stream_read_bytes_async(state->body.get(), kReadChunk, G_PRIORITY_DEFAULT,
                                  state->cancellable.get(), &onChunk,
                                  new std::shared_ptr<BodyRead>(state));
}

// A message for an http or https address with a host; null for anything else.
SoupMessage* newMessage(const std::string& method, const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (uri == nullptr) return nullptr;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  SoupMessage* message = nullptr;
  if ((g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
      host != nullptr && *host != '\0') {
    message = soup_message_new_from_uri(method.c_str(), uri);
  }
  g_uri_unref(uri);
  return message;
}

Future<HttpResponse> readResponse(Future<StreamedResponse> started,
                                  GRef<GCancellable> cancellable) {
  StreamedResponse streamed = co_await started;
  HttpResponse response;
  response.status = streamed.status;
  response.headers = std::move(streamed.headers);
  // Read at once: the body's time limit counts from the response's start.
  auto body = detail::TimeoutClient::readBody(streamed.body, cancellable.get());
  response.bytes = co_await body;
  co_return response;
}

}  // namespace

std::string HttpResponse::text() const {
  const auto it = headers.find("content-type");
  return decodeBodyText(it == headers.end() ? std::string_view() : it->second, bytes);
}

namespace detail {

TimeoutClient::TimeoutClient()
    : session_(
          soup_session_new_with_options("max-conns-per-host", kMaxConnectionsPerHost, nullptr)) {}

TimeoutClient::~TimeoutClient() { g_object_unref(session_); }

Future<StreamedResponse> TimeoutClient::sendOnceOpen(Future<void> opened, HttpRequest request,
                                                     GRef<GCancellable> cancellable) {
  co_await opened;
  co_return co_await send(std::move(request), cancellable.get());
}

Future<StreamedResponse> TimeoutClient::send(HttpRequest request, GCancellable* cancellable) {
  // A request draws nothing of the first frame: it is sent once that is on
  // screen, so the session's first set-up (proxy resolver, TLS) waits too.
  if (auto opened = firstFrameGateOpen(); !opened.isReady()) {
    return sendOnceOpen(std::move(opened), std::move(request),
                        GRef<GCancellable>::share(cancellable));
  }
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) {
    return Future<StreamedResponse>::failed(std::make_exception_ptr(Cancelled()));
  }
  SoupMessage* message = newMessage(request.method, request.url);
  if (message == nullptr) {
    return Future<StreamedResponse>::failed(
        std::make_exception_ptr(std::invalid_argument("Invalid request address")));
  }
  auto state = std::make_shared<SendState>();
  state->message = GRef<SoupMessage>::adopt(message);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : request.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  if (request.body) {
    GBytes* bytes = g_bytes_new(request.body->data(), request.body->size());
    soup_message_set_request_body_from_bytes(message, nullptr, bytes);
    g_bytes_unref(bytes);
  }
  auto future = state->completer.future();
  state->limit(
      kResponseStartLimit,
      [] {
        return std::make_exception_ptr(TimeoutError("No response from the server within " +
                                                    describeLimit(kResponseStartLimit)));
      },
      state);
  state->follow(cancellable, state);
  soup_session_send_async(session_, message, G_PRIORITY_DEFAULT, state->cancellable.get(), &onSent,
                          new std::shared_ptr<SendState>(state));
  return future;
}

Future<HttpResponse> TimeoutClient::request(HttpRequest request, GCancellable* cancellable) {
  return readResponse(send(std::move(request), cancellable),
                      GRef<GCancellable>::share(cancellable));
}

Future<HttpResponse> TimeoutClient::get(std::string url, HeaderList headers,
                                        GCancellable* cancellable) {
  return request({"GET", std::move(url), std::move(headers), std::nullopt}, cancellable);
}

Future<HttpResponse> TimeoutClient::post(std::string url, HeaderList headers,
                                         std::optional<std::string> body,
                                         GCancellable* cancellable) {
  return request({"POST", std::move(url), std::move(headers), std::move(body)}, cancellable);
}

Future<HttpResponse> TimeoutClient::delete_(std::string url, HeaderList headers,
                                            GCancellable* cancellable) {
  return request({"DELETE", std::move(url), std::move(headers), std::nullopt}, cancellable);
}

Future<std::string> TimeoutClient::readBody(GRef<GInputStream> body, GCancellable* cancellable) {
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) {
    return Future<std::string>::failed(std::make_exception_ptr(Cancelled()));
  }
  auto state = std::make_shared<BodyRead>();
  state->body = std::move(body);
  auto future = state->completer.future();
  state->limit(
      kBodyReadLimit,
      [] {
        return std::make_exception_ptr(
            TimeoutError("Response body not complete within " + describeLimit(kBodyReadLimit)));
      },
      state);
  state->follow(cancellable, state);
  readNextChunk(state);
  return future;
}

}  // namespace detail

detail::TimeoutClient& httpClient() {
  // Never destroyed: requests may still be finishing while the process exits.
  static auto* client = new detail::TimeoutClient();
  return *client;
}

}  // namespace sorvane
