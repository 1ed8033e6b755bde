/*
 * Runs two independent coroutines from one widget: one creates the web view and loads the chart
 * page, the other fetches the data. Each ends by calling _injectData, which does nothing until the
 * page, the data and the controller are all there, so either may finish first. Failures go through
 * fail into _error, and update derives what is visible from the state fields. Coroutines carry a
 * liveness token and check it after each wait, because the widget may be destroyed meanwhile.
 */
#include "widgets/chart_webview_widget.h"

#include <pangomm/attrlist.h>

#include <exception>
#include <utility>

#include "core/cancelled.h"
#include "facilities/web_view/web_view.h"
#include "models/chart_page_data.h"
#include "services/chart_service.h"
#include "theme/theme.h"
#include "widgets/passthrough_scroll_webview.h"
#include "widgets/webview_utils.h"

namespace sorvane {

namespace {

std::optional<std::string>& _chartHtmlCache() {
  // Allocated once and never freed, so no destructor runs at process exit while something may
  // still hold the returned reference.
  static auto* cache = new std::optional<std::string>();
  return *cache;
}

// Reads the error and drops it, so a failed script call or teardown never reaches the card.
void ignoreOutcome(const Future<void>& future) {
  future.then([](const Future<void>& done) { (void)done.error(); });
}

}  // namespace

const std::string& chartPageHtml() {
  auto& cached = _chartHtmlCache();
  if (cached) return *cached;
  std::string page = readWebAsset("assets/html/chart.html");
  const std::string library = readWebAsset("assets/js/chart.umd.min.js");
  const std::string funnel = readWebAsset("assets/js/chartjs-funnel.umd.min.js");
  replaceFirst(page, "/* SV_CHARTJS_PLACEHOLDER */", library);
  replaceFirst(page, "/* SV_FUNNEL_PLACEHOLDER */", funnel);
  // The cache is filled only after all three assets have been read. If one throws, it stays empty
  // and the next call tries again.
  cached = std::move(page);
  return *cached;
}

ChartWebViewWidget::ChartWebViewWidget(ViewContext&, std::string chartId, std::string queryParams,
                                       std::shared_ptr<ChartService> chartService,
                                       Glib::RefPtr<Gtk::Adjustment> scrollAdjustment,
                                       std::shared_ptr<WebProcessGroup> group)
    : chartId_(std::move(chartId)),
      queryParams_(std::move(queryParams)),
      chartService_(std::move(chartService)),
      scrollAdjustment_(std::move(scrollAdjustment)),
      group_(std::move(group)) {
  set_name("chart-webview");
  set_hexpand(true);
  set_vexpand(true);
  spinner_.set_name("chart-webview-spinner");
  spinner_.set_size_request(20, 20);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.start();
  add_overlay(spinner_);

  errorLabel_.set_name("chart-webview-error");
  errorLabel_.set_halign(Gtk::ALIGN_CENTER);
  errorLabel_.set_valign(Gtk::ALIGN_CENTER);
  errorLabel_.set_justify(Gtk::JUSTIFY_CENTER);
  errorLabel_.set_line_wrap(true);
  errorLabel_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  Pango::AttrList attributes;
  // An absolute size is in Pango units per device unit, so this is 11 device units whatever the
  // font resolution.
  auto size = Pango::Attribute::create_attr_size_absolute(11 * PANGO_SCALE);
  attributes.insert(size);
  Gdk::RGBA muted(palette::kMutedGrey);
  auto colour = Pango::Attribute::create_attr_foreground(static_cast<guint16>(muted.get_red_u()),
                                                         static_cast<guint16>(muted.get_green_u()),
                                                         static_cast<guint16>(muted.get_blue_u()));
  attributes.insert(colour);
  errorLabel_.set_attributes(attributes);
  add_overlay(errorLabel_);
  update();
  detach(fetchData(scope_.token()));
  // The page starts once the card has been painted: the first web view
  // loads WebKit, which must not hold up the frame that shows the dashboard.
  startWhenShown_.requestWhenShown(*this, [this] { detach(startPage(scope_.token())); });
}

ChartWebViewWidget::~ChartWebViewWidget() {
  // The subscription's callback holds a raw this, so it is dropped before the teardown starts. The
  // teardown's outcome is ignored because no widget will be left to show it.
  terminated_.reset();
  if (_controller) ignoreOutcome(teardownWebViewScrollPassthrough(*_controller));
}

Future<void> ChartWebViewWidget::startPage(LivenessToken alive) {
  try {
    const std::string& page = chartPageHtml();
    auto controller = co_await SvWebViewController::create(group_);
    // The widget may have gone during the wait. No member may be touched before this check, and
    // the same holds after each later wait.
    if (!alive) co_return;
    setupWebViewScrollPassthrough(*controller, scrollAdjustment_);
    co_await controller->configure();
    if (!alive) co_return;
    // Both callbacks are registered before the load starts, so that neither a finished page nor an
    // early end of the web process is missed.
    controller->onPageFinished([this, alive] {
      if (alive) detach(onPageFinished(alive));
    });
    terminated_ =
        controller->onTerminated([this](const std::string& reason) { onTerminated(reason); });
    // The page loads while the data is fetched.
    watchLoad(controller->loadHtmlString(page), alive);
    // Assigned before the web view is built, because that constructor is handed _controller. Until
    // then onTerminated treats an ended process as a failure, since there is nothing to reload.
    _controller = std::move(controller);
    webView_ = Gtk::manage(new PassthroughScrollWebView(_controller, scrollAdjustment_));
    add(*webView_);
    update();
  } catch (const std::exception& e) {
    // The first failure stays on the card: when the data fetch has already failed, a later page
    // error does not replace its text.
    if (alive && !_error) fail(e.what());
  }
}

// The data is fetched while the page loads.
Future<void> ChartWebViewWidget::fetchData(LivenessToken alive) {
  try {
    Json data = co_await chartService_->getChartData(chartId_, queryParams_, scope_.cancellable());
    if (!alive) co_return;
    // The page is laid out around what it is given: hostile lengths would
    // leave it no room to plot.
    _data = boundChartData(std::move(data));
    _loading = false;
    update();
    // Does nothing if the page is still loading; onPageFinished then makes the call that draws the
    // chart.
    _injectData();
  } catch (const std::exception& e) {
    if (alive && !_error) fail(e.what());
  }
}

Future<void> ChartWebViewWidget::onPageFinished(LivenessToken alive) {
  // The scroll blocker goes in before the page counts as ready, so the chart is not drawn until
  // that step has completed.
  co_await injectWebViewScrollBlocker(_controller);
  if (!alive) co_return;
  _pageReady = true;
  update();
  _injectData();
}

void ChartWebViewWidget::onTerminated(const std::string& reason) {
  // Cleared first, so data arriving during the reload is held back rather than sent to a page that
  // is gone.
  _pageReady = false;
  if (recovered_ || !_controller) {
    fail(reason);
    return;
  }
  // Set once and never cleared, which limits recovery to one reload. The fetched data stays in
  // _data, so the reloaded page is drawn without another request.
  recovered_ = true;
  update();
  watchLoad(_controller->loadHtmlString(chartPageHtml()), scope_.token());
}

void ChartWebViewWidget::watchLoad(const Future<void>& load, const LivenessToken& alive) {
  load.then([this, alive](const Future<void>& done) {
    // An error is looked at only while the widget lives; the token is tested before fail touches
    // any member.
    const std::exception_ptr error = done.error();
    if (!error || !alive) return;
    try {
      std::rethrow_exception(error);
    } catch (const Cancelled&) {
      // Replaced by a later load.
    } catch (const facilities::WebProcessEnded&) {
      // The page is loaded again, or the reason shown, when the end is
      // reported (onTerminated), which comes next.
    } catch (const std::exception& e) {
      if (!_error) fail(e.what());
    }
  });
}

void ChartWebViewWidget::fail(const std::string& message) {
  _loading = false;
  _error = message;
  update();
}

void ChartWebViewWidget::_injectData() {
  if (!_pageReady || !_data || !_controller) return;
  // Invalid UTF-8 in the data is replaced during serialization; the library's default handling
  // would throw here instead.
  const std::string json = _data->dump(-1, ' ', false, Json::error_handler_t::replace);
  ++renderCount_;
  ignoreOutcome(_controller->runJavaScript("window.renderChart('" + escapeJsonForJs(json) + "')"));
}

void ChartWebViewWidget::update() {
  // Until the page exists, and while a page that lost its web process loads
  // again, the spinner stands in for it.
  const bool recovering = recovered_ && !_pageReady && !_error;
  // With the data in but no web view yet, _loading is false and the null webView_ keeps the
  // spinner up. With the web view in but data pending, _loading does. An error hides it in every
  // case.
  spinner_.set_visible(!_error && (_loading || webView_ == nullptr || recovering));
  errorLabel_.set_text(_error.value_or(""));
  errorLabel_.set_visible(!_loading && _error.has_value());
  if (webView_ != nullptr) webView_->set_visible(!_error && !recovering);
}

}  // namespace sorvane
