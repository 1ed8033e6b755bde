// A configured dashboard chart drawn by the chart page: the page (with the
// chart library and its funnel plug-in inlined, assembled once per process)
// loads while the chart's data is fetched, and the page's renderChart is
// called once both have happened, whichever comes last.
//
// Contract for the dashboard: build one per "chart" widget with its chart id,
// the selection query of the load, the load's ChartService, the vertical
// adjustment of the dashboard's scrolled window and the dashboard's
// WebProcessGroup. The page is given the data within the chart pages' bounds
// (boundChartData). A failure (assets, web view, HTTP, JSON) shows its text in
// the card; there is no retry inside: a dashboard reload builds a new one.
// A web process that ends is recovered once by loading the page again; when
// it ends again the card shows WebKit's reason.
#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <optional>
#include <string>

#include "core/future.h"
#include "core/liveness.h"
#include "core/subscription.h"
#include "models/record_fields.h"
#include "ui/after_frame.h"
#include "ui/view_context.h"
#include "widgets/sv_webview.h"

namespace sorvane {

class ChartService;
class PassthroughScrollWebView;

// The chart page with its libraries inlined, assembled on first use and kept
// for the life of the process. Throws when an asset cannot be read.
const std::string& chartPageHtml();

class ChartWebViewWidget : public Gtk::Overlay {
 public:
  ChartWebViewWidget(ViewContext& context, std::string chartId, std::string queryParams,
                     std::shared_ptr<ChartService> chartService,
                     Glib::RefPtr<Gtk::Adjustment> scrollAdjustment,
                     std::shared_ptr<WebProcessGroup> group = nullptr);
  ~ChartWebViewWidget() override;
  ChartWebViewWidget(const ChartWebViewWidget&) = delete;
  ChartWebViewWidget& operator=(const ChartWebViewWidget&) = delete;

  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<std::string>& error() const { return _error; }
  [[nodiscard]] bool pageReady() const { return _pageReady; }
  [[nodiscard]] const std::shared_ptr<SvWebViewController>& controller() const {
    return _controller;
  }
  // How many times renderChart has been called (for tests).
  [[nodiscard]] int renderCount() const { return renderCount_; }

 private:
  Future<void> startPage(LivenessToken alive);
  Future<void> fetchData(LivenessToken alive);
  Future<void> onPageFinished(LivenessToken alive);
  void onTerminated(const std::string& reason);
  // A page that cannot load is this chart's failure too, unless its web
  // process ended under it: that is recovered first.
  void watchLoad(const Future<void>& load, const LivenessToken& alive);
  void fail(const std::string& message);
  void _injectData();
  void update();

  std::string chartId_;
  std::string queryParams_;
  std::shared_ptr<ChartService> chartService_;
  Glib::RefPtr<Gtk::Adjustment> scrollAdjustment_;
  std::shared_ptr<WebProcessGroup> group_;
  std::shared_ptr<SvWebViewController> _controller;
  bool _pageReady = false;
  bool _loading = true;
  std::optional<std::string> _error;
  std::optional<Json> _data;
  bool recovered_ = false;
  int renderCount_ = 0;
  PassthroughScrollWebView* webView_ = nullptr;
  Gtk::Spinner spinner_;
  Gtk::Label errorLabel_;
  Subscription terminated_;
  AfterFrame startWhenShown_;
  RequestScope scope_;
};

}  // namespace sorvane
