/*
 * Lays dashboard widgets out on the grid or in a stack, and builds their views in batches. The
 * constructor works out a grid cell for each widget before any view exists; buildMore() then adds
 * views in widget order, first directly and afterwards from an idle handler. Each layout pass goes
 * through layoutAt(), which covers only the views built so far. widgets_, cells_ and the children
 * are matched purely by index, so nothing may reorder, insert or drop an entry in one of them
 * alone.
 */
#include "widgets/dashboard_masonry_grid.h"

#include <glibmm/main.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "l10n/app_localizations.h"

namespace sorvane {

namespace detail {

namespace {

// Turns a widget's width in thirds or halves into sixths of the grid: 1 becomes 2 columns, 3 the
// full 6.
int colSpanOf(const DashboardWidget& widget) {
  switch (widget.width()) {
    case 1:
      return 2;
    case 3:
      return 6;
    default:
      // A half, also for widths this client does not know.
      return 3;
  }
}

// The half-widget test comes first, so those kinds keep one row at any width. Three rows need both
// the world map and full width; a narrower map gets two.
int rowSpanOf(const DashboardWidget& widget) {
  if (_isHalfWidget(widget.kind())) return 1;
  if (widget.kind() == WidgetKind::worldMap && widget.width() == 3) return 3;
  return 2;
}

}  // namespace

bool _isHalfWidget(WidgetKind kind) {
  return kind == WidgetKind::onlineUsers || kind == WidgetKind::metric;
}

// First fit: for each widget the scan restarts at the top left and goes row by row, which is how
// later widgets fill earlier holes. With two-row charts of widths 2, 3 and 2, the first lands at
// column 0, row 0, the second needs all six columns and drops to row 2, and the third goes back up
// to column 3, row 0.
std::vector<std::optional<GridPlacement>> placeEachWidget(
    const std::vector<DashboardWidget>& widgets) {
  std::set<std::pair<int, int>> occupied;
  std::vector<std::optional<GridPlacement>> placements;
  placements.reserve(widgets.size());
  // Tests only for overlap; the caller's column loop keeps the span inside the grid.
  const auto fits = [&](int col, int row, int colSpan, int rowSpan) {
    for (int r = row; r < row + rowSpan; ++r) {
      for (int c = col; c < col + colSpan; ++c) {
        if (occupied.contains({c, r})) return false;
      }
    }
    return true;
  };
  for (const DashboardWidget& widget : widgets) {
    const int colSpan = colSpanOf(widget);
    const int rowSpan = rowSpanOf(widget);
    std::optional<GridPlacement> placed;
    // The limit applies to the starting row alone, so a three-row widget starting at row 199 still
    // reaches row 201.
    for (int row = 0; row < kGridMaxStartRow && !placed; ++row) {
      for (int col = 0; col + colSpan <= kGridColumns; ++col) {
        if (!fits(col, row, colSpan, rowSpan)) continue;
        for (int r = row; r < row + rowSpan; ++r) {
          for (int c = col; c < col + colSpan; ++c) occupied.insert({c, r});
        }
        placed = GridPlacement{col, row, colSpan, rowSpan, widget};
        break;
      }
    }
    // An entry is pushed even when no place was found, which keeps the result's indices equal to
    // those of the widgets.
    placements.push_back(std::move(placed));
  }
  return placements;
}

// Drops the empty entries, so an index here may no longer be the widget's index; use
// placeEachWidget() where the two must match.
std::vector<GridPlacement> _placeWidgetsDense(const std::vector<DashboardWidget>& widgets) {
  std::vector<GridPlacement> placements;
  for (auto& placement : placeEachWidget(widgets)) {
    if (placement) placements.push_back(std::move(*placement));
  }
  return placements;
}

// Four rows give 4 * 145 + 3 * 20 = 640. Without the early return, an empty grid would come out at
// -20.
double _gridTotalHeight(const std::vector<GridPlacement>& placements) {
  if (placements.empty()) return 0;
  int rows = 0;
  for (const auto& placement : placements) rows = std::max(rows, placement.row + placement.rowSpan);
  return static_cast<double>(rows * kGridRowHeight + (rows - 1) * kGridGap);
}

}  // namespace detail

// Splits the kinds the same way as rowSpanOf(), and each height is 51 more than the same widget's
// grid height: 145, 310 and 475 become 196, 361 and 526. A change to one of the two functions
// usually needs the other changed as well.
double dashboardWidgetStackHeight(WidgetKind kind, std::int64_t width) {
  if (detail::_isHalfWidget(kind)) return 196;
  if (kind == WidgetKind::worldMap && width == 3) return 526;
  return 361;
}

std::string dashboardWidgetTitle(const AppLocalizations& localizations,
                                 const DashboardWidget& widget,
                                 const std::vector<MetricModel>& metrics) {
  switch (widget.kind()) {
    case WidgetKind::events7d:
      return localizations.dashboardEvents7dTitle();
    case WidgetKind::worldMap:
      return localizations.dashboardWorldMapTitle();
    case WidgetKind::topCountries:
      return localizations.dashboardTopCountriesTitle();
    case WidgetKind::onlineUsers:
      return localizations.dashboardOnlineUsersTitle();
    case WidgetKind::metric: {
      // A widget without a metric id matches no metric and ends up with the generic word; one
      // whose metric is not among those loaded shows the raw id.
      const auto metric = std::find_if(metrics.begin(), metrics.end(), [&](const MetricModel& m) {
        return widget.metricId() && m.id() == *widget.metricId();
      });
      if (metric != metrics.end()) return metric->title();
      return widget.metricId().value_or(localizations.dashboardMetricWord());
    }
    case WidgetKind::chart:
      return widget.chartName().value_or(localizations.dashboardChartWord());
    case WidgetKind::unknown:
      break;
  }
  return widget.chartName().value_or(widget.type());
}

// The layout callback given to the base reads members that are initialised after the base, so it
// must not run before they are set up.
DashboardMasonryGrid::DashboardMasonryGrid(std::vector<DashboardWidget> widgets,
                                           ItemBuilder itemBuilder, StackAt stackAt)
    : PlacedLayout([this](int width, const std::vector<Gtk::Widget*>&) { return layoutAt(width); }),
      widgets_(std::move(widgets)),
      itemBuilder_(std::move(itemBuilder)),
      stackAt_(std::move(stackAt)) {
  set_name("dashboard-grid");
  // Must come before the first buildMore(), because layoutAt() looks up a cell for each view that
  // has been built.
  cells_ = detail::placeEachWidget(widgets_);
  // Below the redraws in priority: a frame is drawn between two turns.
  if (buildMore()) building_ = Glib::signal_idle().connect([this] { return buildMore(); });
}

// The idle handler captures this, so it has to go when the grid is destroyed with views still to
// build.
DashboardMasonryGrid::~DashboardMasonryGrid() { building_.disconnect(); }

// The number of children serves as the progress marker, so no child may be added to the grid by
// other means. The result is also what the idle signal expects: false removes the handler. With 25
// widgets the constructor builds 10, and two idle turns build 10 and then 5.
bool DashboardMasonryGrid::buildMore() {
  const std::size_t end = std::min(widgets_.size(), children().size() + kItemsPerTurn);
  for (std::size_t i = children().size(); i < end; ++i) {
    Gtk::Widget* view = itemBuilder_(widgets_[i]);
    add(*view);
    view->show();
  }
  return !complete();
}

PlacedLayout::Placement DashboardMasonryGrid::layoutAt(int width) {
  Placement placement;
  stacked_ = stackAt_ && stackAt_(width);
  // The views built so far; each widget keeps its place as the others come.
  const std::size_t built = children().size();
  if (stacked_) {
    // Heights of 196 and 361 give tops of 0 and 212 and a total of 573; the gap goes only between
    // widgets, not after the last.
    int top = 0;
    for (std::size_t i = 0; i < built; ++i) {
      if (i > 0) top += detail::kStackGap;
      const int height = static_cast<int>(
          std::lround(dashboardWidgetStackHeight(widgets_[i].kind(), widgets_[i].width())));
      placement.rects.emplace_back(0, top, width, height);
      top += height;
    }
    placement.height = top;
    return placement;
  }
  using namespace detail;
  // The cast keeps the fraction: a width of 1000 gives exactly 150 per column, 1001 gives about
  // 150.17.
  const double column = (width - (kGridColumns - 1) * kGridGap) / static_cast<double>(kGridColumns);
  std::vector<GridPlacement> cells;
  for (std::size_t i = 0; i < built; ++i) {
    const auto& cell = cells_[i];
    if (!cell) {
      // A widget left out of the grid still needs a rectangle so that later ones line up with
      // their children. It is empty and is not counted in the height.
      placement.rects.emplace_back(0, 0, 0, 0);
      continue;
    }
    cells.push_back(*cell);
    // Each edge is rounded on its own, so neighbours keep their 20 apart.
    const double left = cell->col * (column + kGridGap);
    // At width 1001, three two-column widgets span 0 to 320, 340 to 661 and 681 to 1001. The
    // middle one is a pixel wider, and both gaps stay at 20.
    const double right = left + cell->colSpan * column + (cell->colSpan - 1) * kGridGap;
    const int x = static_cast<int>(std::lround(left));
    placement.rects.emplace_back(x, cell->row * (kGridRowHeight + kGridGap),
                                 static_cast<int>(std::lround(right)) - x,
                                 cell->rowSpan * kGridRowHeight + (cell->rowSpan - 1) * kGridGap);
  }
  placement.height = static_cast<int>(_gridTotalHeight(cells));
  return placement;
}

}  // namespace sorvane
