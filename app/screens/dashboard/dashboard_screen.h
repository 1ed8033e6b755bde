// The dashboard: the current project's widgets on the masonry grid (stacked
// on a narrow dashboard), the first-steps guide above them while the project
// has not hidden it, and a button into the web site's dashboard settings.
//
// The statistics, metrics and widget list load together; pulling the page,
// F5 and Ctrl+R load them again, which builds every widget view anew.
#pragma once

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/liveness.h"
#include "core/newest_wins.h"
#include "models/dashboard_stats.h"
#include "models/metric_model.h"
#include "models/widget_model.h"
#include "ui/page_skeleton.h"
#include "ui/view_context.h"
#include "widgets/content_refresh_indicator.h"

namespace sorvane {

class ChartService;
class WebProcessGroup;
class DashboardMasonryGrid;
class OnboardingCard;

namespace detail {

// The pages the dashboard draws in web views.
enum class WebPage { events7d, topCountries, worldMap };

// Where the web-drawn bodies come from: the web widgets, all of one
// dashboard in one web process (`group`). Each takes the dashboard's vertical
// scroll position, which the wheel over the page moves. Tests that do not
// look at the pages put in bodies of their own.
struct WebBodyFactory {
  std::function<Gtk::Widget*(ViewContext& context, WebPage page, Json data,
                             Glib::RefPtr<Gtk::Adjustment> scroll, std::function<void()> onMapTap,
                             std::shared_ptr<WebProcessGroup> group)>
      page;
  std::function<Gtk::Widget*(ViewContext& context, std::string chartId, std::string query,
                             std::shared_ptr<ChartService> chartService,
                             Glib::RefPtr<Gtk::Adjustment> scroll,
                             std::shared_ptr<WebProcessGroup> group)>
      chart;
};
// Empty members restore the web widgets.
void setWebBodyFactory(WebBodyFactory factory);

// Opens the full-screen world map with the rows and the two words its
// tooltips use. Tests put in their own; an empty one restores the map.
using WorldMapOpener = std::function<void(
    ViewContext& context, const std::vector<Json>& rows, const std::string& onlineLabel,
    const std::string& usersLabel, std::shared_ptr<WebProcessGroup> group)>;
void setWorldMapOpener(WorldMapOpener opener);

}  // namespace detail

class DashboardScreen : public Gtk::Box {
 public:
  static constexpr int kMaxContentWidth = 900;
  static constexpr int kPageInset = 24;
  // A page that offers its content this width or less (its whole width,
  // a classic scroll bar's included) stacks the widgets.
  static constexpr int kStackedAtOrBelow = 768;
  // The most widgets a dashboard shows, far above what a project sets up:
  // each is built at once, and many are web views.
  static constexpr std::size_t kMaxWidgets = 200;

  explicit DashboardScreen(ViewContext& context);
  ~DashboardScreen() override;
  DashboardScreen(const DashboardScreen&) = delete;
  DashboardScreen& operator=(const DashboardScreen&) = delete;

  // (Re)loads everything; also what the retry button and a pull do.
  Future<void> _load();
  // Hides the first-steps guide for the project; a failure leaves it.
  Future<void> _hideGuide();
  // The complete view of one widget (frame and body), Gtk::manage'd.
  Gtk::Widget* _buildWidget(const DashboardWidget& widget);

  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool hasError() const { return _hasError; }
  [[nodiscard]] const std::optional<DashboardStats>& stats() const { return _stats; }
  [[nodiscard]] const std::vector<DashboardWidget>& widgets() const { return _widgets; }
  [[nodiscard]] PageSkeleton& body() { return states_; }
  [[nodiscard]] Gtk::ScrolledWindow& scroller() { return states_.scroller(); }
  [[nodiscard]] ContentRefreshIndicator& refreshIndicator() { return *states_.contentRefresh(); }
  [[nodiscard]] Gtk::Button& retryButton() { return *states_.action(PageState::error); }
  // Parts of the content; null while it is not shown.
  [[nodiscard]] Gtk::Button* customizeButton() const { return customize_; }
  [[nodiscard]] OnboardingCard* guide() const { return guide_; }
  [[nodiscard]] DashboardMasonryGrid* grid() const { return grid_; }
  [[nodiscard]] Gtk::Widget* emptyView() const { return empty_; }

 private:
  void rebuild();
  void buildContent();
  void _openWorldMap();
  Gtk::Widget* _webBody(detail::WebPage page, Json data, std::function<void()> onMapTap);
  // The label of a widget type for its placeholder.
  [[nodiscard]] std::string _widgetLabel(const DashboardWidget& widget) const;

  ViewContext& context_;
  std::optional<DashboardStats> _stats;
  std::vector<MetricModel> _metrics;
  std::vector<DashboardWidget> _widgets;
  bool _loading = true;
  bool _hasError = false;
  std::shared_ptr<ChartService> _chartService;
  std::string _queryParams;

  PageSkeleton states_;
  // The page's scroll position, handed to every web-drawn widget.
  Glib::RefPtr<Gtk::Adjustment> _scrollController;
  // The web views of the dashboard share one web process.
  std::shared_ptr<WebProcessGroup> webProcesses_;
  Gtk::Box* column_ = nullptr;
  Gtk::Button* customize_ = nullptr;
  OnboardingCard* guide_ = nullptr;
  Gtk::Widget* guideGap_ = nullptr;
  DashboardMasonryGrid* grid_ = nullptr;
  Gtk::Widget* empty_ = nullptr;
  // A retry or a pull overtakes the load before it: only the newest lands.
  NewestWins loads_;
  // Last, so it goes first: nothing started here touches the screen after.
  RequestScope scope_;
};

}  // namespace sorvane
