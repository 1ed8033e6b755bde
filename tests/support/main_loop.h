// Runs the default GLib main context until something has happened, for tests
// of code that runs on the main loop (requests, timers, coroutines, widgets).
//
// The loop blocks between events rather than polling, so a wait ends as soon
// as the event it waits for has been dispatched. A safety timeout keeps a
// test from hanging when the event never comes; it runs on GLib's clock
// directly, so a test that installs its own TimerSource keeps the safety net.
// A condition that changes without any main-loop event (a file another
// process writes) cannot wake the loop: wait for an event that reports it.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "core/future.h"

namespace sorvane::testing {

// Only a guard against a hang, never a measure: the sanitized build runs
// several times slower (every allocation unwinds its whole stack), so it
// waits longer before it calls a wait hung.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::milliseconds kSafetyTimeout{120000};
#else
inline constexpr std::chrono::milliseconds kSafetyTimeout{30000};
#endif

// What a Future wait throws once the safety timeout has expired, after the
// test has been failed: distinct from any failure the awaited work can end
// with, so nobody mistakes it for one.
class MainLoopTimeout : public std::runtime_error {
 public:
  explicit MainLoopTimeout(std::chrono::milliseconds safety)
      : std::runtime_error("the main loop's safety timeout of " + std::to_string(safety.count()) +
                           " ms expired first") {}
};

// Iterates the default main context until `done()` holds. Use it as
// ASSERT_TRUE(iterateUntil(...)): when the safety timeout comes first, the
// result is false with a message naming the timeout.
template <typename Predicate>
::testing::AssertionResult iterateUntil(Predicate done,
                                        std::chrono::milliseconds safety = kSafetyTimeout) {
  bool expired = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(safety.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) {
    g_source_remove(timer);
    return ::testing::AssertionSuccess();
  }
  if (done()) {
    return ::testing::AssertionFailure()
           << "the condition held only once the main loop's safety timeout of " << safety.count()
           << " ms woke it: nothing on the main loop reported the change";
  }
  return ::testing::AssertionFailure() << "the condition did not hold before the main loop's "
                                       << "safety timeout of " << safety.count() << " ms expired";
}

// The Future's value (or its failure rethrown) once it completes. When the
// safety timeout comes first the test fails, naming it, and MainLoopTimeout
// ends the test's code.
template <typename T>
T runUntilComplete(const Future<T>& future, std::chrono::milliseconds safety = kSafetyTimeout) {
  if (!iterateUntil([&] { return future.isReady(); }, safety)) {
    ADD_FAILURE() << "asynchronous work did not complete before the main loop's safety timeout of "
                  << safety.count() << " ms expired";
    throw MainLoopTimeout(safety);
  }
  if constexpr (std::is_void_v<T>) {
    future.get();
  } else {
    return future.get();
  }
}

// The failure a Future ends with; fails the test when it succeeds instead.
// A safety timeout is not taken for the failure: it passes through.
template <typename T>
std::exception_ptr runUntilFailed(const Future<T>& future,
                                  std::chrono::milliseconds safety = kSafetyTimeout) {
  try {
    runUntilComplete(future, safety);
  } catch (const MainLoopTimeout&) {
    throw;
  } catch (...) {
    return std::current_exception();
  }
  ADD_FAILURE() << "expected a failure, but the work succeeded";
  return nullptr;
}

// Lets main-loop work that is already due (idle callbacks, events already
// arrived) run, without waiting for more.
inline void drainMainLoop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace sorvane::testing
