#include "core/timer_source.h"

#include <glib.h>

#include <memory>
#include <unordered_set>

namespace sorvane {

namespace {

class GLibTimerSource final : public TimerSource {
 public:
  Id start(std::chrono::milliseconds delay, std::function<void()> callback) override {
    auto* pending = new Pending{this, 0, std::move(callback)};
    pending->tag =
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &fire, pending,
                           [](gpointer data) { delete static_cast<Pending*>(data); });
    live_.insert(pending->tag);
    return pending->tag;
  }

  void cancel(Id id) override {
    // GLib warns about removing a source that is gone, so only live ones.
    if (live_.erase(static_cast<guint>(id)) != 0) {
      g_source_remove(static_cast<guint>(id));
    }
  }

 private:
  struct Pending {
    GLibTimerSource* owner;
    guint tag;
    std::function<void()> callback;
  };

  static gboolean fire(gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    pending->owner->live_.erase(pending->tag);
    pending->callback();
    return G_SOURCE_REMOVE;
  }

  std::unordered_set<guint> live_;
};

TimerSource* installed = nullptr;

}  // namespace

TimerSource& timerSource() {
  // Never destroyed: timers are cancelled by owners that may themselves be
  // torn down at process exit, after any static here would be gone.
  static auto* glibSource = new GLibTimerSource();
  return installed != nullptr ? *installed : *glibSource;
}

ScopedTimerSource::ScopedTimerSource(TimerSource& source) : previous_(installed) {
  installed = &source;
}

ScopedTimerSource::~ScopedTimerSource() { installed = previous_; }

void Timer::start(std::chrono::milliseconds delay, std::function<void()> callback) {
  cancel();
  source_ = &timerSource();
  id_ = source_->start(delay, [this, cb = std::move(callback)] {
    id_ = 0;
    cb();
  });
}

void Timer::cancel() {
  if (id_ != 0 && source_ != nullptr) source_->cancel(id_);
  id_ = 0;
}

}  // namespace sorvane
