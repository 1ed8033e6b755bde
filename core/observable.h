// Change notification for shared state (session, selection, realtime client,
// minimum version). Listeners are held by RAII subscriptions that remove
// themselves; notification walks a snapshot, so a listener may subscribe or
// unsubscribe anyone (itself included) while being notified, and a listener
// removed during a notification is not called afterwards.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace sorvane {

class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> remove) : remove_(std::move(remove)) {}
  Subscription(Subscription&& other) noexcept : remove_(std::exchange(other.remove_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      remove_ = std::exchange(other.remove_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (auto remove = std::exchange(remove_, nullptr)) remove();
  }
  [[nodiscard]] bool active() const { return static_cast<bool>(remove_); }

 private:
  std::function<void()> remove_;
};

class Observable {
 public:
  Observable() = default;
  Observable(const Observable&) = delete;
  Observable& operator=(const Observable&) = delete;
  virtual ~Observable() = default;

  // The subscription may outlive the observable; resetting it then is a no-op.
  [[nodiscard]] Subscription addListener(std::function<void()> listener);

 protected:
  void notifyListeners();

 private:
  struct Entry {
    std::function<void()> callback;
    bool removed = false;
  };
  using Entries = std::vector<std::shared_ptr<Entry>>;
  std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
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
