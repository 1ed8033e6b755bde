// A timer source whose clock moves only when the test says so, for back-off
// schedules, debounces and polling without real waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "core/timer_source.h"

namespace sorvane::testing {

class ManualTimerSource final : public TimerSource {
 public:
  Id start(std::chrono::milliseconds delay, std::function<void()> callback) override {
    const Id id = ++lastId_;
    timers_.emplace(std::make_pair(now_ + delay, id), std::move(callback));
    return id;
  }

  void cancel(Id id) override {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->first.second == id) {
        timers_.erase(it);
        return;
      }
    }
  }

  // Moves the clock forward, firing due timers in order (including ones that
  // fired timers start within the interval).
  void advance(std::chrono::milliseconds by) {
    const auto until = now_ + by;
    while (!timers_.empty() && timers_.begin()->first.first <= until) {
      auto node = timers_.extract(timers_.begin());
      now_ = node.key().first;
      node.mapped()();
    }
    now_ = until;
  }

  // Back to time zero with nothing pending. Ids keep counting, so a timer
  // from before is never mistaken for a new one.
  void reset() {
    timers_.clear();
    now_ = std::chrono::milliseconds{0};
  }

  [[nodiscard]] std::chrono::milliseconds now() const { return now_; }
  [[nodiscard]] std::size_t pending() const { return timers_.size(); }
  // When the earliest pending timer fires; none when nothing is pending.
  [[nodiscard]] std::optional<std::chrono::milliseconds> nextDue() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.first;
  }

 private:
  std::chrono::milliseconds now_{0};
  Id lastId_ = 0;
  std::map<std::pair<std::chrono::milliseconds, Id>, std::function<void()>> timers_;
};

}  // namespace sorvane::testing
