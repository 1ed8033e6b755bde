#include "services/http_client.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/async.h"
#include "core/cancelled.h"
#include "core/timer_source.h"

namespace sorvane {

namespace {

// Browsers allow six; libsoup's default of two would queue the dashboard's
// parallel requests behind each other and eat into their time limit.
constexpr guint kMaxConnectionsPerHost = 6;
constexpr gsize kReadChunk = 64 * 1024;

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

// Cancels `target` when `source` is cancelled, until disconnect() is called.
class CancelLink {
 public:
  CancelLink(GCancellable* source, GCancellable* target)
      : source_(GRef<GCancellable>::share(source)) {
    if (source == nullptr) return;
    handler_ = g_cancellable_connect(source, G_CALLBACK(+[](GCancellable*, gpointer data) {
                                       g_cancellable_cancel(static_cast<GCancellable*>(data));
                                     }),
                                     g_object_ref(target), g_object_unref);
  }

  // Deferred to the main loop: this may run inside the source's own cancelled
  // handler (libsoup can finish a request synchronously on cancellation), and
  // disconnecting from there would wait for that handler forever.
  void disconnect() {
    if (handler_ == 0) return;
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
        new Pending{source_, handler_}, [](gpointer data) { delete static_cast<Pending*>(data); });
    handler_ = 0;
  }

 private:
  GRef<GCancellable> source_;
  gulong handler_ = 0;
};

struct SendState {
  Completer<StreamedResponse> completer;
  GRef<SoupMessage> message;
  // What libsoup watches: cancelled by the caller's cancellable or when the
  // response does not start in time.
  GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
  std::unique_ptr<CancelLink> link;
  TimerSource* timers = nullptr;
  TimerSource::Id timer = 0;
};

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<SendState>> held(static_cast<std::shared_ptr<SendState>*>(data));
  const std::shared_ptr<SendState> state = *held;
  GError* error = nullptr;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  auto body = GRef<GInputStream>::adopt(stream);
  if (state->timer != 0) state->timers->cancel(state->timer);
  state->timer = 0;
  state->link->disconnect();
  if (state->completer.completed()) {
    // Timed out already; whatever arrived since is dropped.
    g_clear_error(&error);
    return;
  }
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

Future<StreamedResponse> TimeoutClient::send(HttpRequest request, GCancellable* cancellable) {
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
  state->link = std::make_unique<CancelLink>(cancellable, state->cancellable.get());

  auto future = state->completer.future();
  const auto limit = responseStartLimit_;
  state->timers = &timerSource();
  std::weak_ptr<SendState> weak = state;
  state->timer = state->timers->start(limit, [weak, limit] {
    const auto expired = weak.lock();
    if (!expired) return;
    expired->timer = 0;
    // Fail first: cancelling can finish the request synchronously, and the
    // caller must see the time-out rather than a cancellation.
    expired->completer.fail(
        TimeoutError("No response from the server within " + describeLimit(limit)));
    // Abandoned for good: left running it would hold one of the few
    // connections to the host for as long as the server stays silent.
    g_cancellable_cancel(expired->cancellable.get());
  });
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
  const auto held = GRef<GCancellable>::share(cancellable);
  std::string bytes;
  while (true) {
    const AsyncStart start = [&](GAsyncReadyCallback callback, gpointer data) {
      g_input_stream_read_bytes_async(body.get(), kReadChunk, G_PRIORITY_DEFAULT, held.get(),
                                      callback, data);
    };
    auto pending = asyncCall(start);
    auto result = co_await pending;
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(body.get(), result.get(), &error);
    throwIfError(error);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    if (size == 0) {
      g_bytes_unref(chunk);
      break;
    }
    bytes.append(data, size);
    g_bytes_unref(chunk);
  }
  co_return bytes;
}

}  // namespace detail

detail::TimeoutClient& httpClient() {
  // Never destroyed: requests may still be finishing while the process exits.
  static auto* client = new detail::TimeoutClient();
  return *client;
}

}  // namespace sorvane
