// Work that does not draw the first frame waits until it is on screen: the
// tray set-up, the realtime start and every HTTP request (the session, its
// proxy resolver and TLS set-up) would otherwise run ahead of the first
// paint. Start-up holds the gate from before
// the root is built until the first frame has been rasterized, or until a
// fallback delay passes without one (a window started hidden never draws).
// While nobody holds it (tests that build screens alone) work runs at once.
#pragma once

#include <chrono>
#include <functional>

#include "core/future.h"
#include "core/subscription.h"

namespace sorvane {

// How long start-up waits for a first frame before it lets the work go.
inline constexpr std::chrono::milliseconds kFirstFrameFallback{2000};

// Runs `work` once the gate is open: at once when it is. Dropping the
// returned subscription first means `work` never runs.
[[nodiscard]] Subscription afterFirstFrame(std::function<void()> work);

// Completes once the gate is open: at once when it is.
[[nodiscard]] Future<void> firstFrameGateOpen();

// Held by start-up; opening runs the waiting work in the order it came.
void holdFirstFrameGate();
void openFirstFrameGate();

}  // namespace sorvane
