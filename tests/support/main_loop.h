// Runs the default GLib main context until asynchronous work completes, for
// tests of code that runs on the main loop (requests, timers, coroutines).
//
// A safety timeout fails the test instead of letting it hang when the work
// never completes; it runs on GLib's clock directly, so a test that installs
// its own TimerSource keeps the safety net.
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

inline constexpr std::chrono::milliseconds kSafetyTimeout{30000};

// Iterates the default main context until `done()` holds; false when the
// safety timeout came first.
template <typename Predicate>
bool iterateUntil(Predicate done, std::chrono::milliseconds safety = kSafetyTimeout) {
  bool expired = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(safety.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  return done();
}

// The Future's value (or its failure rethrown) once it completes.
template <typename T>
T runUntilComplete(const Future<T>& future, std::chrono::milliseconds safety = kSafetyTimeout) {
  if (!iterateUntil([&] { return future.isReady(); }, safety)) {
    ADD_FAILURE() << "asynchronous work did not complete within " << safety.count() << " ms";
    throw std::runtime_error("main loop safety timeout");
  }
  if constexpr (std::is_void_v<T>) {
    future.get();
  } else {
    return future.get();
  }
}

// The failure a Future ends with; fails the test when it succeeds instead.
template <typename T>
std::exception_ptr runUntilFailed(const Future<T>& future,
                                  std::chrono::milliseconds safety = kSafetyTimeout) {
  try {
    runUntilComplete(future, safety);
  } catch (...) {
    return std::current_exception();
  }
  ADD_FAILURE() << "expected a failure, but the work succeeded";
  return nullptr;
}

// Lets pending main-loop work (idle callbacks, I/O already arrived) run.
inline void drainMainLoop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace sorvane::testing
