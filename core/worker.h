// Work too long for one turn of the main loop, done on a worker thread: the
// awaiting coroutine resumes on the main loop with the work's result, or
// with what it threw.
//
//   Json body = co_await onWorker<Json>([text = std::move(text)] { return parse(text); });
//
// The work must touch nothing the main loop uses: hand it what it needs by
// value. It is not cancelled; a view that may be gone checks its liveness
// after the co_await, as after any other.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/future.h"

namespace sorvane {

namespace detail {
// Calls `work` on a worker thread, then `finished` on the main loop; both
// are destroyed there.
void runOnWorker(std::function<void()> work, std::function<void()> finished);
}  // namespace detail

template <typename T>
Future<T> onWorker(std::function<T()> work) {
  struct Job {
    std::function<T()> work;
    std::optional<T> value;
    std::exception_ptr error;
    Completer<T> done;
  };
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  Future<T> result = job->done.future();
  detail::runOnWorker(
      [job] {
        try {
          job->value.emplace(job->work());
        } catch (...) {
          job->error = std::current_exception();
        }
      },
      [job] {
        if (job->error) {
          job->done.fail(job->error);
        } else {
          job->done.complete(std::move(*job->value));
        }
      });
  return result;
}

}  // namespace sorvane
