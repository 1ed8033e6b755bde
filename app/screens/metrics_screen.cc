/*
 * Loads a project's metrics and shows them as tiles, or a spinner, an error or an empty message in
 * their place. _load() records its progress in _loading, _hasError and _metrics, and rebuild()
 * turns those three into the page, so every change of them is followed by a rebuild(). When there
 * are metrics, buildTiles() sets up the column with its first tiles, and an idle callback runs
 * addTiles() for the rest. The number of columns is worked out anew from the width each time the
 * tiles are placed.
 */
#include "screens/metrics_screen.h"

#include <gdkmm/general.h>
#include <glibmm/main.h>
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
#include "services/auth_service.h"
#include "services/metric_service.h"
#include "theme/emoji_helper.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/capped_column.h"
#include "ui/scroll_bar_width.h"
#include "ui/style_sheet.h"
#include "ui/tinted_icon.h"
#include "ui/widget_style.h"
#include "widgets/emoji_badge.h"
#include "widgets/left_out_note.h"
#include "widgets/sv_emoji_image.h"

namespace sorvane {

namespace {

constexpr int kMaxContentWidth = 900;
constexpr int kPageInset = 24;
constexpr int kTileGap = 16;
constexpr int kMessageTop = 120;

// Tile i goes to column i modulo the count; each column stacks its own
// tiles, every tile followed by 16 of space.
PlacedLayout::Placement dealIntoColumns(int width, int columns,
                                        const std::vector<Gtk::Widget*>& tiles) {
  // The columns share what the gaps leave: a width of 900 in 3 columns gives (900 - 32) / 3 =
  // 289.33 each. `columns` must be at least 1, for the division and for the maximum taken at the
  // end.
  PlacedLayout::Placement placement;
  const double columnWidth = (width - (columns - 1) * kTileGap) / static_cast<double>(columns);
  std::vector<int> tops(static_cast<std::size_t>(columns), 0);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const auto column = static_cast<int>(i % static_cast<std::size_t>(columns));
    const double left = column * (columnWidth + kTileGap);
    const int x = static_cast<int>(std::lround(left));
    // Both edges are rounded, not the width, so rounding errors don't add up. At 900 in 3 columns
    // the tiles start at 0, 305 and 611 and are 289, 290 and 289 wide, the last ending exactly at
    // 900.
    const int w = static_cast<int>(std::lround(left + columnWidth)) - x;
    int minimum = 0;
    int natural = 0;
    tiles[i]->get_preferred_height_for_width(std::max(w, 1), minimum, natural);
    int& top = tops[static_cast<std::size_t>(column)];
    placement.rects.emplace_back(x, top, w, minimum);
    top += minimum + kTileGap;
  }
  // The tallest column sets the height, the gap below its last tile included; without tiles it is
  // 0.
  placement.height = *std::max_element(tops.begin(), tops.end());
  return placement;
}

}  // namespace

std::optional<std::string> formatUpdatedAgo(const AppLocalizations& localizations,
                                            const std::optional<MetricModel::TimePoint>& time,
                                            MetricModel::TimePoint now) {
  if (!time) return std::nullopt;
  const std::int64_t micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now - *time).count();
  // Integer division truncates towards zero, so a time in the future (or up
  // to a minute ago) reads as just now.
  if (micros / 1'000'000 < 60) return localizations.updatedJustNow();
  // Each unit counts whole ones only and gives way to the next at its limit: 119 seconds read as 1
  // minute, 90 minutes as 1 hour, 47 hours as 1 day.
  const std::int64_t minutes = micros / 60'000'000;
  if (minutes < 60) return localizations.updatedMinutesAgo(static_cast<int>(minutes));
  const std::int64_t hours = micros / 3'600'000'000;
  if (hours < 24) return localizations.updatedHoursAgo(static_cast<int>(hours));
  const std::int64_t days = micros / 86'400'000'000;
  // The cap keeps a very old time from overflowing the int that the text takes.
  return localizations.updatedDaysAgo(
      static_cast<int>(std::min<std::int64_t>(days, std::numeric_limits<int>::max())));
}

namespace detail {

int metricColumnCount(int width) {
  // The limits are exclusive: 701 gives three columns, 700 two, and 450 one.
  if (width > 700) return 3;
  if (width > 450) return 2;
  return 1;
}

Gtk::Widget* metricBadge(const std::string& emoji, const std::optional<std::string>& background,
                         int size, double radius, double emojiSize) {
  constexpr std::uint32_t kBadgeGrey = 0xFFEEF2F4;
  // The grey stands in both for a missing background and for one that parseEmojiBg() yields no
  // colour for.
  const auto argb =
      parseEmojiBg(background ? std::optional<std::string_view>(*background) : std::nullopt);
  auto* badge = Gtk::manage(new EmojiBadge(size, radius, emojiSize));
  badge->configure(emoji, argb.value_or(kBadgeGrey));
  return badge;
}

MetricTile::MetricTile(const MetricModel& metric, const std::optional<std::string>& updatedAgo)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  styled(*this, "sv-metric-tile");
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  if (metric.emojiImage()) {
    row->pack_start(*metricBadge(*metric.emojiImage(), metric.emojiBg(), 64, 12, 32), false, false);
  }
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  texts->set_valign(Gtk::ALIGN_CENTER);
  title_.set_name("metric-title");
  title_.set_xalign(0);
  styled(title_, "sv-metric-title");
  setBoundedText(title_, metric.title(), 2);
  texts->pack_start(title_, false, false);
  // Without an age no label is made and age_ stays null, so callers of age() must check it.
  if (updatedAgo) {
    age_ = Gtk::manage(new Gtk::Label(*updatedAgo));
    age_->set_name("metric-age");
    age_->set_xalign(0);
    age_->set_ellipsize(Pango::ELLIPSIZE_END);
    styled(*age_, "sv-metric-age");
    texts->pack_start(*age_, false, false);
  }
  row->pack_start(*texts, true, true);
  pack_start(*row, false, false);
  value_.set_name("metric-value");
  value_.set_xalign(0);
  value_.set_margin_top(12);
  styled(value_, "sv-metric-value");
  setBoundedText(value_, metric.displayValue(), 3);
  pack_start(value_, false, false);
  get_accessible()->set_name(metric.title() + ": " + metric.displayValue());
  show_all();
}

}  // namespace detail

MetricsScreen::MetricsScreen(ViewContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      states_({.onRefresh = [this] { return _load(); },
               .maxContentWidth = kMaxContentWidth,
               .horizontalInset = kPageInset,
               .spinnerName = "metrics-spinner"}) {
  useStyleSheet("metrics_screen");
  useStyleSheet("state_message");
  set_name("metrics-screen");

  const AppLocalizations& l10n = *context_.localizations;
  states_.useOwnScroller("metrics-page");
  // The error and empty messages start as copies of this one, so their shared layout is set once.
  const PageSkeleton::Message message{.textClass = "sv-state-message",
                                      .boundedLines = true,
                                      .actionName = "metrics-action",
                                      .spacing = 0,
                                      .top = kMessageTop,
                                      .sideMargin = kPageInset,
                                      .alwaysScrollable = true};
  PageSkeleton::Message error = message;
  error.name = "metrics-error";
  error.text = l10n.somethingWentWrongTapToRetry();
  error.actionLabel = l10n.retry();
  error.onAction = [this] { detach(_load()); };
  error.actionGap = 12;
  states_.setError(error);
  PageSkeleton::Message empty = message;
  empty.name = "metrics-empty";
  empty.icon =
      new TintedIcon(platform().asset("assets/icons/bar-chart-02.svg"), 40, palette::kMutedGrey);
  empty.iconGap = 12;
  empty.text = l10n.noMetricsYet();
  empty.actionLabel = l10n.openDocumentation();
  empty.onAction = [] { detach(openInBrowser(prodSiteUrl("/docs"))); };
  empty.actionGap = 16;
  states_.setEmpty(empty);
  pack_start(states_, true, true);
  show_all();
  // Comes last because _load() goes through rebuild(), which switches states_ between the pages
  // set up above.
  detach(_load());
}

// The idle callback holds a bare `this`, so it must not outlive the screen.
MetricsScreen::~MetricsScreen() { moreTiles_.disconnect(); }

Future<void> MetricsScreen::_load() {
  const NewestWins::Turn turn = loads_.begin();
  _loading = true;
  _hasError = false;
  rebuild();
  try {
    // These locals live in the coroutine's frame, so the provider and the service stay alive while
    // the request is awaited.
    const std::shared_ptr<OrgProvider> orgs = context_.orgProvider();
    const auto service = context_.service<MetricService>();
    auto request = service->getMetrics(orgs->queryParams(), turn.cancellable());
    std::vector<MetricModel> metrics = co_await request;
    // Checked before any member is touched, as a newer load may have begun during the wait. An
    // overtaken load leaves _loading alone too, since the newer one clears it.
    if (!turn) co_return;
    _metrics = std::move(metrics);
    _loading = false;
    rebuild();
  } catch (const std::exception& e) {
    // The failure of an overtaken load is dropped in the same way, or it would put an error over
    // the newer load's result.
    if (!turn) co_return;
    debugPrint(std::string("Failed to load metrics: ") + e.what());
    _loading = false;
    _hasError = true;
    rebuild();
  }
}

void MetricsScreen::rebuild() {
  // Tiles still to come belong to the list being replaced.
  moreTiles_.disconnect();
  // Returns before the old body is taken out, so that body stays in the scroller until a load
  // ends.
  if (_loading) {
    states_.show(PageState::loading);
    return;
  }
  Gtk::ScrolledWindow& scroller = states_.scroller();
  // The body and its tiles are managed widgets that go with their container, so the pointers to
  // them are cleared along with it. Emptying tiles_ also makes addTiles() start from the first
  // metric again.
  if (body_ != nullptr) scroller.remove();
  body_ = nullptr;
  columns_ = nullptr;
  tiles_.clear();
  if (_hasError) {
    states_.show(PageState::error);
    return;
  }
  if (_metrics.empty()) {
    states_.show(PageState::empty);
    return;
  }
  buildTiles();
  // The scroller wraps a child that can't scroll by itself in a new viewport on each add, so its
  // shadow has to be taken off every time.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller.get_child())) {
    viewport->set_shadow_type(Gtk::SHADOW_NONE);
  }
  scroller.show_all();
  states_.show(PageState::content);
}

void MetricsScreen::buildTiles() {
  const AppLocalizations& l10n = *context_.localizations;
  auto* column = Gtk::manage(new CappedColumn(kMaxContentWidth));
  column->set_name("metrics-column");
  column->set_halign(Gtk::ALIGN_START);
  column->set_valign(Gtk::ALIGN_START);
  column->set_margin_start(kPageInset);
  column->set_margin_end(kPageInset);
  column->set_margin_top(kPageInset);
  column->set_margin_bottom(kPageInset);
  columns_ =
      Gtk::manage(new PlacedLayout([this](int width, const std::vector<Gtk::Widget*>& tiles) {
        return dealIntoColumns(width, columnCount(width), tiles);
      }));
  columns_->set_name("metrics-tiles");
  tilesBuiltAt_ = std::chrono::system_clock::now();
  const std::size_t shown = std::min(_metrics.size(), kMaxTiles);
  column->pack_start(*columns_, false, false);
  // With 620 metrics, 500 become tiles and the note speaks of the other 120.
  if (shown < _metrics.size()) {
    column->pack_start(*leftOutNote(l10n, _metrics.size() - shown), false, false);
  }
  states_.scroller().add(*column);
  body_ = column;
  // Below the redraws in priority: a frame is drawn between two turns.
  if (addTiles()) {
    moreTiles_ = Glib::signal_idle().connect([this] { return addTiles(); });
  }
}

bool MetricsScreen::addTiles() {
  const AppLocalizations& l10n = *context_.localizations;
  const std::size_t shown = std::min(_metrics.size(), kMaxTiles);
  // tiles_.size() doubles as the position in _metrics. It stays valid between turns because
  // _load() calls rebuild(), which disconnects the callback, before it replaces the list.
  const std::size_t end = std::min(shown, tiles_.size() + kTilesPerTurn);
  for (std::size_t i = tiles_.size(); i < end; ++i) {
    const MetricModel& metric = _metrics[i];
    auto* tile = Gtk::manage(new detail::MetricTile(
        metric, formatUpdatedAgo(l10n, metric.updatedAtDate(), tilesBuiltAt_)));
    columns_->add(*tile);
    tile->show();
    tiles_.push_back(tile);
  }
  // As an idle callback, returning false ends it.
  return tiles_.size() < shown;
}

int MetricsScreen::columnCount(int width) const {
  // Counted on the column the page offers (up to 900), which a classic
  // scroll bar does not narrow.
  return detail::metricColumnCount(
      std::min(kMaxContentWidth, width + classicScrollBarWidth(states_.scroller())));
}

std::vector<int> MetricsScreen::tileColumns() const {
  std::vector<int> columns;
  if (columns_ == nullptr) return columns;
  const int width = columns_->get_allocated_width();
  const int count = columnCount(width);
  const double columnWidth = (width - (count - 1) * kTileGap) / static_cast<double>(count);
  for (const auto& rect : columns_->placed().rects) {
    // Recovers the column from the rounded left edge: at 900 in 3 columns the step is 305.33, so
    // 305 gives 0.999 and 611 gives 2.001, which round to 1 and 2.
    columns.push_back(static_cast<int>(std::lround(rect.get_x() / (columnWidth + kTileGap))));
  }
  return columns;
}

}  // namespace sorvane
