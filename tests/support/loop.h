// Runs the GLib main loop in tests until something has happened, with a
// safety limit that fails the test instead of hanging it.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/future.h"

namespace sorvane::testing {

// Iterates the default main context until `done()` holds or `limitMs` of
// real time passed; returns done().
inline bool runUntil(const std::function<bool()>& done, int limitMs = 10000) {
  const gint64 deadline = g_get_monotonic_time() + gint64{limitMs} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
  return true;
}

// Runs the loop until the future completes, then returns its result (or
// rethrows its failure). Fails the test when it does not complete in time.
template <typename T>
detail::Stored<T> await(const Future<T>& future, int limitMs = 10000) {
  if (!runUntil([&] { return future.isReady(); }, limitMs)) {
    ADD_FAILURE() << "future did not complete in time";
    throw std::runtime_error("timed out");
  }
  return future.get();
}

// Lets pending idle callbacks and ready sources run.
inline void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace sorvane::testing
