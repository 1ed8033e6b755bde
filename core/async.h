// Awaitables over the main loop: delays through the timer source, and any
// GIO-style asynchronous call (libsoup, libsecret, WebKit, GIO itself).
//
// Each takes an optional GCancellable. When it is cancelled the awaiting
// coroutine resumes with Cancelled instead of its result; a view that is
// destroyed cancels its scope's cancellable, so no coroutine of it is left
// suspended forever.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>

#include "core/future.h"
#include "core/gref.h"

namespace sorvane {

// Completes after `delay` on the current timer source.
Future<void> delay(std::chrono::milliseconds delay, GCancellable* cancellable = nullptr);

// Starts a GIO-style operation and completes with its GAsyncResult, to be
// handed to the operation's _finish function. `start` is called at once with
// the callback and user data to pass to the operation's _async function.
using AsyncStart = std::function<void(GAsyncReadyCallback, gpointer)>;
Future<GRef<GAsyncResult>> asyncCall(const AsyncStart& start);

// Throws Cancelled for G_IO_ERROR_CANCELLED, else a runtime_error with the
// error's message; frees the error either way. Does nothing for null.
void throwIfError(GError* error);

}  // namespace sorvane
