/*
 * Carries two closures through a GTask, one run on a pool thread and the other back on the main
 * loop.
 */
#include "core/worker.h"

#include <gio/gio.h>

namespace sorvane::detail {

void runOnWorker(std::function<void()> work, std::function<void()> finished) {
  struct Job {
    std::function<void()> work;
    std::function<void()> finished;
  };
  auto* job = new Job{std::move(work), std::move(finished)};
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        // On the main loop, once the worker is done with the job.
        std::unique_ptr<Job> done(static_cast<Job*>(data));
        done->finished();
      },
      job);
  // Both sides share one raw pointer; no free function is given here because the finishing
  // callback's unique_ptr deletes the job.
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    static_cast<Job*>(data)->work();
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

}  // namespace sorvane::detail
