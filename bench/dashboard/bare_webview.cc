// The dashboard benchmark's yardstick: one WebKit web view as WebKit makes it
// by default (its own web process, compositing, the default cache model),
// drawing the dashboard's 7-day chart page with the same data as the widget
// mode of the dashboard program. Prints the same figures.
//
// Usage: bare_webview   (inside a desktop session; see run)
#include <gtkmm/box.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "dashboard/measure.h"
#include "platform.h"
#include "widgets/dashboard_webview_widget.h"
#include "widgets/webview_utils.h"

namespace {

using namespace bench;
using sorvane::DashboardWebViewKind;

// A web view as WebKit makes it by default, drawing the same page.
int runBare() {
  sorvane::Platform p;
  p.assetsPath = SORVANE_ASSETS_DIR;
  sorvane::setPlatform(std::move(p));
  Gtk::Window window;
  window.set_default_size(kWidth, kHeight);
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL);
  const double start = nowMs();
  const std::string& html = sorvane::dashboardPageHtml(DashboardWebViewKind::events7d);
  auto* view = webkit_web_view_new();
  gtk_widget_set_size_request(view, -1, 300);
  gtk_box_pack_start(GTK_BOX(page.gobj()), view, FALSE, FALSE, 0);
  window.add(page);
  window.show_all();
  bool loaded = false;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), nullptr);
  iterateUntil([&] { return loaded; }, "the page load");
  const std::string script = std::string("window.") +
                             sorvane::dashboardRenderFunction(DashboardWebViewKind::events7d) +
                             "('" + sorvane::escapeJsonForJs(sevenDays().dump()) + "'); 0";
  bool ran = false;
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer done) {
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error != nullptr) fail(std::string("the render call failed: ") + error->message);
        g_object_unref(value);
        *static_cast<bool*>(done) = true;
      },
      &ran);
  iterateUntil([&] { return ran; }, "the render call");
  waitForPaintedFrame(window);
  const double drawnMs = nowMs() - start;
  settle(settleMs());
  std::printf("mode=bare widgets=1 failed=0 drawn_ms=%.0f %s\n", drawnMs, memoryFigures().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto kit = Gtk::Main(argc, argv);
  return runBare();
}
