// Dashboard benchmark: what the web-drawn dashboard costs in time and memory,
// beside one of its web widgets alone (and, in bare_webview, beside one
// default web view).
//
// One mode per process, so that each starts from nothing (run alternates
// them):
// - dashboard API: the main screen, signed in to the dev service's demo
//   account. First the dashboard the main screen opens on (with WebKit not
//   yet loaded), then Events, then a click on "Dashboard" again. Each time:
//   the time until every web widget's page has drawn its data and the window
//   has painted a frame after that.
// - widget: one 7-day chart widget alone, in the same window.
//
// After the last draw, each mode waits 3 s for the processes to settle and
// reads the proportional set size (PSS) of itself and of every process below
// it (WebKit's web and network processes, and the sandbox's wrappers). It
// prints one line of "key=value" figures.
//
// Usage: dashboard dashboard API_BASE_URL | widget
//        (inside a desktop session; see run)
// For a closer look at the dashboard mode: BENCH_TIMELINE=1 prints when each
// page loaded and got its data, BENCH_SCREENSHOT=file.png keeps the window
// after the click (with BENCH_WINDOW_HEIGHT=2400 every card is in it; run
// with GDK_SCALE=2 on a screen that size for scale 2).
#include <gtkmm/box.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dashboard/measure.h"
#include "engine/facility_registry.h"
#include "facilities/web_view/web_view.h"
#include "l10n/app_localizations.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "screens/main_screen.h"
#include "services/auth_service.h"
#include "support/keyring.h"
#include "ui/navigator.h"
#include "widgets/chart_webview_widget.h"
#include "widgets/dashboard_webview_widget.h"

namespace {

using namespace bench;
using sorvane::DashboardWebViewKind;

// --- The app's pieces

engine::FacilityRegistry* webViewRegistry() {
  static auto* registry = [] {
    auto* created = new engine::FacilityRegistry(nullptr);
    facilities::registerWebView(*created->registrarFor(facilities::kWebViewName));
    return created;
  }();
  return registry;
}

void usePlatform() {
  sorvane::Platform p;
  p.assetsPath = SORVANE_ASSETS_DIR;
  p.secureStore = sorvane::testing::keyring();
  p.webViews = webViewRegistry()->get<facilities::WebViewFactory>(facilities::kWebViewName);
  sorvane::setPlatform(std::move(p));
}

void collectWebWidgets(Gtk::Widget& widget, std::vector<Gtk::Widget*>& found) {
  if (dynamic_cast<sorvane::DashboardWebViewWidget*>(&widget) != nullptr ||
      dynamic_cast<sorvane::ChartWebViewWidget*>(&widget) != nullptr) {
    found.push_back(&widget);
    return;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectWebWidgets(*child, found);
  }
}

// The page's controller once its data has been handed to it, else null. A
// chart that failed counts as drawn: its card shows the failure.
std::shared_ptr<sorvane::SvWebViewController> drawnController(Gtk::Widget& widget, bool& failed) {
  if (auto* page = dynamic_cast<sorvane::DashboardWebViewWidget*>(&widget)) {
    return page->renderCount() > 0 ? page->controller() : nullptr;
  }
  auto& chart = dynamic_cast<sorvane::ChartWebViewWidget&>(widget);
  if (chart.error()) failed = true;
  return chart.renderCount() > 0 ? chart.controller() : nullptr;
}

int renderCalls(Gtk::Widget& widget) {
  if (auto* page = dynamic_cast<sorvane::DashboardWebViewWidget*>(&widget)) {
    return page->renderCount();
  }
  return dynamic_cast<sorvane::ChartWebViewWidget&>(widget).renderCount();
}

// Notes the first moment each page was ready and had its render call.
void noteProgress(const std::vector<Gtk::Widget*>& widgets, double start,
                  std::map<Gtk::Widget*, std::pair<double, double>>& seen) {
  for (Gtk::Widget* widget : widgets) {
    bool ready = false;
    int renders = 0;
    if (auto* page = dynamic_cast<sorvane::DashboardWebViewWidget*>(widget)) {
      ready = page->pageReady();
      renders = page->renderCount();
    } else if (auto* chart = dynamic_cast<sorvane::ChartWebViewWidget*>(widget)) {
      ready = chart->pageReady();
      renders = chart->renderCount();
    }
    auto& [loaded, data] = seen.try_emplace(widget, -1, -1).first->second;
    if (ready && loaded < 0) loaded = nowMs() - start;
    if (renders > 0 && data < 0) data = nowMs() - start;
  }
}

struct Drawn {
  double ms = 0;
  int widgets = 0;
  int failed = 0;
};

// Waits until every web widget below `root` has drawn its data: its render
// call was made, a later script in the same page has run (so the render
// call has returned) and the window has painted after that.
Drawn waitForAllDrawn(Gtk::Window& window, Gtk::Widget& root, double start) {
  std::vector<Gtk::Widget*> widgets;
  int failed = 0;
  // BENCH_TIMELINE=1: when each page finished loading and had its data.
  const bool timeline = std::getenv("BENCH_TIMELINE") != nullptr;
  std::map<Gtk::Widget*, std::pair<double, double>> seen;
  iterateUntil(
      [&] {
        widgets.clear();
        collectWebWidgets(root, widgets);
        if (widgets.empty()) return false;
        if (timeline && seen.empty()) {
          std::fprintf(stderr, "bench: web widgets built at %.0f ms\n", nowMs() - start);
        }
        if (timeline) noteProgress(widgets, start, seen);
        failed = 0;
        for (Gtk::Widget* widget : widgets) {
          bool widgetFailed = false;
          if (!drawnController(*widget, widgetFailed) && !widgetFailed) return false;
          failed += widgetFailed ? 1 : 0;
        }
        return true;
      },
      "every web widget's render call");
  for (Gtk::Widget* widget : widgets) {
    bool widgetFailed = false;
    if (auto controller = drawnController(*widget, widgetFailed)) {
      await(controller->evaluateJavaScript("0"), "a page's script after its render call");
    }
  }
  waitForPaintedFrame(window);
  if (timeline) {
    for (const auto& [widget, times] : seen) {
      std::fprintf(stderr, "bench: %-32s loaded %6.0f ms, data %6.0f ms, %d render calls\n",
                   widget->get_name().c_str(), times.first, times.second, renderCalls(*widget));
    }
  }
  return {nowMs() - start, static_cast<int>(widgets.size()), failed};
}

// Notes when the window paints its first frame, and whether WebKit was in
// the process at that moment.
class FirstFrame {
 public:
  FirstFrame(Gtk::Window& window, double start) : start_(start) {
    clock_ = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    if (clock_ == nullptr) fail("the window has no frame clock");
    handler_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(onPaint), this);
  }
  ~FirstFrame() {
    if (handler_ != 0) g_signal_handler_disconnect(clock_, handler_);
  }
  FirstFrame(const FirstFrame&) = delete;
  FirstFrame& operator=(const FirstFrame&) = delete;

  double ms = -1;
  bool webKitLoaded = false;

 private:
  static void onPaint(GdkFrameClock* clock, gpointer data) {
    auto* self = static_cast<FirstFrame*>(data);
    self->ms = nowMs() - self->start_;
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
    self->webKitLoaded = text.find("libwebkit2gtk") != std::string::npos;
    g_signal_handler_disconnect(clock, self->handler_);
    self->handler_ = 0;
  }

  double start_;
  GdkFrameClock* clock_ = nullptr;
  gulong handler_ = 0;
};

// With BENCH_SCREENSHOT=file.png, the window as drawn, to compare the
// pages' looks before and after a change.
void saveScreenshot(Gtk::Window& window) {
  const char* path = std::getenv("BENCH_SCREENSHOT");
  if (path == nullptr) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.gobj()));
  const int scale = gdk_window_get_scale_factor(surface);
  // The pixels of the window at its scale: shot from the X server, so the
  // web views' contents are in it.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(surface, 0, 0, gdk_window_get_width(surface),
                                               gdk_window_get_height(surface));
  if (shot == nullptr) fail("cannot read the window's pixels");
  GError* error = nullptr;
  if (!gdk_pixbuf_save(shot, path, "png", &error, nullptr)) fail(error->message);
  g_object_unref(shot);
  std::fprintf(stderr, "bench: window at scale %d saved to %s\n", scale, path);
}

// BENCH_WINDOW_HEIGHT tall enough shows every card in one screenshot.
int windowHeight() {
  const char* text = std::getenv("BENCH_WINDOW_HEIGHT");
  return text != nullptr ? std::atoi(text) : kHeight;
}

// --- Modes

int runDashboard(const std::string& apiBase) {
  usePlatform();
  auto auth = std::make_shared<sorvane::AuthService>(sorvane::testing::keyring(), apiBase);
  await(auth->login("demo@sorvane.dev", "sorvane-demo"), "the sign-in");
  auto orgs = std::make_shared<sorvane::OrgProvider>(auth, sorvane::testing::keyring());
  auto texts = sorvane::lookupAppLocalizations(sorvane::Locale::parse("en"));
  sorvane::Navigator navigator;
  sorvane::ViewContext context;
  context.navigator = &navigator;
  context.localizations = texts.get();
  context.auth = auth;
  context.orgProvider = [&orgs] { return orgs; };

  Gtk::Window window;
  window.set_default_size(kWidth, windowHeight());
  window.add(navigator.widget());
  // The first dashboard: what a start with a stored session shows, with
  // WebKit loaded on its way.
  double start = nowMs();
  auto screen = std::make_unique<sorvane::MainScreen>(context);
  navigator.setPage(*screen);
  window.show_all();
  // The main screen's first frame, and whether WebKit was loaded by then.
  FirstFrame firstFrame(window, start);
  const Drawn first = waitForAllDrawn(window, *screen->content(), start);

  // Away and back: the click on the section, with WebKit loaded.
  screen->selectSection(sorvane::MainScreen::Section::events);
  waitForPaintedFrame(window);
  start = nowMs();
  gtk_button_clicked(screen->navItem(sorvane::MainScreen::Section::dashboard).gobj());
  const Drawn again = waitForAllDrawn(window, *screen->content(), start);
  saveScreenshot(window);
  settle(settleMs());
  std::printf(
      "mode=dashboard widgets=%d failed=%d first_frame_ms=%.0f webkit_at_first_frame=%d "
      "first_drawn_ms=%.0f click_drawn_ms=%.0f %s\n",
      again.widgets, again.failed, firstFrame.ms, firstFrame.webKitLoaded ? 1 : 0, first.ms,
      again.ms, memoryFigures().c_str());
  screen.reset();
  orgs->dispose();
  return 0;
}

int runWidget() {
  usePlatform();
  auto texts = sorvane::lookupAppLocalizations(sorvane::Locale::parse("en"));
  sorvane::Navigator navigator;
  sorvane::ViewContext context;
  context.navigator = &navigator;
  context.localizations = texts.get();
  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL);
  const double start = nowMs();
  auto* widget = Gtk::manage(new sorvane::DashboardWebViewWidget(
      context, DashboardWebViewKind::events7d, sevenDays(), Gtk::Adjustment::create(0, 0, 1)));
  widget->set_size_request(-1, 300);
  page.pack_start(*widget, false, false);
  window.add(page);
  window.show_all();
  const Drawn drawn = waitForAllDrawn(window, page, start);
  settle(settleMs());
  std::printf("mode=widget widgets=1 failed=0 drawn_ms=%.0f %s\n", drawn.ms,
              memoryFigures().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As the client starts.
  facilities::prepareWebProcesses();
  const std::string mode = argc > 1 ? argv[1] : "";
  auto kit = Gtk::Main(argc, argv);
  if (mode == "dashboard" && argc > 2) return runDashboard(argv[2]);
  if (mode == "widget") return runWidget();
  std::fprintf(stderr, "usage: dashboard dashboard API_BASE_URL | widget\n");
  return 2;
}
