/*
 * Loads and draws the dashboard page. _load fetches stats, metrics and widgets for the current
 * selection, stores them together and calls rebuild, which switches between the spinner, the error
 * and the content. buildContent lays out the column and gives the grid _buildWidget as its
 * callback, which makes a placeholder or a framed body for each widget. The web bodies share one
 * process group and the page's vertical adjustment. The raw widget pointers follow the column's
 * life and are cleared when it is taken down, so they must be tested before use.
 */
#include "screens/dashboard/dashboard_screen.h"

#include <gdkmm/general.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/viewport.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "config.h"
#include "core/debug.h"
#include "l10n/app_localizations.h"
#include "open_in_browser.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "screens/dashboard/onboarding_card.h"
#include "screens/metrics_screen.h"
#include "services/auth_service.h"
#include "services/chart_service.h"
#include "services/dashboard_service.h"
#include "services/metric_service.h"
#include "services/widget_service.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/capped_column.h"
#include "ui/scroll_bar_width.h"
#include "ui/style_sheet.h"
#include "ui/tinted_icon.h"
#include "ui/widget_style.h"
#include "widgets/chart_webview_widget.h"
#include "widgets/dashboard_masonry_grid.h"
#include "widgets/dashboard_webview_widget.h"
#include "widgets/dashboard_widget_shell.h"
#include "widgets/left_out_note.h"
#include "widgets/passthrough_scroll_webview.h"
#include "widgets/sv_card.h"
#include "widgets/sv_square_icon_button.h"
#include "widgets/sv_webview.h"
#include "widgets/world_map_fullscreen.h"

namespace sorvane {

namespace {

constexpr auto kStateFade = 200;

// The green dot before the online count.
class Dot : public Gtk::DrawingArea {
 public:
  explicit Dot(int size) { set_size_request(size, size); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The circle takes the smaller side of the allocation and sits at its top left: at 12 by 12
    // the centre is (6, 6) and the radius 6, while a 20 by 12 area would leave 8 free on the
    // right.
    const double size = std::min(get_allocated_width(), get_allocated_height());
    cr->arc(size / 2, size / 2, size / 2, 0, 2 * M_PI);
    Gdk::Cairo::set_source_rgba(cr, Gdk::RGBA(palette::kSuccess));
    cr->fill();
    return true;
  }
};

Gtk::Widget* onlineUsersBody(const AppLocalizations& l10n, std::int64_t count) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  column->set_name("online-users");
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
  row->set_halign(Gtk::ALIGN_CENTER);
  auto* dot = Gtk::manage(new Dot(12));
  dot->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*dot, false, false);
  auto* number = Gtk::manage(new Gtk::Label(std::to_string(count)));
  number->set_name("online-count");
  styled(*number, "sv-online-count");
  row->pack_start(*number, false, false);
  column->pack_start(*row, false, false);
  auto* window = Gtk::manage(new Gtk::Label(l10n.onlineUsersWindow()));
  window->set_justify(Gtk::JUSTIFY_CENTER);
  wrapInLines(*window);
  styled(*window, "sv-online-window");
  column->pack_start(*window, false, false);
  // The count and its caption are separate labels, so the column carries both as one accessible
  // name, such as "5" followed by the caption.
  column->get_accessible()->set_name(std::to_string(count) + " " + l10n.onlineUsersWindow());
  return column;
}

Gtk::Widget* metricBody(const AppLocalizations& l10n, const MetricModel& metric) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
  row->set_name("metric-body");
  // The badge is optional: without an image the texts start at the row's left edge. The age line
  // below is likewise added only when formatUpdatedAgo returns a text, so a metric can show as its
  // value alone.
  if (metric.emojiImage()) {
    row->pack_start(*detail::metricBadge(*metric.emojiImage(), metric.emojiBg(), 50, 8, 24), false,
                    false);
  }
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* value = Gtk::manage(new Gtk::Label());
  value->set_name("metric-body-value");
  value->set_xalign(0);
  styled(*value, "sv-metric-body-value");
  // Wide enough for a figure with its unit before it is cut.
  setBoundedText(*value, metric.displayValue(), 1, 16);
  texts->pack_start(*value, false, false);
  if (const auto age = formatUpdatedAgo(l10n, metric.updatedAtDate())) {
    auto* label = Gtk::manage(new Gtk::Label(*age));
    label->set_name("metric-body-age");
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    styled(*label, "sv-metric-body-age");
    texts->pack_start(*label, false, false);
  }
  row->pack_start(*texts, true, true);
  return row;
}

// A card in place of a widget that cannot be drawn; not clickable.
Gtk::Widget* placeholderCard(const std::string& label) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::manage(
      new TintedIcon(platform().asset("assets/icons/bar-chart-02.svg"), 28, palette::kMutedGrey));
  icon->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*icon, false, false);
  auto* text = Gtk::manage(new Gtk::Label());
  text->set_name("placeholder-label");
  text->set_justify(Gtk::JUSTIFY_CENTER);
  styled(*text, "sv-placeholder-label");
  // The label is cut to two lines on screen, while the card's accessible name below carries it in
  // full.
  setBoundedText(*text, label, 2);
  column->pack_start(*text, false, false);
  auto* card = Gtk::manage(new SvCard(*column, 20));
  card->set_name("placeholder-card");
  card->get_accessible()->set_name(label);
  return card;
}

// The small white button with an icon that opens the site's dashboard
// settings.
Gtk::Button* makeCustomizeButton(const AppLocalizations& l10n, const std::string& projectId) {
  auto* button = Gtk::manage(new Gtk::Button());
  useStyleSheet("small_outline_button", StyleLayer::theme);
  button->set_name("dashboard-customize");
  styled(*button, "sv-small-outline-button");
  button->get_accessible()->set_name(l10n.customizeDisplay());
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  auto* icon = Gtk::manage(
      new TintedIcon(platform().asset("assets/icons/settings-01.svg"), 13, palette::kText));
  icon->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*icon, false, false);
  auto* label = Gtk::manage(new Gtk::Label(l10n.customizeDisplay()));
  styled(*label, "sv-customize-label");
  row->pack_start(*label, false, false);
  button->add(*row);
  // The id is captured by value, so the button keeps the project it was built for; a later
  // selection reaches it only when the content is rebuilt. An empty id is passed on as no project
  // at all. The returned future is detached because a click handler cannot wait, and openInBrowser
  // shows its own alert on failure.
  button->signal_clicked().connect([projectId] {
    detach(openInBrowser(prodSiteDashboardCustomizeUrl(
        projectId.empty() ? std::nullopt : std::optional<std::string>(projectId))));
  });
  return button;
}

// Stands where the grid would be when the service lists no widgets. Its button opens the same
// address as the customize button at the top of the column, with an empty project id again meaning
// none.
Gtk::Widget* emptyDashboard(const AppLocalizations& l10n, const std::string& projectId) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  column->set_name("dashboard-empty");
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_margin_top(40);
  column->set_margin_bottom(40);
  auto* icon = Gtk::manage(
      new TintedIcon(platform().asset("assets/icons/bar-chart-02.svg"), 40, palette::kMutedGrey));
  icon->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*icon, false, false);
  auto* text = Gtk::manage(new Gtk::Label(l10n.dashboardEmpty()));
  text->set_margin_top(12);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  wrapInLines(*text);
  styled(*text, "sv-state-message");
  column->pack_start(*text, false, false);
  auto* button = Gtk::manage(new Gtk::Button(l10n.customizeDisplay()));
  button->set_name("dashboard-empty-customize");
  button->set_halign(Gtk::ALIGN_CENTER);
  button->set_margin_top(16);
  button->signal_clicked().connect([projectId] {
    detach(openInBrowser(prodSiteDashboardCustomizeUrl(
        projectId.empty() ? std::nullopt : std::optional<std::string>(projectId))));
  });
  column->pack_start(*button, false, false);
  return column;
}

// Wraps the rows in an object, {"rows": [...]}, the shape in which _buildWidget passes data to its
// web bodies. The key is set even when there are no rows.
Json rowsOf(const std::vector<Json>& rows) {
  Json data = Json::object();
  data["rows"] = Json(rows);
  return data;
}

// One opener for the whole process, made on first use and empty until setWorldMapOpener fills it.
// _openWorldMap tests it before calling, so an empty one means the built-in full-screen view.
detail::WorldMapOpener& worldMapOpener() {
  static detail::WorldMapOpener opener;
  return opener;
}

// Holds two replaceable makers, page and chart. They are tested separately, so one can be replaced
// while the other kind of body is still built in the usual way. A replacement affects bodies built
// after it, not those already on screen.
detail::WebBodyFactory& webBodies() {
  static detail::WebBodyFactory factory;
  return factory;
}

DashboardWebViewKind kindOf(detail::WebPage page) {
  switch (page) {
    case detail::WebPage::events7d:
      return DashboardWebViewKind::events7d;
    case detail::WebPage::topCountries:
      return DashboardWebViewKind::topCountries;
    case detail::WebPage::worldMap:
      return DashboardWebViewKind::worldMap;
  }
  // Reached only by a value outside the cases above; it keeps the function returning a valid kind.
  return DashboardWebViewKind::events7d;
}

}  // namespace

namespace detail {

void setWebBodyFactory(WebBodyFactory factory) { webBodies() = std::move(factory); }

void setWorldMapOpener(WorldMapOpener opener) { worldMapOpener() = std::move(opener); }

}  // namespace detail

// Sets up the state view and its scroller, then starts the first load. The refresh and retry
// callbacks both lead back to _load and capture a bare this, so they are good only while the
// screen exists.
DashboardScreen::DashboardScreen(ViewContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      states_({.onRefresh = [this] { return _load(); },
               .maxContentWidth = kMaxContentWidth,
               .horizontalInset = kPageInset,
               .fadeMilliseconds = kStateFade,
               .spinnerName = "dashboard-spinner"}),
      webProcesses_(std::make_shared<WebProcessGroup>()) {
  useStyleSheet("dashboard_screen");
  useStyleSheet("state_message");
  set_name("dashboard-screen");
  const AppLocalizations& l10n = *context_.localizations;

  states_.setError({.text = l10n.somethingWentWrongTapToRetry(),
                    .textClass = "sv-state-message",
                    .boundedLines = true,
                    .actionLabel = l10n.retry(),
                    .actionName = "dashboard-retry",
                    .onAction = [this] { detach(_load()); },
                    .actionGap = 12,
                    .name = "dashboard-error",
                    .spacing = 0,
                    .scrolls = false});
  // Taken before the first load because _buildWidget passes this adjustment to the web bodies and
  // the scroll regions. The scroller stays for the screen's life while its content is replaced.
  _scrollController = states_.useOwnScroller("dashboard-page").get_vadjustment();
  pack_start(states_, true, true);
  show_all();
  detach(_load());
}

DashboardScreen::~DashboardScreen() = default;

// Each load takes a turn from loads_ and passes the turn's cancellable to its three requests.
// Results stay in locals until every request has been waited for and the turn still holds, so the
// members never mix the lists of two loads.
Future<void> DashboardScreen::_load() {
  const NewestWins::Turn turn = loads_.begin();
  const std::shared_ptr<OrgProvider> orgs = context_.orgProvider();
  const std::string query = orgs->queryParams();
  // The service and query are kept as members because chart bodies are built later, in
  // _buildWidget, and need the query this load was made with rather than whatever the selection
  // has become.
  _chartService = context_.service<ChartService>();
  _queryParams = query;
  _loading = true;
  _hasError = false;
  // Shows the spinner and drops the old content before any request is made, so widgets of the
  // previous selection are not on screen while the new data is on its way.
  rebuild();

  const auto dashboard = context_.service<DashboardService>();
  const auto metrics = context_.service<MetricService>();
  const auto widgets = context_.service<WidgetService>();
  auto statsRequest = dashboard->getDashboard(query, turn.cancellable());
  auto metricsRequest = metrics->getMetrics(query, turn.cancellable());
  auto widgetsRequest = widgets->getWidgets(query, turn.cancellable());
  // All three run at once; each is waited for, so none is left unobserved.
  std::exception_ptr failure;
  // These live outside the try blocks so that each wait can fail on its own and the next one still
  // takes place.
  std::optional<DashboardStats> stats;
  std::vector<MetricModel> metricList;
  std::vector<DashboardWidget> widgetList;
  try {
    stats = co_await statsRequest;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    metricList = co_await metricsRequest;
  } catch (...) {
    // The first failure in waiting order is kept, not the first in time: if the stats and the
    // widgets both fail, the log names the stats even when the widgets failed earlier.
    if (!failure) failure = std::current_exception();
  }
  try {
    widgetList = co_await widgetsRequest;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // Tested before the failure, so a load that has lost its turn neither shows an error nor clears
  // the loading flag, which by then belongs to the newer load.
  if (!turn) co_return;
  if (failure) {
    // An exception_ptr has no readable message, so it is thrown again just to reach what(). The
    // second handler covers exceptions not derived from std::exception. The text goes to the debug
    // log, and the page shows its general error message.
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      debugPrint(std::string("Failed to load the dashboard: ") + e.what());
    } catch (...) {
      debugPrint("Failed to load the dashboard");
    }
    // One failed request is enough for the error page; lists that did arrive are dropped with the
    // locals.
    _hasError = true;
    _loading = false;
    rebuild();
    co_return;
  }
  _stats = std::move(stats);
  _metrics = std::move(metricList);
  // Widgets with the same position keep the service's order.
  std::stable_sort(widgetList.begin(), widgetList.end(),
                   [](const DashboardWidget& a, const DashboardWidget& b) {
                     return a.position() < b.position();
                   });
  _widgets = std::move(widgetList);
  _loading = false;
  rebuild();
}

Future<void> DashboardScreen::_hideGuide() {
  // The token is a local of the coroutine, so it can be tested after the wait even if the screen
  // is gone. The request also gets the scope's cancellable.
  const LivenessToken alive = scope_.token();
  const auto dashboard = context_.service<DashboardService>();
  auto request = dashboard->hideGuide(context_.orgProvider()->queryParams(), scope_.cancellable());
  // A failure leaves the guide where it is, without a message.
  co_await request;
  // The order matters: _stats is a member and may be read only once the token says the screen is
  // still there.
  if (!alive || !_stats) co_return;
  _stats = _stats->copyWith(true);
  // Only the guide goes; the widgets below move up and keep their views.
  if (guide_ != nullptr && column_ != nullptr) {
    // A reload during the wait may have taken the column down; then the pointers are null and
    // nothing is removed. Otherwise the card and its gap go together, as buildContent added them
    // together, and both pointers are cleared because the managed widgets do not outlive their
    // removal.
    column_->remove(*guide_);
    column_->remove(*guideGap_);
    guide_ = nullptr;
    guideGap_ = nullptr;
  }
}

// Brings the page in line with _loading and _hasError, with loading taking precedence. Content is
// not updated in place: it is removed and built anew from _stats, _metrics and _widgets, so those
// must be set before the call.
void DashboardScreen::rebuild() {
  if (_loading || _hasError) {
    // Every widget view goes with the content, web views included.
    if (column_ != nullptr) states_.scroller().remove();
    // The column owns these widgets through Gtk::manage, so once it is removed the pointers would
    // dangle. _hideGuide relies on finding null here.
    column_ = nullptr;
    customize_ = nullptr;
    guide_ = nullptr;
    guideGap_ = nullptr;
    grid_ = nullptr;
    empty_ = nullptr;
  }
  if (_loading) {
    states_.show(PageState::loading);
    return;
  }
  if (_hasError) {
    states_.show(PageState::error);
    return;
  }
  // A scrolled window holds a single child, so a column still in place has to come out before
  // buildContent adds the next.
  if (column_ != nullptr) states_.scroller().remove();
  buildContent();
  states_.show(PageState::content);
}

// Fills the column from top to bottom: customize button, guide with its gap, then either the empty
// message or the grid with a possible note. It expects an empty scroller and loaded data, both of
// which rebuild sees to.
void DashboardScreen::buildContent() {
  const AppLocalizations& l10n = *context_.localizations;
  const std::shared_ptr<OrgProvider> orgs = context_.orgProvider();
  const std::string projectId = orgs->currentProjectId().value_or("");

  column_ = Gtk::manage(new CappedColumn(kMaxContentWidth));
  column_->set_name("dashboard-column");
  column_->set_halign(Gtk::ALIGN_START);
  column_->set_valign(Gtk::ALIGN_START);
  column_->set_margin_start(kPageInset);
  column_->set_margin_end(kPageInset);
  column_->set_margin_top(kPageInset);
  column_->set_margin_bottom(kPageInset);

  customize_ = makeCustomizeButton(l10n, projectId);
  customize_->set_halign(Gtk::ALIGN_END);
  customize_->set_margin_bottom(20);
  column_->pack_start(*customize_, false, false);

  // Without stats there is no telling whether the guide was hidden, so it is left out.
  if (_stats && !_stats->guideHidden()) {
    guide_ = Gtk::manage(new OnboardingCard(l10n, {.projectId = projectId,
                                                   .onboarding = _stats->onboarding(),
                                                   .onHide = [this] { detach(_hideGuide()); }}));
    column_->pack_start(*guide_, false, false);
    auto* gap = Gtk::manage(new Gtk::Box());
    // The width of -1 sets no minimum, and the height of 20 is the space below the guide. It is a
    // widget of its own, not a margin, so _hideGuide has to remove it along with the card.
    gap->set_size_request(-1, 20);
    guideGap_ = gap;
    column_->pack_start(*gap, false, false);
  }

  if (_widgets.empty()) {
    empty_ = emptyDashboard(l10n, projectId);
    column_->pack_start(*empty_, false, false);
  } else {
    // The breakpoint is on the width the page offers its content: the
    // grid's column plus its margins and what the scroll bar takes.
    // Every widget shown is built at once, web views included: a dashboard
    // of outside length shows its first widgets only.
    const std::size_t shown = std::min(_widgets.size(), kMaxWidgets);
    // The grid gets its own vector of the first widgets in sorted order, so those with the highest
    // positions are the ones left out.
    std::vector<DashboardWidget> widgets(_widgets.begin(),
                                         _widgets.begin() + static_cast<std::ptrdiff_t>(shown));
    grid_ = Gtk::manage(new DashboardMasonryGrid(
        std::move(widgets), [this](const DashboardWidget& widget) { return _buildWidget(widget); },
        [this](int width) {
          // The sum is the page width the grid's own width corresponds to; a page exactly at the
          // breakpoint counts as below it.
          return width + 2 * kPageInset + classicScrollBarWidth(states_.scroller()) <=
                 kStackedAtOrBelow;
        }));
    column_->pack_start(*grid_, false, false);
    // With three widgets more than kMaxWidgets, the note is given 3; at or under the limit there
    // is no note.
    if (shown < _widgets.size()) {
      Gtk::Label* note = leftOutNote(l10n, _widgets.size() - shown);
      note->set_margin_top(20);
      column_->pack_start(*note, false, false);
    }
  }

  states_.scroller().add(*column_);
  // GTK puts a viewport around a child that cannot scroll by itself, so the scroller's child is
  // then the viewport and not column_. The cast gives null if there is none, and the shadow is
  // left alone.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(states_.scroller().get_child())) {
    viewport->set_shadow_type(Gtk::SHADOW_NONE);
  }
  states_.scroller().show_all();
}

std::string DashboardScreen::_widgetLabel(const DashboardWidget& widget) const {
  const AppLocalizations& l10n = *context_.localizations;
  switch (widget.kind()) {
    case WidgetKind::events7d:
      return l10n.dashboardEvents7dTitle();
    case WidgetKind::worldMap:
      return l10n.dashboardWorldMapTitle();
    case WidgetKind::topCountries:
      return l10n.dashboardTopCountriesTitle();
    case WidgetKind::onlineUsers:
      return l10n.dashboardOnlineUsersTitle();
    case WidgetKind::metric:
      return l10n.dashboardMetricWord();
    case WidgetKind::chart:
      return l10n.dashboardChartWord();
    case WidgetKind::unknown:
      break;
  }
  // An unknown kind leaves the switch and is labelled with its raw type text, so a type "funnel"
  // would show as "funnel".
  return widget.type();
}

// Works in two stages. Widgets that cannot be drawn return early as placeholders; the rest get a
// body by kind and then a frame. The early returns are what allow the later cases to dereference
// the metric and the chart id without testing them again.
Gtk::Widget* DashboardScreen::_buildWidget(const DashboardWidget& widget) {
  const AppLocalizations& l10n = *context_.localizations;
  const WidgetKind kind = widget.kind();

  // Placeholders first.
  const auto metric = std::find_if(_metrics.begin(), _metrics.end(), [&](const MetricModel& m) {
    // A widget without a metric id matches nothing, so the search ends at end(), just as it does
    // for an id missing from the loaded metrics.
    return widget.metricId() && m.id() == *widget.metricId();
  });
  if (kind == WidgetKind::metric && metric == _metrics.end()) {
    return placeholderCard(l10n.dashboardMetricWord());
  }
  // Needs both an id and the chart service. The placeholder prefers the chart's own name, so the
  // user can tell which chart is meant, and falls back to the general word.
  if (kind == WidgetKind::chart && (!widget.chartId() || !_chartService)) {
    return placeholderCard(widget.chartName().value_or(l10n.dashboardChartWord()));
  }
  if (kind == WidgetKind::unknown) {
    return placeholderCard(widget.chartName().value_or(_widgetLabel(widget)));
  }

  DashboardWidgetShell::Options shell;
  shell.title = dashboardWidgetTitle(l10n, widget, _metrics);
  // Used when there are no stats, so that a web body still gets its "rows" key, with an empty
  // list.
  const std::vector<Json> noRows;
  const auto& stats = _stats;
  switch (kind) {
    case WidgetKind::onlineUsers:
      shell.body = onlineUsersBody(l10n, stats ? stats->onlineUsers() : 0);
      break;
    case WidgetKind::events7d:
      shell.body =
          _webBody(detail::WebPage::events7d, rowsOf(stats ? stats->events7d() : noRows), nullptr);
      break;
    case WidgetKind::topCountries:
      shell.body = _webBody(detail::WebPage::topCountries,
                            rowsOf(stats ? stats->topCountries() : noRows), nullptr);
      break;
    case WidgetKind::worldMap: {
      shell.body = _webBody(detail::WebPage::worldMap, rowsOf(stats ? stats->worldMap() : noRows),
                            [this] { _openWorldMap(); });
      // The map opens from three places: a tap reported by the web body, this button and a tap on
      // the shell. All of them call _openWorldMap, so they show the same rows.
      auto* expand = Gtk::manage(new SvSquareIconButton({.iconAsset = "assets/icons/expand-01.svg",
                                                         .iconSize = 12,
                                                         .size = 26,
                                                         .onTap = [this] { _openWorldMap(); },
                                                         .tooltip = l10n.viewFullscreen()}));
      expand->set_name("world-map-expand");
      shell.headerAction = expand;
      shell.onTap = [this] { _openWorldMap(); };
      break;
    }
    case WidgetKind::metric:
      shell.body = metricBody(l10n, *metric);
      break;
    case WidgetKind::chart: {
      const auto& chart = webBodies().chart;
      shell.body = chart ? chart(context_, *widget.chartId(), _queryParams, _chartService,
                                 _scrollController, webProcesses_)
                         : Gtk::manage(new ChartWebViewWidget(context_, *widget.chartId(),
                                                              _queryParams, _chartService,
                                                              _scrollController, webProcesses_));
      break;
    }
    case WidgetKind::unknown:
      // Shown as a placeholder, above.
      break;
  }
  // Half widgets get a tighter vertical inset, 10 instead of 16, and a centred body. They are also
  // returned as the bare frame, while the others are wrapped in a region tied to the page's
  // scrolling.
  const bool half = detail::_isHalfWidget(kind);
  if (half) {
    shell.bodyInsets = {16, 10};
    shell.centerBody = true;
  } else {
    shell.bodyInsets = {16, 16};
  }
  auto* frame = Gtk::manage(new DashboardWidgetShell(std::move(shell)));
  // Built from the raw type, so an "events_7d" widget is named "widget-events_7d"; two widgets of
  // the same type share a name.
  frame->set_name("widget-" + widget.type());
  if (half) return frame;
  return Gtk::manage(new PassthroughScrollRegion(*frame, _scrollController));
}

// Makes the body of the three pages fed by stats, through the replaceable factory if one is set.
// The data and the callback are moved on either path, so neither can be used afterwards. The
// callback is empty except for the world map.
Gtk::Widget* DashboardScreen::_webBody(detail::WebPage page, Json data,
                                       std::function<void()> onMapTap) {
  if (const auto& factory = webBodies().page) {
    return factory(context_, page, std::move(data), _scrollController, std::move(onMapTap),
                   webProcesses_);
  }
  return Gtk::manage(new DashboardWebViewWidget(context_, kindOf(page), std::move(data),
                                                _scrollController, std::move(onMapTap),
                                                webProcesses_));
}

void DashboardScreen::_openWorldMap() {
  const AppLocalizations& l10n = *context_.localizations;
  // The rows are copied from _stats at the moment of the tap, so the full-screen map does not
  // depend on the stats kept here, which a reload replaces. Without stats the map opens with no
  // rows.
  const std::vector<Json> rows = _stats ? _stats->worldMap() : std::vector<Json>{};
  if (const auto& opener = worldMapOpener()) {
    opener(context_, rows, l10n.mapOnlineWord(), l10n.mapUsersWord(), webProcesses_);
    return;
  }
  // This view takes the rows as one JSON value, whereas a replacement opener gets the vector
  // itself. Both receive the same words and the screen's web process group.
  openWorldMapFullscreen(context_, Json(rows), l10n.mapOnlineWord(), l10n.mapUsersWord(),
                         webProcesses_);
}

}  // namespace sorvane
