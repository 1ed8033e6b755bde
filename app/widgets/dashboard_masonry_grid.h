// The dashboard's widget layout. On a wide dashboard the widgets go onto a
// six-column grid, each into the first free place that fits it, so small
// widgets fill the holes large ones leave ("dense" placement); on a narrow one
// they are stacked in one column at fixed heights. Also the widgets' sizes and
// header titles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/metric_model.h"
#include "models/widget_model.h"
#include "ui/placed_layout.h"

namespace sorvane {

class AppLocalizations;

namespace detail {

// One placed widget: its first column (0–5) and row, and the cells it covers.
struct GridPlacement {
  int col = 0;
  int row = 0;
  int colSpan = 0;
  int rowSpan = 0;
  DashboardWidget widget;
};

inline constexpr int kGridColumns = 6;
inline constexpr int kGridGap = 20;
inline constexpr int kGridRowHeight = 145;
// Widgets that find no free place starting above this row are left out.
inline constexpr int kGridMaxStartRow = 200;
inline constexpr int kStackGap = 16;

// Places the widgets in the order given; earlier widgets are never moved.
std::vector<GridPlacement> _placeWidgetsDense(const std::vector<DashboardWidget>& widgets);
// The same, one entry per widget: none for a widget left out.
std::vector<std::optional<GridPlacement>> placeEachWidget(
    const std::vector<DashboardWidget>& widgets);
// The height the placements need: rows of 145 with 20 between them.
double _gridTotalHeight(const std::vector<GridPlacement>& placements);
// "online_users" and "metric" take one grid row, the others two or three.
bool _isHalfWidget(WidgetKind kind);

}  // namespace detail

// The fixed height of a widget in the stacked layout.
double dashboardWidgetStackHeight(WidgetKind kind, std::int64_t width);

// The title in a widget's header; `metrics` are those loaded with the
// dashboard.
std::string dashboardWidgetTitle(const AppLocalizations& localizations,
                                 const DashboardWidget& widget,
                                 const std::vector<MetricModel>& metrics);

class DashboardMasonryGrid : public PlacedLayout {
 public:
  // Builds the view of one widget, a Gtk::manage'd widget the grid takes.
  using ItemBuilder = std::function<Gtk::Widget*(const DashboardWidget&)>;

  // Whether the grid stacks its widgets when it is `width` wide.
  using StackAt = std::function<bool(int width)>;

  // With `stackAt` given, a width it accepts stacks the widgets instead:
  // one per line across the full width, each dashboardWidgetStackHeight
  // high, 16 apart.
  // The views are built a few per turn of the main loop, the first at once,
  // so that a dashboard of many web views never holds the window.
  DashboardMasonryGrid(std::vector<DashboardWidget> widgets, ItemBuilder itemBuilder,
                       StackAt stackAt = nullptr);
  ~DashboardMasonryGrid() override;
  DashboardMasonryGrid(const DashboardMasonryGrid&) = delete;
  DashboardMasonryGrid& operator=(const DashboardMasonryGrid&) = delete;

  // Views built in one turn of the main loop.
  static constexpr std::size_t kItemsPerTurn = 10;

  [[nodiscard]] const std::vector<DashboardWidget>& widgets() const { return widgets_; }
  // Whether every widget's view has been built.
  [[nodiscard]] bool complete() const { return children().size() == widgets_.size(); }
  // The view of the index'th widget, once built.
  [[nodiscard]] Gtk::Widget* item(std::size_t index) const { return children().at(index); }
  // Whether the last allocation stacked the widgets.
  [[nodiscard]] bool stacked() const { return stacked_; }

 private:
  Placement layoutAt(int width);
  // Builds the next views; true while more remain.
  bool buildMore();

  std::vector<DashboardWidget> widgets_;
  ItemBuilder itemBuilder_;
  sigc::connection building_;
  // The grid cell of each widget; a widget left out of the grid has none.
  std::vector<std::optional<detail::GridPlacement>> cells_;
  StackAt stackAt_;
  bool stacked_ = false;
};

}  // namespace sorvane
