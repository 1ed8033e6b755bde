#include "core/future.h"

#include <glib.h>

#include <exception>
#include <stdexcept>

#include "core/cancelled.h"

namespace sorvane {

namespace detail {

void reportUnobservedFailure(const std::exception_ptr& error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const Cancelled&) {
    // A cancelled operation belongs to a view that has gone; nothing to say.
  } catch (const std::exception& e) {
    g_debug("Unhandled failure in asynchronous work: %s", e.what());
  } catch (...) {
    g_debug("Unhandled failure in asynchronous work");
  }
}

}  // namespace detail

Future<void> whenAll(std::vector<Future<void>> futures) {
  std::exception_ptr firstError;
  for (auto& future : futures) {
    try {
      co_await future;
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace sorvane
