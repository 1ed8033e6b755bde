// Eager, awaitable results for the single GLib main loop.
//
// A coroutine returning Future<T> starts running at once, like an operation
// "started without waiting"; whoever wants its result co_awaits the Future.
// Several awaiters may share one Future: each gets a copy of the value, or the
// exception rethrown. Completion resumes the awaiters in the order they began
// waiting, on the stack of whatever completed the Future (a GLib callback, a
// timer, another coroutine). Nothing here is thread-safe: everything runs on
// the main loop's thread.
//
// A Future whose failure nobody ever observed prints it to the debug output
// when the last handle goes, so fire-and-forget work does not fail silently.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace sorvane {

template <typename T = void>
class Future;

namespace detail {

// Stands in for void so that one state type serves every Future.
struct Unit {};

template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

void reportUnobservedFailure(const std::exception_ptr& error) noexcept;

// Runs one completion callback; what it throws goes to the debug output.
void runWaiter(const std::function<void()>& waiter) noexcept;

template <typename T>
class FutureState {
 public:
  FutureState() = default;
  FutureState(const FutureState&) = delete;
  FutureState& operator=(const FutureState&) = delete;
  ~FutureState() {
    if (auto* error = std::get_if<std::exception_ptr>(&result_); error != nullptr && !observed_) {
      reportUnobservedFailure(*error);
    }
  }

  [[nodiscard]] bool ready() const noexcept { return result_.index() != 0; }
  [[nodiscard]] bool failed() const noexcept { return result_.index() == 2; }

  void setValue(Stored<T> value) {
    if (ready()) return;
    result_.template emplace<1>(std::move(value));
    resumeWaiters();
  }
  void setError(std::exception_ptr error) {
    if (ready()) return;
    result_.template emplace<2>(std::move(error));
    resumeWaiters();
  }

  void addWaiter(std::function<void()> waiter) { waiters_.push_back(std::move(waiter)); }

  // Value for one awaiter (a copy, so that awaiters can share the result).
  Stored<T> take() {
    if (!ready()) throw std::logic_error("Future::get() called before the Future completed");
    observed_ = true;
    if (auto* error = std::get_if<std::exception_ptr>(&result_)) {
      std::rethrow_exception(*error);
    }
    return std::get<1>(result_);
  }

  // The value itself, for the one awaiter there is: what is left is empty.
  Stored<T> takeOnly() {
    if (!ready()) throw std::logic_error("Future::get() called before the Future completed");
    observed_ = true;
    if (auto* error = std::get_if<std::exception_ptr>(&result_)) {
      std::rethrow_exception(*error);
    }
    return std::move(std::get<1>(result_));
  }

  [[nodiscard]] std::exception_ptr error() {
    observed_ = true;
    auto* error = std::get_if<std::exception_ptr>(&result_);
    return error != nullptr ? *error : nullptr;
  }

 private:
  void resumeWaiters() {
    auto waiters = std::move(waiters_);
    waiters_.clear();
    if (!waiters.empty()) observed_ = true;
    // Completion may run inside a coroutine's final step, where nothing may
    // escape; one failing callback must not cost the others their turn.
    for (auto& waiter : waiters) runWaiter(waiter);
  }

  std::variant<std::monostate, Stored<T>, std::exception_ptr> result_;
  std::vector<std::function<void()>> waiters_;
  bool observed_ = false;
};

template <typename T>
struct PromiseBase {
  std::shared_ptr<FutureState<T>> state = std::make_shared<FutureState<T>>();

  std::suspend_never initial_suspend() noexcept { return {}; }

  // Resume awaiters only after the coroutine's locals are gone, so they never
  // observe a half-finished frame.
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) noexcept {
      auto state = handle.promise().state;
      auto outcome = std::move(handle.promise().outcome);
      handle.destroy();
      if (outcome.index() == 1) {
        state->setValue(std::move(std::get<1>(outcome)));
      } else if (outcome.index() == 2) {
        state->setError(std::get<2>(outcome));
      }
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }

  void unhandled_exception() noexcept { outcome.template emplace<2>(std::current_exception()); }

  std::variant<std::monostate, Stored<T>, std::exception_ptr> outcome;
};

}  // namespace detail

// Completes a Future from callback-style code (GIO callbacks, timers).
template <typename T = void>
class Completer {
 public:
  Completer() : state_(std::make_shared<detail::FutureState<T>>()) {}

  [[nodiscard]] Future<T> future() const { return Future<T>(state_); }
  [[nodiscard]] bool completed() const { return state_->ready(); }

  template <typename U = T>
  requires(!std::is_void_v<U>) void complete(U value) const { state_->setValue(std::move(value)); }
  void complete() const requires std::is_void_v<T> { state_->setValue(detail::Unit{}); }
  void fail(std::exception_ptr error) const { state_->setError(std::move(error)); }
  template <typename E>
  void fail(E error) const {
    state_->setError(std::make_exception_ptr(std::move(error)));
  }

 private:
  std::shared_ptr<detail::FutureState<T>> state_;
};

template <typename T>
class [[nodiscard]] Future {
 public:
  using State = detail::FutureState<T>;

  struct promise_type : detail::PromiseBase<T> {
    Future get_return_object() { return Future(this->state); }
    template <typename U>
    void return_value(U&& value) {
      this->outcome.template emplace<1>(std::forward<U>(value));
    }
  };

  // An already completed Future.
  static Future ready(detail::Stored<T> value = {}) {
    auto state = std::make_shared<State>();
    state->setValue(std::move(value));
    return Future(std::move(state));
  }
  static Future failed(std::exception_ptr error) {
    auto state = std::make_shared<State>();
    state->setError(std::move(error));
    return Future(std::move(state));
  }

  [[nodiscard]] bool isReady() const noexcept { return state_->ready(); }
  [[nodiscard]] bool hasFailed() const noexcept { return state_->failed(); }

  // Result of a completed Future (throws its failure). For tests and for code
  // that has checked isReady(); calling it earlier is a logic_error.
  detail::Stored<T> get() const { return state_->take(); }

  // The failure of a completed Future, or null.
  [[nodiscard]] std::exception_ptr error() const { return state_->error(); }

  // Runs `callback` once the Future completes (at once when it already has).
  // What the callback throws goes to the debug output.
  void then(std::function<void(const Future&)> callback) const {
    std::function<void()> waiter = [self = *this, cb = std::move(callback)] { cb(self); };
    if (state_->ready()) {
      detail::runWaiter(waiter);
      return;
    }
    state_->addWaiter(std::move(waiter));
  }

  auto operator co_await() const noexcept { return Awaiter<false>{state_}; }

  // Awaits the result and moves it out instead of copying it: for a Future
  // nothing else awaits or reads, such as the one a coroutine has just asked
  // for, so that a large answer is handed on without a copy.
  auto taken() const noexcept { return Awaiter<true>{state_}; }

 private:
  // `Take`: the value is moved out for the one awaiter, not copied.
  template <bool Take>
  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->ready(); }
    void await_suspend(std::coroutine_handle<> handle) const {
      state->addWaiter([handle] { handle.resume(); });
    }
    T await_resume() const {
      if constexpr (std::is_void_v<T>) {
        Take ? state->takeOnly() : state->take();
      } else if constexpr (Take) {
        return state->takeOnly();
      } else {
        return state->take();
      }
    }
  };

  template <typename>
  friend class Completer;
  explicit Future(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

template <>
struct Future<void>::promise_type : detail::PromiseBase<void> {
  Future get_return_object() { return Future(this->state); }
  void return_void() { this->outcome.emplace<1>(); }
};

// Completes when every input has; fails with the first failure (in input
// order) once all have finished, so no input is left running unobserved.
template <typename T>
Future<std::vector<T>> whenAll(std::vector<Future<T>> futures) {
  std::vector<T> values;
  values.reserve(futures.size());
  std::exception_ptr firstError;
  for (auto& future : futures) {
    try {
      values.push_back(co_await future);
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
  co_return values;
}

Future<void> whenAll(std::vector<Future<void>> futures);

// Completes with `work`, holding `owner` until then: an object whose member
// coroutine is under way stays alive even if everyone else lets it go.
template <typename T>
Future<T> keepAlive(std::shared_ptr<const void> owner, Future<T> work) {
  co_return co_await work;
}

inline Future<void> keepAlive(std::shared_ptr<const void> owner, Future<void> work) {
  co_await work;
}

// Starts a coroutine without waiting for it; a failure goes to the debug output.
template <typename T>
void detach(Future<T> future) {
  future.then([](const Future<T>& done) {
    if (auto error = done.error()) detail::reportUnobservedFailure(error);
  });
}

}  // namespace sorvane
