/*
 * Shows one web-drawn visualisation per widget and feeds it rows. Once the widget is shown,
 * start() creates the controller, hooks up its handlers and loads the page; when the page
 * finishes, onPageFinished() marks it ready and sends the current rows. data_ holds the latest
 * rows and _pageReady decides whether they can be sent, so setData() works at any time. The
 * asynchronous steps can outlive the widget, hence the liveness check after an await before
 * members are touched again.
 */
#include "widgets/dashboard_webview_widget.h"

#include <array>
#include <optional>
#include <utility>

#include "core/cancelled.h"
#include "facilities/web_view/web_view.h"
#include "models/chart_page_data.h"
#include "widgets/passthrough_scroll_webview.h"
#include "widgets/webview_utils.h"

namespace sorvane {

namespace {

// The number of DashboardWebViewKind values; the cache is indexed by the enumerator's value, so a
// new kind needs this raised too.
constexpr std::size_t kKinds = 3;

std::size_t indexOf(DashboardWebViewKind kind) { return static_cast<std::size_t>(kind); }

// Assembled pages, one per kind, kept for the life of the process.
std::array<std::optional<std::string>, kKinds>& _htmlCache() {
  // Allocated once and not deleted, so the references dashboardPageHtml() hands out stay valid
  // even while the process shuts down.
  static auto* cache = new std::array<std::optional<std::string>, kKinds>();
  return *cache;
}

const char* kindName(DashboardWebViewKind kind) {
  switch (kind) {
    case DashboardWebViewKind::events7d:
      return "events_7d";
    case DashboardWebViewKind::topCountries:
      return "top_countries";
    case DashboardWebViewKind::worldMap:
      return "world_map";
  }
  return "";
}

// A script call's outcome nobody needs: a failed render leaves the page as it
// was.
void ignoreOutcome(const Future<void>& future) {
  future.then([](const Future<void>& done) { (void)done.error(); });
}

}  // namespace

const char* dashboardRenderFunction(DashboardWebViewKind kind) {
  switch (kind) {
    case DashboardWebViewKind::events7d:
      return "renderEvents7d";
    case DashboardWebViewKind::topCountries:
      return "renderTopCountries";
    case DashboardWebViewKind::worldMap:
      return "renderWorldMap";
  }
  return "";
}

// The cache slot is filled only after the whole page has been put together. If reading an asset
// throws, the slot stays empty and the next call tries again.
const std::string& dashboardPageHtml(DashboardWebViewKind kind) {
  auto& cached = _htmlCache()[indexOf(kind)];
  if (cached) return *cached;
  std::string page = readWebAsset(std::string("assets/html/") + kindName(kind) + ".html");
  if (kind == DashboardWebViewKind::worldMap) {
    const std::string css = readWebAsset("assets/css/jsvectormap.min.css");
    const std::string library = readWebAsset("assets/js/jsvectormap.min.js");
    const std::string world = readWebAsset("assets/js/world.js");
    replaceFirst(page, "/* SV_VECTORMAP_CSS_PLACEHOLDER */", css);
    replaceFirst(page, "/* SV_JSVECTORMAP_PLACEHOLDER */", library);
    replaceFirst(page, "/* SV_WORLD_MAP_PLACEHOLDER */", world);
  } else {
    replaceFirst(page, "/* SV_CHARTJS_PLACEHOLDER */", readWebAsset("assets/js/chart.umd.min.js"));
  }
  cached = std::move(page);
  return *cached;
}

DashboardWebViewWidget::DashboardWebViewWidget(ViewContext&, DashboardWebViewKind kind, Json data,
                                               Glib::RefPtr<Gtk::Adjustment> scrollAdjustment,
                                               std::function<void()> onMapTap,
                                               std::shared_ptr<WebProcessGroup> group)
    : kind_(kind),
      data_(boundDashboardRows(std::move(data))),
      scrollAdjustment_(std::move(scrollAdjustment)),
      onMapTap_(std::move(onMapTap)),
      group_(std::move(group)) {
  set_name(std::string("dashboard-webview-") + kindName(kind));
  set_hexpand(true);
  set_vexpand(true);
  spinner_.set_size_request(20, 20);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.start();
  add_overlay(spinner_);
  spinner_.show();
  // The page starts once the card has been painted: the first web view
  // loads WebKit, which must not hold up the frame that shows the dashboard.
  // Failures leave the spinner; they are printed to the debug output.
  startWhenShown_.requestWhenShown(*this, [this] { detach(start(scope_.token())); });
}

// The termination subscription goes first, so that onTerminated() is not called on a widget being
// torn down. _controller is set only once start() has begun the load, so before that there is
// nothing to undo here.
DashboardWebViewWidget::~DashboardWebViewWidget() {
  terminated_.reset();
  if (_controller) {
    ignoreOutcome(teardownWebViewScrollPassthrough(*_controller));
    if (kind_ == DashboardWebViewKind::worldMap) {
      ignoreOutcome(teardownWorldMapTapChannel(*_controller));
    }
  }
}

Future<void> DashboardWebViewWidget::start(LivenessToken alive) {
  // A reference into the process-wide cache, so it stays valid across the awaits below.
  const std::string& page = dashboardPageHtml(kind_);
  auto controller = co_await SvWebViewController::create(group_);
  // The widget may have been destroyed during the await. From here until the next check, nothing
  // suspends, so members can be used.
  if (!alive) co_return;
  setupWebViewScrollPassthrough(*controller, scrollAdjustment_);
  if (kind_ == DashboardWebViewKind::worldMap && onMapTap_) {
    setupWorldMapTapChannel(*controller, onMapTap_);
  }
  co_await controller->configure();
  if (!alive) co_return;
  // Registered before the load begins, so the first finish is not missed. The same handler also
  // serves the reload after a process has ended.
  controller->onPageFinished([this, alive] {
    if (alive) detach(onPageFinished(alive));
  });
  terminated_ = controller->onTerminated([this](const std::string&) { onTerminated(); });
  // The load is started here but awaited only at the end, so the view is in place while the page
  // loads. Nothing after that await touches the widget, which is why no liveness check follows it.
  Future<void> load = controller->loadHtmlString(page);
  _controller = std::move(controller);
  webView_ = Gtk::manage(new PassthroughScrollWebView(_controller, scrollAdjustment_));
  add(*webView_);
  webView_->show();
  spinner_.hide();
  try {
    co_await load;
  } catch (const Cancelled&) {
    // Replaced by the reload after a web process ended.
  } catch (const facilities::WebProcessEnded&) {
    // The process ended during the first load; its recovery reloads the page.
  }
}

// The page counts as ready only once the scroll blocker is in. _injectData() then sends whatever
// data_ holds by now, including rows that arrived during loading.
Future<void> DashboardWebViewWidget::onPageFinished(LivenessToken alive) {
  co_await injectWebViewScrollBlocker(_controller);
  if (!alive) co_return;
  _pageReady = true;
  showPage();
  _injectData();
}

void DashboardWebViewWidget::showPage() {
  spinner_.hide();
  if (webView_ != nullptr) webView_->show();
}

// Clearing _pageReady first makes setData() only store rows until the reloaded page finishes,
// which then draws the newest ones.
void DashboardWebViewWidget::onTerminated() {
  _pageReady = false;
  // The spinner stands in for the page until it is back; a page whose
  // process ends again keeps it.
  if (webView_ != nullptr) webView_->hide();
  spinner_.show();
  // recovered_ is not reset, so a second ending during the widget's life leaves the spinner up
  // rather than reloading again and again.
  if (recovered_ || !_controller) return;
  recovered_ = true;
  detach(_controller->loadHtmlString(dashboardPageHtml(kind_)));
}

void DashboardWebViewWidget::setData(Json data) {
  data_ = boundDashboardRows(std::move(data));
  _injectData();
}

void DashboardWebViewWidget::_injectData() {
  if (!_pageReady || !_controller) return;
  // Compact output; the replace handler substitutes invalid UTF-8, where the default would throw.
  const std::string json = data_.dump(-1, ' ', false, Json::error_handler_t::replace);
  ++renderCount_;
  // The rows travel as text inside a single-quoted JavaScript string, so the script has the form
  // window.renderWorldMap('...') and the escaping is what keeps a quote in the data from ending
  // the string. The render function receives a string, not an object.
  ignoreOutcome(_controller->runJavaScript(std::string("window.") + dashboardRenderFunction(kind_) +
                                           "('" + escapeJsonForJs(json) + "')"));
}

}  // namespace sorvane
