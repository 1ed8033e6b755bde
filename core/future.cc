/*
 * Reports failures nobody handled to the debug output, and joins a list of void Futures into one.
 */
#include "core/future.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "core/cancelled.h"
#include "core/debug.h"

namespace sorvane {

namespace detail {

void reportUnobservedFailure(const std::exception_ptr& error) noexcept {
  try {
    // The pointer must not be null. Cancelled derives from runtime_error, so its handler has to
    // come before the std::exception one.
    std::rethrow_exception(error);
  } catch (const Cancelled&) {
    // A cancelled operation belongs to a view that has gone; nothing to say.
  } catch (const std::exception& e) {
    debugPrint(std::string("Unhandled failure in asynchronous work: ") + e.what());
  } catch (...) {
    debugPrint("Unhandled failure in asynchronous work");
  }
}

void runWaiter(const std::function<void()>& waiter) noexcept {
  try {
    waiter();
  } catch (...) {
    reportUnobservedFailure(std::current_exception());
  }
}

}  // namespace detail

Future<void> whenAll(std::vector<Future<void>> futures) {
  std::exception_ptr firstError;
  for (auto& future : futures) {
    try {
      co_await future;
    } catch (...) {
      // Inputs are awaited in list order, so if the third fails before the second, the second's
      // error is still the one kept.
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace sorvane
