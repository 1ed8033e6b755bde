// Change notification for shared state (session, selection, realtime client,
// minimum version). Listeners are held by RAII subscriptions that remove
// themselves; notification walks a snapshot, so a listener may subscribe or
// unsubscribe anyone (itself included) while being notified, and a listener
// removed during a notification is not called afterwards.
#pragma once

#include <functional>
#include <utility>

#include "core/listener_list.h"
#include "core/subscription.h"

namespace sorvane {

class Observable {
 public:
  Observable() = default;
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;
  virtual ~Observable() = default;

  // The subscription may outlive the observable; resetting it then is a no-op.
  [[nodiscard]] Subscription addListener(std::function<void()> listener) {
    return listeners_.add(std::move(listener));
  }

 protected:
  void notifyListeners() {
    listeners_.notify([](const std::function<void()>& listener) { listener(); });
  }

 private:
  ListenerList<std::function<void()>> listeners_;
};

// A single value that notifies its listeners whenever it changes.
template <typename T>
class ObservableValue : public Observable {
 public:
  explicit ObservableValue(T initial = T()) : value_(std::move(initial)) {}

  [[nodiscard]] const T& get() const { return value_; }
  void set(T value) {
    if (value == value_) return;
    value_ = std::move(value);
    notifyListeners();
  }

 private:
  T value_;
};

}  // namespace sorvane
