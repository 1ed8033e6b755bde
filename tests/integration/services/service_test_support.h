// Shared pieces of the service tests: a session the test controls, and ways
// to look at the failure a request ended with.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/future.h"
#include "services/session.h"

namespace sorvane::testing {

class TestSession : public Session {
 public:
  explicit TestSession(std::optional<std::string> token = "t0k") : token_(std::move(token)) {}

  Future<std::optional<std::string>> getToken() override {
    ++tokenReads;
    return Future<std::optional<std::string>>::ready(token_);
  }
  [[nodiscard]] const std::optional<std::string>& token() const { return token_; }
  Future<void> logout() override {
    ++logouts;
    token_.reset();
    if (failLogout) {
      return Future<void>::failed(std::make_exception_ptr(std::runtime_error("store locked")));
    }
    return Future<void>::ready();
  }

  int logouts = 0;
  int tokenReads = 0;
  bool failLogout = false;

 private:
  std::optional<std::string> token_;
};

template <typename E>
bool isA(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

inline std::string messageOf(const std::exception_ptr& error) {
  if (!error) return "(no failure)";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "(not a std::exception)";
  }
}

// Waits for a Future of any type, dropping its value.
template <typename T>
Future<void> ignoreValue(Future<T> future) {
  co_await future;
}

}  // namespace sorvane::testing
