#include "main.h"

#include <gtkmm/main.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/async.h"
#include "core/debug.h"
#include "core/first_frame_gate.h"
#include "core/timer_source.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "services/event_service.h"
#include "services/notification_service.h"
#include "shell/tray_menu.h"
#include "utils/window_placement.h"

namespace sorvane {

using namespace std::chrono_literals;

NavigatorKey& _navigatorKey() {
  static auto* key = new NavigatorKey();
  return *key;
}

Future<ViewContext*> _waitForNavigatorContext() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (ViewContext* context = _navigatorKey().currentContext()) co_return context;
    co_await delay(100ms);
  }
  co_return nullptr;
}

// ---------------------------------------------------------------------------
// Notification activation

namespace {

// An event just pushed may not be readable yet: the first try goes at once,
// the others after these waits.
constexpr std::chrono::milliseconds kEventRetryWaits[] = {100ms, 300ms, 800ms, 1500ms, 3000ms};

Future<std::optional<EventModel>> tryGetEvent(const EventService& events, std::string eventId,
                                              std::string query) {
  try {
    co_return co_await events.getEvent(std::move(eventId), std::move(query));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace

Future<void> handleNotificationActivation(std::string payload,
                                          std::optional<std::string> activationToken) {
  ViewContext* context = co_await _waitForNavigatorContext();
  if (context == nullptr) co_return;
  try {
    const std::optional<Json> decoded = tryParseServiceJson(payload);
    if (!decoded || !decoded->is_object()) co_return;
    const auto orgId = fields::optionalString(*decoded, "org_id");
    const auto projectId = fields::optionalString(*decoded, "project_id");
    const auto stream = fields::optionalString(*decoded, "stream");
    const auto eventId = fields::optionalString(*decoded, "event_id");
    if (!orgId || !projectId) co_return;

    // Taken now: the context is not ours to hold across waits.
    std::shared_ptr<OrgProvider> orgs = context->orgProvider();
    // The payload is outside input: it may name only what the user can
    // choose in the switcher.
    if (!orgs->holds(*orgId, *projectId)) co_return;
    const auto events = context->service<EventService>();

    co_await orgs->switchTo(*orgId, *projectId, stream);
    if (auto wm = platform().windowManager) {
      if (activationToken) wm->setActivationToken(*activationToken);
      wm->show();
      wm->focus();
    }
    if (!eventId) co_return;
    const std::string query = OrgProvider::queryFor(orgId, projectId);
    for (std::size_t attempt = 0; attempt <= std::size(kEventRetryWaits); ++attempt) {
      if (attempt > 0) co_await delay(kEventRetryWaits[attempt - 1]);
      if (auto event = co_await tryGetEvent(*events, *eventId, query)) {
        co_await orgs->switchTo(*orgId, *projectId, stream, std::move(*event));
        co_return;
      }
    }
  } catch (const std::exception&) {
    // An activation that cannot be carried out ends quietly.
  }
}

// ---------------------------------------------------------------------------
// Start-up

namespace {

// A callback rather than a coroutine waiting on it: a window whose first
// frame never comes (started hidden, or gone first) leaves nothing suspended.
void _showWindowWhenReady(engine::EngineHost& host) {
  host.whenFirstFrameRasterized([] {
    if (auto wm = platform().windowManager) {
      wm->show();
      wm->focus();
    }
  });
}

Future<void> setUpTrayOrReport() {
  try {
    co_await _setupTray();
  } catch (const std::exception& e) {
    debugPrint(std::string("Failed to set up tray: ") + e.what());
  }
}

// Opens the gate once the first frame has been rasterized, or after the
// fallback delay when none comes (a window started hidden).
Future<void> openGateAfterFirstFrame(engine::EngineHost& host) {
  Completer<void> opened;
  host.whenFirstFrameRasterized([opened] {
    if (!opened.completed()) opened.complete();
  });
  Timer fallback;
  fallback.start(kFirstFrameFallback, [opened] {
    if (!opened.completed()) opened.complete();
  });
  co_await opened.future();
  openFirstFrameGate();
  detach(setUpTrayOrReport());
}

// The root goes with the view that shows it, once: "destroy" may be emitted
// again while the view is finalized.
void destroyRootWithView(GtkWidget* view, SorvaneApp* root) {
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* destroyed, gpointer data) {
                     g_signal_handlers_disconnect_by_data(destroyed, data);
                     delete static_cast<SorvaneApp*>(data);
                   }),
                   root);
}

}  // namespace

Future<void> appMain(engine::EngineHost& host) {
  // 1. The C++ bindings, before any facility is called.
  Gtk::Main::init_gtkmm_internals();

  // 2. The window manager facility works on the window the view sits in.
  auto wm = platform().windowManager;
  auto store = platform().secureStore;

  // 3. Desktop notifications, with what their activation does.
  co_await NotificationService::init([](std::string payload, std::optional<std::string> token) {
    detach(handleNotificationActivation(std::move(payload), std::move(token)));
  });

  // 4. Saved geometry. The four reads are independent, so they are all in
  // flight at once; the store has read them ahead since the process began.
  std::vector<std::optional<std::string>> saved(4);
  if (store) {
    std::vector<Future<std::optional<std::string>>> reads;
    for (const char* key : {kWindowWidthKey, kWindowHeightKey, kWindowXKey, kWindowYKey}) {
      reads.push_back(store->read(key));
    }
    saved = co_await whenAll(std::move(reads));
  }
  const auto width = parseGeometryValue(saved[0]);
  const auto height = parseGeometryValue(saved[1]);
  const auto x = parseGeometryValue(saved[2]);
  const auto y = parseGeometryValue(saved[3]);

  // 5–6. The still hidden window gets its size, centring, limits and title.
  facilities::WindowOptions options;
  options.size = (width && height && *width > 0 && *height > 0) ? facilities::Size{*width, *height}
                                                                : kDefaultWindowSize;
  options.center = !x || !y;
  options.minimumSize = kMinimumWindowSize;
  options.backgroundColor = GdkRGBA{1, 1, 1, 1};
  options.title = "Sorvane";
  options.titleBarStyle = facilities::TitleBarStyle::normal;
  if (wm) {
    wm->applyOptions(options);
    // 7. A saved position, kept on a connected monitor.
    if (x && y) {
      std::vector<facilities::Display> displays;
      if (platform().screenInfo) displays = platform().screenInfo->displays();
      wm->setPosition(clampOntoDisplays({*x, *y}, *options.size, displays));
    }
  }

  // 8. The interface. What does not draw the first frame waits for it.
  holdFirstFrameGate();
  auto* root = new SorvaneApp();
  host.setContent(GTK_WIDGET(root->widget().gobj()));
  destroyRootWithView(host.view(), root);
  detach(openGateAfterFirstFrame(host));

  // 9. Not waited for; 10., the tray set-up, starts once the gate opens.
  _showWindowWhenReady(host);
}

}  // namespace sorvane

namespace {

sorvane::Platform platformFrom(engine::EngineHost& host) {
  const auto& registry = host.registry();
  sorvane::Platform p;
  p.assetsPath = host.assetsPath();
  p.secureStore = registry.get<facilities::SecureStore>(facilities::kSecureStoreName);
  p.fullscreen = registry.get<facilities::Fullscreen>(facilities::kFullscreenName);
  p.screenInfo = registry.get<facilities::ScreenInfo>(facilities::kScreenInfoName);
  p.tray = registry.get<facilities::Tray>(facilities::kTrayName);
  p.urlLauncher = registry.get<facilities::UrlLauncher>(facilities::kUrlLauncherName);
  p.webViews = registry.get<facilities::WebViewFactory>(facilities::kWebViewName);
  p.windowManager = registry.get<facilities::WindowManager>(facilities::kWindowManagerName);
  return p;
}

}  // namespace

// The entry point the engine calls once the view is ready.
extern "C" __attribute__((visibility("default"))) void sorvane_app_main(engine::EngineHost* host) {
  sorvane::setPlatform(platformFrom(*host));
  sorvane::detach(sorvane::appMain(*host));
}
