#include "services/notification_rate.h"

#include <utility>

namespace sorvane {

NotificationRateLimit::NotificationRateLimit(Raise raise, RaiseSummary raiseSummary)
    : raise_(std::move(raise)), raiseSummary_(std::move(raiseSummary)) {}

void NotificationRateLimit::offer(const RealtimeEvent& event) {
  if (!window_.pending()) {
    raisedInWindow_ = 0;
    window_.start(kWindow, [this] { windowEnded(); });
  }
  if (raisedInWindow_ < kPerWindow) {
    ++raisedInWindow_;
    raise_(event);
    return;
  }
  ++held_;
  newestHeld_ = event;
}

void NotificationRateLimit::windowEnded() {
  if (held_ == 0) return;
  const std::size_t count = std::exchange(held_, 0);
  const RealtimeEvent newest = *std::exchange(newestHeld_, std::nullopt);
  // The summary opens the next window, so a burst that goes on is summed
  // up once per window and no faster.
  raisedInWindow_ = 1;
  window_.start(kWindow, [this] { windowEnded(); });
  raiseSummary_(count, newest);
}

void NotificationRateLimit::reset() {
  window_.cancel();
  raisedInWindow_ = 0;
  held_ = 0;
  newestHeld_.reset();
}

}  // namespace sorvane
