#include "core/async.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "core/cancelled.h"
#include "core/timer_source.h"

namespace sorvane {

namespace {

// Shared between the timer and the cancellable handler; whichever comes
// first completes the Future and disarms the other.
struct DelayState {
  Completer<void> completer;
  TimerSource::Id timer = 0;
  GCancellable* cancellable = nullptr;
  gulong handler = 0;

  void disconnect() {
    if (cancellable != nullptr && handler != 0) {
      // Safe here: never called from inside the cancelled handler itself.
      g_cancellable_disconnect(cancellable, handler);
    }
    handler = 0;
    if (cancellable != nullptr) g_object_unref(cancellable);
    cancellable = nullptr;
  }
};

}  // namespace

Future<void> delay(std::chrono::milliseconds delay, GCancellable* cancellable) {
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) {
    return Future<void>::failed(std::make_exception_ptr(Cancelled()));
  }
  auto state = std::make_shared<DelayState>();
  auto future = state->completer.future();
  state->timer = timerSource().start(delay, [state] {
    state->timer = 0;
    // The cancellation itself is handled on a later main-loop turn; a timer
    // that comes due before then must not complete a cancelled wait.
    const bool cancelled =
        state->cancellable != nullptr && g_cancellable_is_cancelled(state->cancellable);
    state->disconnect();
    if (cancelled) {
      state->completer.fail(Cancelled());
    } else {
      state->completer.complete();
    }
  });
  if (cancellable != nullptr) {
    state->cancellable = G_CANCELLABLE(g_object_ref(cancellable));
    // The handler runs inside g_cancellable_cancel, where disconnecting would
    // deadlock; finish on the next main-loop turn instead.
    auto* held = new std::shared_ptr<DelayState>(state);
    state->handler = g_cancellable_connect(
        cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
          auto weak = std::weak_ptr<DelayState>(*static_cast<std::shared_ptr<DelayState>*>(data));
          g_idle_add_full(
              G_PRIORITY_DEFAULT,
              [](gpointer idleData) -> gboolean {
                auto* w = static_cast<std::weak_ptr<DelayState>*>(idleData);
                if (auto s = w->lock(); s && !s->completer.completed()) {
                  timerSource().cancel(s->timer);
                  s->timer = 0;
                  s->disconnect();
                  s->completer.fail(Cancelled());
                }
                return G_SOURCE_REMOVE;
              },
              new std::weak_ptr<DelayState>(weak),
              [](gpointer idleData) { delete static_cast<std::weak_ptr<DelayState>*>(idleData); });
        }),
        held, [](gpointer data) { delete static_cast<std::shared_ptr<DelayState>*>(data); });
  }
  return future;
}

Future<GRef<GAsyncResult>> asyncCall(const AsyncStart& start) {
  auto completer = std::make_unique<Completer<GRef<GAsyncResult>>>();
  auto future = completer->future();
  start(
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Completer<GRef<GAsyncResult>>> owned(
            static_cast<Completer<GRef<GAsyncResult>>*>(data));
        owned->complete(GRef<GAsyncResult>::share(result));
      },
      completer.get());
  // Handed over only once the operation has really started: a start that
  // throws leaves it to be freed here.
  (void)completer.release();
  return future;
}

void throwIfError(GError* error) {
  if (error == nullptr) return;
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  std::string message = error->message != nullptr ? error->message : "";
  g_error_free(error);
  if (cancelled) throw Cancelled();
  throw std::runtime_error(message);
}

}  // namespace sorvane
