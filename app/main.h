// Start-up: the application library's entry point prepares the hidden
// window, runs the root `SorvaneApp`, shows the window after its first frame
// and sets up the tray. Also how code outside the screens (notification
// activation, tray actions, update prompts) reaches the interface.
#pragma once

#include <optional>
#include <string>

#include "core/future.h"
#include "engine/engine_view.h"
#include "facilities/window_manager/window_manager.h"
#include "shell/sorvane_app.h"
#include "ui/view_context.h"

namespace sorvane {

// Default window geometry when nothing usable was saved.
inline constexpr facilities::Size kDefaultWindowSize{1512, 895};
inline constexpr facilities::Size kMinimumWindowSize{900, 600};

// The navigator's context while the root exists.
class NavigatorKey {
 public:
  [[nodiscard]] ViewContext* currentContext() const { return context_; }
  void attach(ViewContext* context) { context_ = context; }
  void detach(ViewContext* context) {
    if (context_ == context) context_ = nullptr;
  }

 private:
  ViewContext* context_ = nullptr;
};
NavigatorKey& _navigatorKey();

// The navigator's context, asking every 100 ms for at most 5 s; null when no
// navigator appeared in that time.
Future<ViewContext*> _waitForNavigatorContext();

// What activating an event's notification does: switch to its organization
// and project with its stream, bring the window to the front (with
// `activationToken` where the desktop gave one), then fetch the event, a few
// times while it may not be stored yet, and switch again to open it. A
// payload without organization or project does nothing at all.
Future<void> handleNotificationActivation(
    std::string payload, std::optional<std::string> activationToken = std::nullopt);

// Start-up. The root lives as long as the engine's view: it is destroyed with
// the view, while the toolkit and every process-wide service still exist.
Future<void> appMain(engine::EngineHost& host);

}  // namespace sorvane
