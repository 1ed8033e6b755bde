// The realtime channel: while someone is signed in, one WebSocket to the
// service, opened with a short-lived ticket, that pushes new events. It
// reconnects after failures on the ReconnectBackoff schedule, tells the
// service after each reconnection which event it saw last, keeps the 100
// most recent events, and hands each one to the local notifier unless muted,
// at a rate the desktop can take: a burst beyond it is summed up in one
// notification (NotificationRateLimit).
//
// Listeners are told after every change of status, mute or recent events.
// Create it with std::make_shared and call start(): its work in flight keeps
// it alive until that work is done.
#pragma once

#include <libsoup/soup.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/gref.h"
#include "core/observable.h"
#include "core/timer_source.h"
#include "models/realtime_event.h"
#include "services/notification_rate.h"
#include "services/reconnect_backoff.h"
#include "services/wake_watcher.h"

namespace sorvane {

class AuthService;

class RealtimeService : public Observable, public std::enable_shared_from_this<RealtimeService> {
 public:
  static constexpr std::size_t kMaxRecentEvents = 100;

  struct Endpoints {
    std::string ticketUrl;
    std::string socketUrl;
  };
  // Raises a desktop notification: title, body, emoji code and payload, as
  // NotificationService::show takes them (which is what is used unless
  // another is set).
  using LocalNotifier = std::function<void(std::string title, std::optional<std::string> body,
                                           std::optional<std::string> emoji, std::string payload)>;

  // `endpoints` are the configured ones unless given (tests).
  explicit RealtimeService(std::shared_ptr<AuthService> auth,
                           std::optional<Endpoints> endpoints = std::nullopt,
                           ReconnectBackoff backoff = ReconnectBackoff());
  ~RealtimeService() override;

  // Follows the session from now on, and connects if someone is signed in.
  // A pending reconnection starts at once when the network comes back (as
  // `monitor` tells, GIO's default when null) or the machine wakes (heard on
  // `systemBus`, the system bus when null).
  void start(GDBusConnection* systemBus = nullptr, GNetworkMonitor* monitor = nullptr);

  // Opens the connection unless one is open or being opened.
  Future<void> connect();
  void toggleMute();
  // Stops everything for good.
  void dispose();

  void setLocalNotifier(LocalNotifier notifier) { _notifier = std::move(notifier); }

  [[nodiscard]] RealtimeStatus status() const { return _status; }
  [[nodiscard]] bool muted() const { return _muted; }
  // Newest first; a copy, unaffected by later events.
  [[nodiscard]] std::vector<RealtimeEvent> recentEvents() const {
    return {_recentEvents.begin(), _recentEvents.end()};
  }

 private:
  Future<void> _connect(std::shared_ptr<RealtimeService> self);
  Future<std::optional<std::string>> _fetchTicket(std::string token);
  void _attach(SoupWebsocketConnection* channel);
  void _onMessage(SoupWebsocketDataType type, GBytes* message);
  // Any pong or frame shows the connection alive.
  void _onAlive();
  void _onDisconnected();
  void _scheduleReconnect();
  // Only a reconnection already waiting is brought forward, and the back-off
  // keeps its count: a flapping network cannot turn this into a loop.
  void _reconnectNow();
  void _disconnect();
  void _onAuthChanged();
  void _setStatus(RealtimeStatus status);
  void _showLocalNotification(const RealtimeEvent& event);
  void _raiseNotification(const RealtimeEvent& event);
  // One notification for the `count` events held back by the rate limit.
  void _raiseSummary(std::size_t count, const RealtimeEvent& newest);
  void _notify(std::string title, std::optional<std::string> body, std::optional<std::string> emoji,
               std::string payload);
  void _closeChannel();
  [[nodiscard]] bool signedIn() const;

  std::shared_ptr<AuthService> _auth;
  Endpoints _endpoints;
  ReconnectBackoff _backoff;
  RealtimeStatus _status = RealtimeStatus::disconnected;
  std::optional<std::string> _lastSeenEventId;
  GRef<SoupWebsocketConnection> _channel;
  std::vector<gulong> _channelHandlers;
  Timer _reconnectTimer;
  Timer _stableTimer;
  Timer _aliveTimer;
  bool _disposed = false;
  bool _muted = false;
  std::deque<RealtimeEvent> _recentEvents;
  LocalNotifier _notifier;
  // Between the events and the desktop: a burst raises a few notifications
  // and one summary of the rest.
  NotificationRateLimit _notificationRate{
      [this](const RealtimeEvent& event) { _raiseNotification(event); },
      [this](std::size_t count, const RealtimeEvent& newest) { _raiseSummary(count, newest); }};
  Subscription _authSubscription;
  std::unique_ptr<WakeWatcher> _wake;
  // Cancels the attempt in flight when the session ends or the service is
  // disposed; a new one for each attempt.
  GRef<GCancellable> _attempt = GRef<GCancellable>::adopt(g_cancellable_new());
};

}  // namespace sorvane
