// Desktop notifications: one bubble per new event, with the event's emoji as
// its icon and a payload that comes back when the user activates it.
//
// The desktop's notification server is reached through libnotify, whose calls
// wait for the server's answer. They all run on a thread of their own, so a
// slow or hung server (or a burst of events) never holds the interface; what
// the user does with a notification comes back on the main loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/future.h"
#include "models/realtime_event.h"
#include "services/notification_payload.h"

namespace sorvane {

class NotificationService {
 public:
  // What an activation hands over: the payload attached when showing, and
  // the token with which the desktop lets the activated window come to the
  // front (none when the server gave none).
  using ActivationHandler =
      std::function<void(std::string payload, std::optional<std::string> activationToken)>;

  // How many notifications may wait while the server has not yet answered
  // for an earlier one. A server that hangs must not make them pile up and
  // then flood the desktop with stale ones: past this the oldest waiting one
  // is dropped. A healthy server answers within milliseconds, so only a
  // burst of more than this many events at once loses any.
  static constexpr std::size_t kMaxWaiting = 10;

  NotificationService() = delete;

  // Sets up the notification facility with the default action "Open";
  // activations that carry a payload go to `onActivate` from then on, on
  // this thread's main loop. Emoji pictures come from `objectsBase` (the
  // configured object store unless given).
  static Future<void> init(ActivationHandler onActivate,
                           std::optional<std::string> objectsBase = std::nullopt);

  // Raises one notification beside those already shown. `emoji` is an emoji
  // code such as "1f514" (a bell when none). Failures of the desktop are not
  // reported: the returned future always completes, also when the
  // notification is dropped for newer ones (kMaxWaiting). Does nothing
  // before init.
  static Future<void> show(std::string title, std::optional<std::string> body,
                           std::optional<std::string> emoji, std::optional<std::string> payload);

  // Raises a notice from the application itself: its own icon, no emoji
  // and nothing to hand back on activation. Otherwise as show().
  static Future<void> showNotice(std::string title, std::string body);

  // A local PNG of the emoji, from the cache when it is less than a day old,
  // else downloaded; none when the code is not a plain name or the picture
  // cannot be had. Concurrent asks for one code share a download.
  static Future<std::optional<std::string>> _resolveEmojiImage(std::string code);

  // The notification's identifier: the low 31 bits of the epoch
  // milliseconds, so two raised within one millisecond replace each other.
  static int notificationId(std::int64_t epochMilliseconds);
};

}  // namespace sorvane
