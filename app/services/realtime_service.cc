#include "services/realtime_service.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <utility>

#include "config.h"
#include "core/async.h"
#include "core/cancelled.h"
#include "core/debug.h"
#include "l10n/app_localizations.h"
#include "models/record_fields.h"
#include "services/auth_service.h"
#include "services/http_client.h"
#include "services/notification_service.h"
#include "services/url_encoding.h"

namespace sorvane {

using namespace std::chrono_literals;

namespace {

// A connection that has lasted this long resets the reconnection schedule.
constexpr auto kStableAfter = 30s;
// The WebSocket client pings this often, but gives up on no silent peer of
// its own: a half-open connection (a dead network, a suspended laptop's
// peer) would otherwise stay "connected" for minutes. Without a pong or a
// frame for a ping interval and a grace after it, the connection is taken
// for dead.
constexpr guint kPingIntervalSeconds = 30;
constexpr auto kPongGrace = 10s;

// Lets go of a connection once the signal that may be running on it is done.
void releaseLater(const GRef<SoupWebsocketConnection>& channel) {
  if (!channel) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
      g_object_ref(channel.get()), g_object_unref);
}

}  // namespace

RealtimeService::RealtimeService(std::shared_ptr<AuthService> auth,
                                 std::optional<Endpoints> endpoints, ReconnectBackoff backoff)
    : _auth(std::move(auth)),
      _endpoints(endpoints
                     ? std::move(*endpoints)
                     : Endpoints{std::string(realtimeTicketUrl), std::string(realtimeSocketUrl)}),
      _backoff(std::move(backoff)) {}

RealtimeService::~RealtimeService() {
  g_cancellable_cancel(_attempt.get());
  _closeChannel();
}

void RealtimeService::start(GDBusConnection* systemBus, GNetworkMonitor* monitor) {
  std::weak_ptr<RealtimeService> weak = weak_from_this();
  _wake = std::make_unique<WakeWatcher>(
      [weak] {
        if (auto self = weak.lock()) self->_reconnectNow();
      },
      systemBus, monitor);
  _authSubscription = _auth->addListener([weak] {
    if (auto self = weak.lock()) self->_onAuthChanged();
  });
  if (signedIn()) detach(connect());
}

bool RealtimeService::signedIn() const { return _auth->user().has_value(); }

Future<void> RealtimeService::connect() {
  if (_disposed || _status != RealtimeStatus::disconnected) return Future<void>::ready();
  return _connect(shared_from_this());
}

Future<void> RealtimeService::_connect(std::shared_ptr<RealtimeService> self) {
  _setStatus(RealtimeStatus::connecting);
  const auto attempt = _attempt;
  try {
    const std::optional<std::string> token = co_await _auth->getToken();
    if (g_cancellable_is_cancelled(attempt.get())) co_return;
    if (!token) {
      _onDisconnected();
      co_return;
    }
    const std::optional<std::string> ticket = co_await _fetchTicket(*token);
    if (g_cancellable_is_cancelled(attempt.get())) co_return;
    if (!ticket) {
      _onDisconnected();
      co_return;
    }
    const std::string url = _endpoints.socketUrl + "?ticket=" + encodeQueryComponent(*ticket);
    auto message = GRef<SoupMessage>::adopt(soup_message_new("GET", url.c_str()));
    if (!message) throw std::invalid_argument("Invalid realtime address");
    SoupSession* session = httpClient().session();
    auto opened = co_await asyncCall([&](GAsyncReadyCallback done, gpointer data) {
      soup_session_websocket_connect_async(session, message.get(), nullptr, nullptr,
                                           G_PRIORITY_DEFAULT, attempt.get(), done, data);
    });
    GError* error = nullptr;
    auto channel = GRef<SoupWebsocketConnection>::adopt(
        soup_session_websocket_connect_finish(session, opened.get(), &error));
    throwIfError(error);
    if (g_cancellable_is_cancelled(attempt.get())) {
      // Signed out or disposed during the handshake: not wanted any more.
      soup_websocket_connection_close(channel.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
      co_return;
    }
    _attach(channel.get());
    _setStatus(RealtimeStatus::connected);
    _reconnectTimer.cancel();
    _stableTimer.start(std::chrono::duration_cast<std::chrono::milliseconds>(kStableAfter),
                       [this] { _backoff.reset(); });
    if (_lastSeenEventId) {
      nlohmann::json resume{{"last_seen_event_id", *_lastSeenEventId}};
      soup_websocket_connection_send_text(_channel.get(), resume.dump().c_str());
    }
  } catch (const Cancelled&) {
  } catch (const std::exception&) {
    if (!g_cancellable_is_cancelled(attempt.get())) _onDisconnected();
  }
}

Future<std::optional<std::string>> RealtimeService::_fetchTicket(std::string token) {
  try {
    HeaderList headers{{"Authorization", "Bearer " + token}};
    const HttpResponse response =
        co_await httpClient().get(_endpoints.ticketUrl, std::move(headers), _attempt.get());
    if (response.status != 200) co_return std::nullopt;
    const auto body = tryParseServiceJson(response.text());
    if (!body || !body->is_object()) co_return std::nullopt;
    const auto ticket = body->find("ticket");
    if (ticket == body->end() || !ticket->is_string()) co_return std::nullopt;
    co_return ticket->get<std::string>();
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

void RealtimeService::_attach(SoupWebsocketConnection* channel) {
  _channel = GRef<SoupWebsocketConnection>::share(channel);
  soup_websocket_connection_set_keepalive_interval(channel, kPingIntervalSeconds);
  // A frame is held to the limit of every other answer, not libsoup's
  // 128 KiB: an event past that would end the connection, and a service
  // that resumes from the event seen before it would send it again after
  // every reconnection, so that no later event ever arrived.
  soup_websocket_connection_set_max_incoming_payload_size(channel,
                                                          detail::TimeoutClient::kMaxBodyBytes);
  _onAlive();
  _channelHandlers = {
      g_signal_connect(
          channel, "message",
          G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
            static_cast<RealtimeService*>(data)->_onMessage(
                static_cast<SoupWebsocketDataType>(type), message);
          }),
          this),
      g_signal_connect(channel, "pong",
                       G_CALLBACK(+[](SoupWebsocketConnection*, GBytes*, gpointer data) {
                         static_cast<RealtimeService*>(data)->_onAlive();
                       }),
                       this),
      // An error (a frame beyond the size limit among them) is followed by
      // "closed"; the end of the stream is handled there, once.
      g_signal_connect(channel, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer data) {
                         static_cast<RealtimeService*>(data)->_onDisconnected();
                       }),
                       this),
  };
}

void RealtimeService::_onAlive() {
  _aliveTimer.start(std::chrono::seconds(kPingIntervalSeconds) + kPongGrace, [this] {
    debugPrint("Realtime connection silent past its ping; reconnecting");
    _onDisconnected();
  });
}

void RealtimeService::_onMessage(SoupWebsocketDataType type, GBytes* message) {
  _onAlive();
  if (type != SOUP_WEBSOCKET_DATA_TEXT || message == nullptr) return;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(message, &size));
  const auto frame = tryParseServiceJson(std::string_view(data, size));
  if (!frame || !frame->is_object()) return;
  const auto kind = frame->find("type");
  if (kind == frame->end() || !kind->is_string() || *kind != "notification") return;
  std::optional<RealtimeEvent> event;
  try {
    event = RealtimeEvent::fromJson(*frame);
  } catch (const std::exception&) {
    return;
  }
  _lastSeenEventId = event->eventId();
  _recentEvents.push_front(*event);
  if (_recentEvents.size() > kMaxRecentEvents) _recentEvents.pop_back();
  notifyListeners();
  _showLocalNotification(*event);
}

void RealtimeService::_showLocalNotification(const RealtimeEvent& event) {
  if (_muted) return;
  _notificationRate.offer(event);
}

void RealtimeService::_raiseNotification(const RealtimeEvent& event) {
  try {
    GDateTime* now = g_date_time_new_now_local();
    std::string payload = notificationPayload(event, now);
    g_date_time_unref(now);
    _notify(event.title(), event.body(), event.emoji(), std::move(payload));
  } catch (const std::exception&) {
    // A failing notification must not touch the channel.
  }
}

void RealtimeService::_raiseSummary(std::size_t count, const RealtimeEvent& newest) {
  // Muted since the events were held back: they raise nothing.
  if (_muted) return;
  try {
    const auto texts = lookupAppLocalizations(resolveAppLocale());
    std::string title = texts->moreNewEvents(
        static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max())));
    GDateTime* now = g_date_time_new_now_local();
    std::string payload = summaryPayload(newest, title, now);
    g_date_time_unref(now);
    _notify(std::move(title), std::nullopt, std::nullopt, std::move(payload));
  } catch (const std::exception&) {
    // A failing notification must not touch the channel.
  }
}

void RealtimeService::_notify(std::string title, std::optional<std::string> body,
                              std::optional<std::string> emoji, std::string payload) {
  if (_notifier) {
    _notifier(std::move(title), std::move(body), std::move(emoji), std::move(payload));
  } else {
    detach(NotificationService::show(std::move(title), std::move(body), std::move(emoji),
                                     std::move(payload)));
  }
}

void RealtimeService::_closeChannel() {
  if (!_channel) return;
  for (const gulong handler : _channelHandlers)
    g_signal_handler_disconnect(_channel.get(), handler);
  _channelHandlers.clear();
  if (soup_websocket_connection_get_state(_channel.get()) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_close(_channel.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  }
  releaseLater(std::exchange(_channel, {}));
}

void RealtimeService::_onDisconnected() {
  _closeChannel();
  _stableTimer.cancel();
  _aliveTimer.cancel();
  if (_disposed) return;
  _setStatus(RealtimeStatus::disconnected);
  if (signedIn()) _scheduleReconnect();
}

void RealtimeService::_scheduleReconnect() {
  if (_reconnectTimer.pending()) return;
  const auto delay = _backoff.nextDelay();
  // Rounded up to the timer's whole milliseconds.
  const auto millis = std::chrono::ceil<std::chrono::milliseconds>(delay);
  std::weak_ptr<RealtimeService> weak = weak_from_this();
  _reconnectTimer.start(millis, [weak] {
    if (auto self = weak.lock()) detach(self->connect());
  });
}

void RealtimeService::_reconnectNow() {
  if (_disposed || !_reconnectTimer.pending()) return;
  _reconnectTimer.cancel();
  detach(connect());
}

void RealtimeService::_disconnect() {
  _reconnectTimer.cancel();
  _stableTimer.cancel();
  _aliveTimer.cancel();
  _backoff.reset();
  // Events held back for a summary belong to the session that is ending.
  _notificationRate.reset();
  // The attempt in flight, if any, is abandoned; the next one starts anew.
  g_cancellable_cancel(_attempt.get());
  _attempt = GRef<GCancellable>::adopt(g_cancellable_new());
  _closeChannel();
  _setStatus(RealtimeStatus::disconnected);
}

void RealtimeService::_onAuthChanged() {
  if (_disposed) return;
  if (!signedIn()) {
    _disconnect();
  } else {
    detach(connect());
  }
}

void RealtimeService::toggleMute() {
  _muted = !_muted;
  notifyListeners();
}

void RealtimeService::dispose() {
  if (_disposed) return;
  _authSubscription.reset();
  _wake.reset();
  _disconnect();
  _disposed = true;
}

void RealtimeService::_setStatus(RealtimeStatus status) {
  if (status == _status) return;
  _status = status;
  notifyListeners();
}

}  // namespace sorvane
