#include "ui/pixbuf_worker.h"

#include <gio/gio.h>

namespace sorvane {

namespace {

struct DecodeJob {
  std::function<GdkPixbuf*()> decode;
  Completer<GRef<GdkPixbuf>> done;
};

}  // namespace

Future<GRef<GdkPixbuf>> decodeOnWorker(std::function<GdkPixbuf*()> decode) {
  auto* job = new DecodeJob{std::move(decode), {}};
  Future<GRef<GdkPixbuf>> done = job->done.future();
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* finished = static_cast<DecodeJob*>(data);
        auto pixbuf = GRef<GdkPixbuf>::adopt(
            static_cast<GdkPixbuf*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
        finished->done.complete(std::move(pixbuf));
        delete finished;
      },
      job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    const auto* decoding = static_cast<const DecodeJob*>(data);
    g_task_return_pointer(running, decoding->decode(), g_object_unref);
  });
  g_object_unref(task);
  return done;
}

}  // namespace sorvane
