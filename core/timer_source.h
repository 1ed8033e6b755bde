// One-shot timers behind an injectable source, so that tests of back-off
// schedules, debounces and polling can drive time by hand instead of waiting.
// The default source is the GLib main loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace sorvane {

class TimerSource {
 public:
  using Id = std::uint64_t;
  virtual ~TimerSource() = default;

  // Runs `callback` once, `delay` from now, on the main loop. Never 0.
  virtual Id start(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
  // Forgets a timer that has not fired; unknown or fired ids are ignored.
  virtual void cancel(Id id) = 0;
};

// The source in use: the one installed last by ScopedTimerSource, else GLib's.
TimerSource& timerSource();

// Installs another source for the lifetime of this object (tests).
class ScopedTimerSource {
 public:
  explicit ScopedTimerSource(TimerSource& source);
  ~ScopedTimerSource();
  ScopedTimerSource(const ScopedTimerSource&) = delete;
  ScopedTimerSource& operator=(const ScopedTimerSource&) = delete;

 private:
  TimerSource* previous_;
};

// A restartable one-shot timer owned by a view or service; it cancels itself
// when destroyed, so its callback never runs on a dead owner.
class Timer {
 public:
  Timer() = default;
  ~Timer() { cancel(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Replaces any pending run.
  void start(std::chrono::milliseconds delay, std::function<void()> callback);
  void cancel();
  [[nodiscard]] bool pending() const { return id_ != 0; }

 private:
  TimerSource* source_ = nullptr;
  TimerSource::Id id_ = 0;
};

}  // namespace sorvane
