// The dashboard's three built-in web-drawn visualisations: the 7-day events
// chart, the top countries and the world map. Each assembles its page from the
// assets once per process, loads it into a web view of its own (sharing the
// dashboard's web process), and calls the page's render function with the
// rows once the page has loaded.
//
// Contract for the dashboard:
// - Build one widget per card body; pass the dashboard's WebProcessGroup and
//   the vertical adjustment of its scrolled window. The widget shows a
//   spinner until its page is ready, then the page with wheel passthrough.
// - On each rebuild with fresh statistics call setData(): every call redraws
//   the page with the new rows (a rebuild is a new data object).
// - The page is given the rows within the chart pages' bounds
//   (boundDashboardRows).
// - A web process that ends (crash, memory limit) is recovered once by loading
//   the page again, with the spinner shown meanwhile.
#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <memory>
#include <string>

#include "core/future.h"
#include "core/liveness.h"
#include "core/subscription.h"
#include "models/record_fields.h"
#include "ui/after_frame.h"
#include "ui/view_context.h"
#include "widgets/sv_webview.h"

namespace sorvane {

class PassthroughScrollWebView;

enum class DashboardWebViewKind { events7d, topCountries, worldMap };

// The page of `kind` with its libraries inlined, assembled on first use and
// kept for the life of the process. Throws when an asset cannot be read.
const std::string& dashboardPageHtml(DashboardWebViewKind kind);
// The name of the page's global render function ("renderWorldMap", …).
const char* dashboardRenderFunction(DashboardWebViewKind kind);

class DashboardWebViewWidget : public Gtk::Overlay {
 public:
  // `data` is {"rows": [...]} with the statistics' rows for `kind`. `onMapTap`
  // is used with worldMap only: a click on the map calls it.
  DashboardWebViewWidget(ViewContext& context, DashboardWebViewKind kind, Json data,
                         Glib::RefPtr<Gtk::Adjustment> scrollAdjustment,
                         std::function<void()> onMapTap = {},
                         std::shared_ptr<WebProcessGroup> group = nullptr);
  ~DashboardWebViewWidget() override;
  DashboardWebViewWidget(const DashboardWebViewWidget&) = delete;
  DashboardWebViewWidget& operator=(const DashboardWebViewWidget&) = delete;

  // New rows from a rebuild: drawn at once when the page is ready, else when
  // it becomes ready.
  void setData(Json data);

  [[nodiscard]] DashboardWebViewKind kind() const { return kind_; }
  [[nodiscard]] bool pageReady() const { return _pageReady; }
  [[nodiscard]] const std::shared_ptr<SvWebViewController>& controller() const {
    return _controller;
  }
  // How many times the render function has been called (for tests).
  [[nodiscard]] int renderCount() const { return renderCount_; }

 private:
  Future<void> start(LivenessToken alive);
  Future<void> onPageFinished(LivenessToken alive);
  void onTerminated();
  void _injectData();
  void showPage();

  DashboardWebViewKind kind_;
  Json data_;
  Glib::RefPtr<Gtk::Adjustment> scrollAdjustment_;
  std::function<void()> onMapTap_;
  std::shared_ptr<WebProcessGroup> group_;
  std::shared_ptr<SvWebViewController> _controller;
  bool _pageReady = false;
  bool recovered_ = false;
  int renderCount_ = 0;
  Gtk::Spinner spinner_;
  PassthroughScrollWebView* webView_ = nullptr;
  Subscription terminated_;
  AfterFrame startWhenShown_;
  RequestScope scope_;
};

}  // namespace sorvane
