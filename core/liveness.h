// What a view owns so that work it started never touches it after it is gone.
//
// A coroutine of a view copies the scope's token before its first co_await and
// checks it after every one; the scope's cancellable makes pending requests
// and delays end with Cancelled when the view is destroyed.
#pragma once

#include <gio/gio.h>

#include <memory>

namespace sorvane {

class LivenessToken {
 public:
  LivenessToken() = default;
  explicit LivenessToken(std::weak_ptr<const void> owner) : owner_(std::move(owner)) {}
  [[nodiscard]] bool alive() const { return !owner_.expired(); }
  explicit operator bool() const { return alive(); }

 private:
  std::weak_ptr<const void> owner_;
};

class RequestScope {
 public:
  RequestScope() : cancellable_(g_cancellable_new()) {}
  // The token dies before the cancellation: work that completes inside the
  // cancel must already see its owner gone.
  ~RequestScope() {
    alive_.reset();
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

  [[nodiscard]] LivenessToken token() const { return LivenessToken(alive_); }
  [[nodiscard]] GCancellable* cancellable() const { return cancellable_; }

 private:
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
  GCancellable* cancellable_;
};

}  // namespace sorvane
