// A scrolling list of many records that keeps widgets only for the rows in
// view, re-binding them to other records as the user scrolls, so that tens of
// thousands of rows cost no more to show, append to or scroll than a few.
//
//   RecyclingList feed({
//       .createRow = [] { return Gtk::make_managed<FeedCard>(); },
//       .bindRow = [&](Gtk::Widget& row, std::size_t i) {
//         static_cast<FeedCard&>(row).show(events[i], events[i].id() == openId);
//       },
//       .rowHeight = [&](std::size_t i, int) { return events[i].content() ? 90 : 72; },
//       .accessibleText = [&](std::size_t i) { return events[i].title(); },
//       .activate = [&](std::size_t i) { openEvent(events[i]); },
//   });
//   feed.setSpacing(12);
//   feed.setPadding({16, 24, 16, 24});
//   feed.setFooter(loadMoreRow);
//   PullToRefresh frame(feed, refresh);  // it is the scrolled window itself
//   ...
//   events.insert(events.end(), page.begin(), page.end());
//   feed.appendRows(page.size());
//
// The caller keeps the records; the list only knows how many there are and
// asks the delegate for everything else. Rows are placed from the heights
// the delegate gives (kept as running offsets, so appending a page costs the
// same at 20,000 rows as at 100); a row widget must fit the height it is
// given for its record at the width it is given.
//
// Widgets exist for the rows within one screen above and below the view,
// plus the row of the focused record: the keyboard focus belongs to a record,
// not to a widget, and the widget showing that record keeps the focus while
// the user scrolls it away with the wheel. Up, Down, Page Up, Page Down, Home
// and End move the focus through the records, scrolling as needed; Enter and
// Space activate, as does a click that did not turn into a drag (a drag is
// the pull-to-refresh frame's, or a scroll's). Down from the last record
// reaches the footer. The list is one stop in the Tab order: Tab from
// outside lands on the focused record when it is in view, else on the first
// record in view, and Tab from a row moves on past the list (to the footer
// first, when it is in view).
//
// The focus follows its record, by `recordId`, when the records are replaced
// (a reload): the list gives the focus back to the same record once it is
// among the new ones, provided the focus has gone nowhere else meanwhile.
//
// A secondary click on a row, and the Menu key or Shift+F10 on the focused
// one, ask the delegate for the record's menu (`showMenu`); a click first
// moves the focus to the row, as a primary click does.
//
// Records inserted above the view (`insertRows`) leave the rows in view where
// they are on the screen: the view moves down by as much as they take.
//
// For assistive technology the list's content is a list, and each row in it
// a list item named by `accessibleText` with a "click" action that activates
// it; the names are asked for only when something reads them.
#pragma once

#include <gtkmm/layout.h>
#include <gtkmm/scrolledwindow.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/gref.h"
#include "ui/list_focus.h"

namespace sorvane {

namespace detail {
class RecyclingRow;
class RecyclingCanvas;
}  // namespace detail

class RecyclingList : public Gtk::ScrolledWindow {
 public:
  struct Delegate {
    // A new row widget, made with Gtk::make_managed: the list owns it.
    std::function<Gtk::Widget*()> createRow;
    // Shows record `index` in a row made by createRow.
    std::function<void(Gtk::Widget& row, std::size_t index)> bindRow;
    // The row's height in logical pixels at the given width.
    std::function<int(std::size_t index, int width)> rowHeight;
    // What assistive technology reads for the row.
    std::function<std::string(std::size_t index)> accessibleText;
    // A click, Enter or Space on the row.
    std::function<void(std::size_t index)> activate;
    // What identifies the record among others, for the focus to follow it
    // into a new set of records. Without it the focus goes to the first.
    std::function<std::string(std::size_t index)> recordId;
    // The record's menu, shown from `row` (the list's frame around the
    // caller's row widget); `trigger` is the button press, or null for the
    // keyboard. Without it rows have no menu.
    std::function<void(std::size_t index, Gtk::Widget& row, const GdkEvent* trigger)> showMenu;
  };

  struct Padding {
    int top = 0;
    int right = 0;
    int bottom = 0;
    int left = 0;
  };

  // The CSS class of every row, which draws its keyboard focus ring.
  static constexpr const char* kRowClass = "sv-recycling-row";

  explicit RecyclingList(Delegate delegate);
  ~RecyclingList() override;
  RecyclingList(const RecyclingList&) = delete;
  RecyclingList& operator=(const RecyclingList&) = delete;

  // Another set of records: back to the top, every row bound afresh. A
  // focused row passes the focus to the record it showed when that is among
  // the new ones (by `recordId`), else to the first record. A list emptied
  // while it had the focus takes it back so when it is filled again.
  void setRowCount(std::size_t count);
  // Like setRowCount, but when `keepScroll` the view and the focused record
  // stay where they are (as far as the new count allows).
  void reset(std::size_t count, bool keepScroll);
  // `count` records added at the end; the view and the focus stay.
  void appendRows(std::size_t count);
  // `count` records inserted before the one at `at`. The records in view
  // stay where they are on the screen (the view moves down when they come
  // above it), and the focus stays with its record. Only the new rows'
  // heights are asked for.
  void insertRows(std::size_t at, std::size_t count);
  // The record at `index` is gone; the records after it move up. The rows in
  // view stay in view, and the focus stays at the same place in the list.
  void removeRow(std::size_t index);
  // Binds the rows that have widgets again, for a change in how records
  // look (the selected one), without making new widgets.
  void rebindVisible();
  // Scrolls so that the row is at the top of the view, or as near as the
  // end of the list allows.
  void scrollToIndex(std::size_t index);
  // Moves the keyboard focus to the record, scrolling it into view.
  void focusIndex(std::size_t index);

  void setSpacing(int spacing);
  void setPadding(Padding padding);
  // Rows no wider than this, centred; 0 for the whole width.
  void setMaxContentWidth(int width);
  // Where rows narrower than the list sit: Gtk::ALIGN_START puts them at the
  // left padding; anything else centres them.
  void setContentAlign(Gtk::Align align);
  // A widget after the last row (managed or owned by the caller), or none.
  // It takes the content width when its horizontal alignment is "fill",
  // and its minimum width, aligned in the column, otherwise.
  void setFooter(Gtk::Widget* footer);

  [[nodiscard]] std::size_t rowCount() const { return count_; }
  // The record that holds (or, while the list does not have the keyboard
  // focus, would take) the focus.
  [[nodiscard]] std::optional<std::size_t> focusedIndex() const { return focused_; }
  // The top of the row within the content, padding included.
  [[nodiscard]] std::int64_t rowTop(std::size_t index) const;
  [[nodiscard]] int rowHeightAt(std::size_t index) const;
  // The widget showing the record, if it has one.
  [[nodiscard]] Gtk::Widget* rowWidget(std::size_t index) const;
  // How many row widgets exist, bound or spare.
  [[nodiscard]] std::size_t rowWidgetCount() const { return rows_.size(); }
  // The widget holding the rows, whose accessible object is the list.
  [[nodiscard]] Gtk::Layout& canvas();
  // Whether the pointer is over the list (its rows or the space between).
  [[nodiscard]] bool pointerInside() const { return pointerInside_; }
  // The record at the top of the view, if any.
  [[nodiscard]] std::optional<std::size_t> firstIndexInView() const;

 private:
  friend class detail::RecyclingRow;
  friend class detail::RecyclingCanvas;

  // The content column's width and left edge for the canvas width.
  [[nodiscard]] int contentWidth() const;
  [[nodiscard]] int contentLeft() const;
  [[nodiscard]] int heightOf(std::size_t index) const;
  [[nodiscard]] std::int64_t rowsEnd() const;
  [[nodiscard]] std::int64_t contentHeight() const;
  // The first row whose bottom lies below `y`, in content coordinates.
  [[nodiscard]] std::size_t indexAt(double y) const;

  void computeOffsets(std::size_t from);
  void relayout();
  // Measures and places the footer; true when its height changed.
  bool placeFooter();
  void resizeCanvas();
  void placeRow(detail::RecyclingRow& row);
  void updateBinding(bool rebindAll);
  void bind(detail::RecyclingRow& row, std::size_t index);
  void ensureVisible(std::size_t index);
  [[nodiscard]] bool rowHasFocus() const;
  [[nodiscard]] bool footerFocusable() const;
  [[nodiscard]] bool inView(std::size_t index) const;

  // From the canvas and the rows.
  void allocateCanvas(int width, int height);
  bool canvasFocus(Gtk::DirectionType direction);
  bool rowKey(std::size_t index, const GdkEventKey* event);
  void rowFocused(std::size_t index);
  // Sets the focused record and remembers which record it is.
  void setFocused(std::optional<std::size_t> index);
  // The new record with the remembered one's id, if any.
  [[nodiscard]] std::optional<std::size_t> indexOfFocusedRecord() const;
  void rowClicked(std::size_t index);
  void activateRow(std::size_t index);
  // A secondary click (with its event) or the menu key (null) on a row.
  void rowMenu(std::size_t index, const GdkEvent* trigger);
  [[nodiscard]] std::string accessibleTextOf(std::size_t index) const;

  Delegate delegate_;
  detail::RecyclingCanvas* canvas_;
  Gtk::Widget* footer_ = nullptr;

  std::size_t count_ = 0;
  // offsets_[i] is the top of row i below the top padding; offsets_[count_]
  // is the end of the last row plus one spacing.
  std::vector<std::int64_t> offsets_{0};
  int spacing_ = 0;
  Padding padding_;
  int maxContentWidth_ = 0;
  Gtk::Align contentAlign_ = Gtk::ALIGN_CENTER;
  int width_ = 0;
  int viewHeight_ = 0;

  std::vector<detail::RecyclingRow*> rows_;
  std::map<std::size_t, detail::RecyclingRow*> bound_;
  std::vector<detail::RecyclingRow*> spare_;
  std::optional<std::size_t> focused_;
  // The id of the focused record, kept while the records are away.
  std::optional<std::string> focusedId_;
  // The window of rows bound at the last update, to skip scroll steps that
  // bring no row in or out.
  std::size_t boundFirst_ = 1;
  std::size_t boundLast_ = 0;
  std::optional<std::size_t> boundFocus_;

  int footerHeight_ = 0;
  int footerX_ = -1;
  int footerY_ = -1;
  sigc::connection valueConnection_;
  sigc::connection footerShown_;
  sigc::connection footerHidden_;
  FocusReturn focusReturn_{*this};
  // Follows the pointer over the list and everything in it, before any
  // row sees it.
  GRef<GtkEventController> motion_;
  bool pointerInside_ = false;
};

}  // namespace sorvane
