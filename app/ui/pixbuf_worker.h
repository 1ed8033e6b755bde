// Picture decoding off the main loop: the interface never waits for a
// decode, and the result comes back on the main loop.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>

#include "core/future.h"
#include "core/gref.h"

namespace sorvane {

// Runs `decode` on a worker thread and completes with what it returned (a
// new reference, or null). `decode` must not touch anything of the main
// loop's: give it copies.
Future<GRef<GdkPixbuf>> decodeOnWorker(std::function<GdkPixbuf*()> decode);

}  // namespace sorvane
