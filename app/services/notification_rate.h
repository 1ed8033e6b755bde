// How many desktop notifications a stream of new events may raise. A few in
// a row pass at once; beyond that the events are counted instead, and when
// the window ends the count comes out as one summary. A burst of thousands
// thus becomes a handful of bubbles and one "n more" rather than a flood
// the desktop replays for minutes.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#include "core/timer_source.h"
#include "models/realtime_event.h"

namespace sorvane {

class NotificationRateLimit {
 public:
  // At most this many notifications per window, the summary included. A
  // project that records an event every couple of seconds still gets a
  // bubble for each; a notification server stacks about this many before
  // the oldest scroll away unread, so more would only be noise.
  static constexpr std::size_t kPerWindow = 5;
  static constexpr std::chrono::milliseconds kWindow{10'000};

  using Raise = std::function<void(const RealtimeEvent& event)>;
  // `count` events were held back; `newest` is the last of them.
  using RaiseSummary = std::function<void(std::size_t count, const RealtimeEvent& newest)>;

  NotificationRateLimit(Raise raise, RaiseSummary raiseSummary);

  // Raises the event's notification now if the window has room, else holds
  // it for the summary.
  void offer(const RealtimeEvent& event);
  // Forgets what is held and closes the window (signing out).
  void reset();

 private:
  void windowEnded();

  Raise raise_;
  RaiseSummary raiseSummary_;
  Timer window_;
  std::size_t raisedInWindow_ = 0;
  std::size_t held_ = 0;
  std::optional<RealtimeEvent> newestHeld_;
};

}  // namespace sorvane
