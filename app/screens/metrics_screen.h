// The metrics section: the project's metrics as tiles with their emoji badge,
// title, age and value, dealt out into one, two or three columns by width.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/newest_wins.h"
#include "models/metric_model.h"
#include "ui/page_skeleton.h"
#include "ui/placed_layout.h"
#include "ui/view_context.h"
#include "widgets/content_refresh_indicator.h"

namespace sorvane {

class AppLocalizations;

// How long ago `time` was, in the interface language ("5m ago"); none
// without a time. Times in the future read as just now.
std::optional<std::string> formatUpdatedAgo(
    const AppLocalizations& localizations, const std::optional<MetricModel::TimePoint>& time,
    MetricModel::TimePoint now = std::chrono::system_clock::now());

namespace detail {

// A metric's emoji picture on its badge colour (the badge grey without one).
Gtk::Widget* metricBadge(const std::string& emoji, const std::optional<std::string>& background,
                         int size, double radius, double emojiSize);

// One metric: badge, title and age, and the value below.
class MetricTile : public Gtk::Box {
 public:
  MetricTile(const MetricModel& metric, const std::optional<std::string>& updatedAgo);

  [[nodiscard]] Gtk::Label& title() { return title_; }
  [[nodiscard]] Gtk::Label* age() const { return age_; }
  [[nodiscard]] Gtk::Label& value() { return value_; }

 private:
  Gtk::Label title_;
  Gtk::Label* age_ = nullptr;
  Gtk::Label value_;
};

// The number of tile columns for a column width.
int metricColumnCount(int width);

}  // namespace detail

class MetricsScreen : public Gtk::Box {
 public:
  // The most tiles the screen shows, far above what a project keeps: every
  // tile is built and laid out at once.
  static constexpr std::size_t kMaxTiles = 500;
  // Tiles built in one turn of the main loop; the rest follow in later
  // turns, so the window keeps answering while a long list is built.
  static constexpr std::size_t kTilesPerTurn = 100;

  explicit MetricsScreen(ViewContext& context);
  ~MetricsScreen() override;
  MetricsScreen(const MetricsScreen&) = delete;
  MetricsScreen& operator=(const MetricsScreen&) = delete;

  // (Re)loads the metrics; also what the retry button and a pull do.
  Future<void> _load();

  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool hasError() const { return _hasError; }
  [[nodiscard]] Gtk::ScrolledWindow& scroller() { return states_.scroller(); }
  [[nodiscard]] ContentRefreshIndicator& refreshIndicator() { return *states_.contentRefresh(); }
  [[nodiscard]] PageState state() const { return states_.state(); }
  // The tiles built so far in the order of the metrics; empty unless tiles
  // show.
  [[nodiscard]] const std::vector<detail::MetricTile*>& tiles() const { return tiles_; }
  // The column of each tile at the last layout (0 the leftmost).
  [[nodiscard]] std::vector<int> tileColumns() const;
  // The retry button of the error state or the documentation button of the
  // empty state, whichever shows.
  [[nodiscard]] Gtk::Button* actionButton() const { return states_.action(states_.state()); }

 private:
  void rebuild();
  void buildTiles();
  // Builds the next tiles; true while more remain.
  bool addTiles();
  // How many columns the tiles take when their column is `width` wide.
  [[nodiscard]] int columnCount(int width) const;

  ViewContext& context_;
  std::vector<MetricModel> _metrics;
  bool _loading = true;
  bool _hasError = false;

  PageSkeleton states_;
  Gtk::Widget* body_ = nullptr;
  PlacedLayout* columns_ = nullptr;
  std::vector<detail::MetricTile*> tiles_;
  // The age texts are those of the moment the tiles began to be built.
  std::chrono::system_clock::time_point tilesBuiltAt_;
  sigc::connection moreTiles_;
  // A retry or a pull overtakes the load before it: only the newest lands.
  // Last, so it goes first: nothing started here touches the screen after.
  NewestWins loads_;
};

}  // namespace sorvane
