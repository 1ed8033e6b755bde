/*
 * Runs the recycling list in a real GTK window and checks its geometry, widget reuse, keyboard
 * focus, accessibility and pointer handling. The list asks the fixture for widgets, heights and
 * texts through delegate callbacks that read the fixture's vector of names, so a test changes the
 * names first and then tells the list what changed. Layout follows later in the main loop, which
 * is why most checks wait until the rows in view stand where the list says they do. Counters for
 * created widgets and height requests show how much work a change caused.
 */
#include "ui/recycling_list.h"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "support/input_events.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "ui/pull_to_refresh.h"

namespace sorvane {
namespace {

// Expected values below follow from this size: with rows of 50 pixels a page is 600 / 50 = 12
// records, and with 10 pixels of spacing ten records fill the view.
constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 600;

class RecyclingListTest : public ::testing::Test {
 protected:
  // Hands the list its delegate, then waits for the first real layout. A widget that has not been
  // laid out reports a height of 1, so a canvas taller than 100 pixels shows that the window's
  // size has reached it.
  void SetUp() override {
    list_ = std::make_unique<RecyclingList>(RecyclingList::Delegate{
        .createRow =
            [this] {
              // Counts creations over the whole test, not the widgets alive, so dropping a widget
              // and making another still raises it.
              ++created_;
              return Gtk::make_managed<Gtk::Label>();
            },
        .bindRow =
            [this](Gtk::Widget& row, std::size_t index) {
              // at() throws for an index past the names, so names_ must already match the new row
              // count when the list is told about it.
              static_cast<Gtk::Label&>(row).set_text(names_.at(index));
            },
        .rowHeight =
            [this](std::size_t index, int width) {
              // The counter proves which calls measure rows; widthAsked_ keeps just the width of
              // the latest request.
              ++heightCalls_;
              widthAsked_ = width;
              return height_(index);
            },
        .accessibleText = [this](std::size_t index) { return "Event " + names_.at(index); },
        .activate = [this](std::size_t index) { activated_.push_back(names_.at(index)); },
        .recordId = [this](std::size_t index) { return names_.at(index); },
    });
    window_.set_default_size(kWindowWidth, kWindowHeight);
    window_.add(*list_);
    window_.show_all();
    ASSERT_TRUE(testing::iterateUntil(
        [&] { return window_.get_mapped() && list_->canvas().get_allocated_height() > 100; }));
  }

  // The list goes while names_ and height_ still exist. They are declared after list_, so leaving
  // it to the member destructors would destroy them first, under callbacks that use them.
  void TearDown() override {
    window_.remove();
    list_.reset();
  }

  // Records named "0", "1", … shown in a fresh list.
  void fill(std::size_t count) {
    // The names are replaced before setRowCount, because the list reads them back through the
    // delegate. Afterwards a record's name equals its index until a test inserts, removes or
    // renames.
    names_.clear();
    for (std::size_t i = 0; i < count; ++i) names_.push_back(std::to_string(i));
    list_->setRowCount(count);
  }

  [[nodiscard]] double value() const { return list_->get_vadjustment()->get_value(); }

  // The records the view shows, at least in part.
  [[nodiscard]] std::vector<std::size_t> inView() const {
    // Computed from the list's offsets instead of its widgets, so it can serve as the expectation
    // the widgets are checked against. With 50-pixel rows, no spacing and a view from 120 to 720
    // it gives records 2 to 14, the last one starting at 700.
    std::vector<std::size_t> indexes;
    const double top = value();
    const double bottom = top + list_->get_vadjustment()->get_page_size();
    std::size_t low = 0;
    std::size_t high = list_->rowCount();
    while (low < high) {
      const std::size_t mid = (low + high) / 2;
      // A binary search for the first record whose lower edge lies below the top of the view. A
      // record that ends exactly at the top is out, and a top that falls in the spacing gives the
      // record after the gap.
      if (static_cast<double>(list_->rowTop(mid) + list_->rowHeightAt(mid)) <= top) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    for (std::size_t i = low;
         i < list_->rowCount() && static_cast<double>(list_->rowTop(i)) < bottom; ++i) {
      indexes.push_back(i);
    }
    return indexes;
  }

  // The widget from createRow sits inside a container made by the list. That container carries the
  // allocation, focus, hover state and accessible object the tests look at. Null when the record
  // has no widget.
  [[nodiscard]] Gtk::Widget* slot(std::size_t index) const {
    Gtk::Widget* row = list_->rowWidget(index);
    return row != nullptr ? row->get_parent() : nullptr;
  }

  [[nodiscard]] std::string shown(std::size_t index) const {
    auto* label = dynamic_cast<Gtk::Label*>(list_->rowWidget(index));
    // The placeholder matches no record name used here, so a comparison fails with a readable
    // message instead of crashing on a null label.
    return label != nullptr ? label->get_text().raw() : "(no widget)";
  }

  // Whether every record in view has a widget showing it, laid out at the
  // record's place with the record's height.
  [[nodiscard]] bool viewPlaced() const {
    // With nothing in view the loop is skipped and the answer is true, so a test that needs rows
    // has to check for them separately.
    for (const std::size_t index : inView()) {
      Gtk::Widget* row = slot(index);
      if (row == nullptr || !row->get_visible() || shown(index) != names_[index]) return false;
      const Gtk::Allocation allocation = row->get_allocation();
      // Allocations are compared with offsets on the canvas, which do not depend on the scroll
      // value. A row still waiting for its layout after being reused fails here, which makes this
      // usable as a condition to wait for.
      if (allocation.get_y() != list_->rowTop(index) ||
          allocation.get_height() != list_->rowHeightAt(index)) {
        return false;
      }
    }
    return true;
  }

  void scrollTo(double to) {
    // The adjustment clamps the value to the upper bound less a page, so a huge target such as 1e9
    // means the end of the list.
    list_->get_vadjustment()->set_value(to);
    ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  }

  void sendKey(guint keyval, GdkModifierType state = GdkModifierType(0)) {
    testing::sendKey(window_, keyval, state);
  }

  // Where GDK would deliver a press at a point of `window`: the deepest
  // window there that takes presses.
  static GdkWindow* windowAt(GdkWindow* window, double x, double y) {
    // GDK returns a newly allocated list here, though not new references to the windows in it,
    // hence the g_list_free alone below.
    GList* children = gdk_window_get_children(window);
    GdkWindow* found = nullptr;
    for (GList* link = children; link != nullptr && found == nullptr; link = link->next) {
      auto* child = GDK_WINDOW(link->data);
      int left = 0;
      int top = 0;
      gdk_window_get_position(child, &left, &top);
      // Positions are relative to the parent, and the right and bottom edges are exclusive. A
      // child at (0, 50) with height 20 takes y from 50 to 69.
      if (gdk_window_is_visible(child) == FALSE || x < left || y < top ||
          x >= left + gdk_window_get_width(child) || y >= top + gdk_window_get_height(child)) {
        continue;
      }
      // The point is moved into the child's coordinates before descending: (10, 60) in the parent
      // is (10, 10) in a child at (0, 50). A null result lets the loop go on to the next sibling.
      found = windowAt(child, x - left, y - top);
    }
    g_list_free(children);
    if (found != nullptr) return found;
    // A window counts as a target only if its event mask asks for presses. Otherwise the caller
    // one level up gets null and may take the press itself.
    return (gdk_window_get_events(window) & GDK_BUTTON_PRESS_MASK) != 0 ? window : nullptr;
  }

  // A primary-button event at the toplevel's (x, y), sent to `target`.
  void sendButton(GdkEventType type, GdkWindow* target, double x, double y) {
    GdkWindow* top = window_.get_window()->gobj();
    int topX = 0, topY = 0, targetX = 0, targetY = 0;
    gdk_window_get_origin(top, &topX, &topY);
    gdk_window_get_origin(target, &targetX, &targetY);
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference on the event's window, so the event has to own one.
    event->any.window = GDK_WINDOW(g_object_ref(target));
    event->any.send_event = TRUE;
    const double localX = x + topX - targetX;
    const double localY = y + topY - targetY;
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.state = GDK_BUTTON1_MASK;
      event->motion.time = ++time_;
      event->motion.x = localX, event->motion.y = localY;
      event->motion.x_root = x + topX, event->motion.y_root = y + topY;
    } else {
      event->button.button = GDK_BUTTON_PRIMARY;
      // The state describes the buttons held just before the event: none for the press, the first
      // button for the motion and the release.
      event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
      event->button.time = ++time_;
      event->button.x = localX, event->button.y = localY;
      event->button.x_root = x + topX, event->button.y_root = y + topY;
    }
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    // A new event has no device, and GTK uses the device to find the grabs that apply while it
    // dispatches.
    gdk_event_set_device(event, pointer);
    gdk_event_set_source_device(event, pointer);
    // Dispatches directly, not through the event queue, so the handlers have run by the time this
    // returns.
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  // Presses on the record's row, moves by `travel` pixels down and lets go.
  void pressAndRelease(std::size_t index, double travel) {
    int x = 0;
    int y = 0;
    // The point is 40 pixels in and 10 down from the slot's corner, so the record must have a
    // widget and that part of it must be inside the window.
    slot(index)->translate_coordinates(window_, 40, 10, x, y);
    GdkWindow* target = windowAt(window_.get_window()->gobj(), x, y);
    ASSERT_NE(target, nullptr);
    sendButton(GDK_BUTTON_PRESS, target, x, y);
    // Five even steps, as a real pointer moves: a travel of 40 passes 8, 16, 24, 32 and 40. The
    // target stays the one pressed even when the pointer leaves it, as under GDK's implicit grab.
    for (int step = 1; step <= 5; ++step) {
      sendButton(GDK_MOTION_NOTIFY, target, x, y + travel * step / 5);
    }
    sendButton(GDK_BUTTON_RELEASE, target, x, y + travel);
  }

  // The record whose widget holds the window's keyboard focus.
  [[nodiscard]] std::string focusedRecord() {
    Gtk::Widget* focus = window_.get_focus();
    if (focus == nullptr) return "(nothing)";
    // Focus rests on the slot, not on the label, so the record is read from the slot's child.
    auto* label = dynamic_cast<Gtk::Label*>(static_cast<Gtk::Bin*>(focus)->get_child());
    return label != nullptr ? label->get_text().raw() : "(not a row)";
  }

  // The manual source comes before the object that installs it, and both come before the list.
  // Timers are therefore replaced before the list exists and until it is gone.
  testing::ManualTimerSource timers_;
  ScopedTimerSource scopedTimers_{timers_};
  Gtk::Window window_;
  std::unique_ptr<RecyclingList> list_;
  std::vector<std::string> names_;
  // Asked afresh for each height request, so a test can swap it between a fill and an insertion to
  // give new rows a height of their own.
  std::function<int(std::size_t)> height_ = [](std::size_t) { return 50; };
  std::vector<std::string> activated_;
  guint32 time_ = 1000;
  int created_ = 0;
  int heightCalls_ = 0;
  int widthAsked_ = 0;
};

TEST_F(RecyclingListTest, ManyRecordsNeedOnlyTheWidgetsAroundTheView) {
  list_->setSpacing(10);
  fill(20000);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  // 60 pixels a row: ten in view, and a screen's worth above and below.
  const std::size_t bound = 3 * (kWindowHeight / 60) + 4;
  // The stops mix short steps, long jumps and both ends. At 123456 the view starts 36 pixels into
  // record 2057, whose top is at 123420.
  for (const double to : {0.0, 300.0, 600000.0, 599990.0, 1e9, 123456.0, 0.0}) {
    SCOPED_TRACE(to);
    scrollTo(to);
    EXPECT_FALSE(inView().empty());
    EXPECT_LE(list_->rowWidgetCount(), bound);
    // Since created_ covers all the stops together, widgets have to be reused across the jumps,
    // not dropped and made again. The bound is 3 * 10 + 4 = 34.
    EXPECT_LE(created_, static_cast<int>(bound));
  }
  EXPECT_EQ(list_->rowWidget(19999), nullptr) << "no widget for a row far out of view";
  // Spacing lies between rows, not after the last, so one gap of 10 comes off: 1199990.
  EXPECT_EQ(list_->get_vadjustment()->get_upper(), 20000 * 60 - 10);
}

TEST_F(RecyclingListTest, RowsOfDifferentHeightsSitAtTheirOffsets) {
  height_ = [](std::size_t index) { return index % 3 == 0 ? 80 : 40; };
  list_->setSpacing(12);
  list_->setPadding({16, 20, 24, 20});
  list_->setMaxContentWidth(300);
  fill(3000);
  // Starts at the top padding. Record 0 is 80 high, so record 1 sits at 16 + 80 + 12 = 108 and
  // record 2 at 108 + 40 + 12 = 160.
  std::int64_t top = 16;
  for (std::size_t i = 0; i < 3000; ++i) {
    ASSERT_EQ(list_->rowTop(i), top) << i;
    top += height_(i) + 12;
  }
  // After the loop top includes a gap behind the last row; that is taken off and the bottom
  // padding added, 196016 - 12 + 24 = 196028.
  EXPECT_EQ(list_->get_vadjustment()->get_upper(), top - 12 + 24);
  // The paddings leave 400 - 20 - 20 = 360 pixels, so the maximum of 300 is what limits the width
  // here.
  EXPECT_EQ(widthAsked_, 300) << "rows are measured at the content width";
  for (const double to : {0.0, 50000.0, 1e9}) {
    SCOPED_TRACE(to);
    scrollTo(to);
    const Gtk::Allocation allocation = slot(inView().front())->get_allocation();
    EXPECT_EQ(allocation.get_width(), 300);
    EXPECT_EQ(allocation.get_x(), (kWindowWidth - 300) / 2) << "the narrow column is centred";
  }
  list_->setContentAlign(Gtk::ALIGN_START);
  scrollTo(0);
  EXPECT_EQ(slot(inView().front())->get_allocation().get_x(), 20) << "or at the left padding";
}

TEST_F(RecyclingListTest, AppendingKeepsTheViewAndTheFocusAndMeasuresOnlyNewRows) {
  fill(1000);
  list_->focusIndex(500);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  const double before = value();
  ASSERT_EQ(focusedRecord(), "500");

  // Reset after the fill and the focus change, so the count covers the append alone. It is read
  // before the main loop runs, which means the new rows are measured within the call.
  heightCalls_ = 0;
  for (std::size_t i = 1000; i < 1100; ++i) names_.push_back(std::to_string(i));
  list_->appendRows(100);
  EXPECT_EQ(heightCalls_, 100) << "appending must not measure the rows already there";
  // Lets any deferred layout or scrolling happen first; otherwise an unwanted jump would come
  // after the comparison.
  testing::drainMainLoop();
  EXPECT_EQ(value(), before);
  EXPECT_EQ(list_->focusedIndex(), 500u);
  EXPECT_EQ(focusedRecord(), "500");

  sendKey(GDK_KEY_End);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  EXPECT_EQ(focusedRecord(), "1099");
}

TEST_F(RecyclingListTest, KeysMoveTheFocusThroughTheRecords) {
  fill(5000);
  list_->focusIndex(0);
  const struct {
    guint key;
    std::string record;
  } steps[] = {
      {GDK_KEY_Down, "1"},       {GDK_KEY_Down, "2"},       {GDK_KEY_Up, "1"},
      {GDK_KEY_Up, "0"},         {GDK_KEY_Up, "0"},         {GDK_KEY_Page_Down, "12"},
      {GDK_KEY_Page_Down, "24"}, {GDK_KEY_Page_Up, "12"},   {GDK_KEY_End, "4999"},
      {GDK_KEY_Down, "4999"},    {GDK_KEY_Page_Up, "4987"}, {GDK_KEY_Home, "0"},
  };
  // The list in steps is one continuous walk, each key starting from the record before it. A page
  // is 12 records, so Page Up from 4999 gives 4987, and the arrows stay put at either end.
  for (const auto& step : steps) {
    SCOPED_TRACE(gdk_keyval_name(step.key) + std::string(" to ") + step.record);
    sendKey(step.key);
    ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
    EXPECT_EQ(focusedRecord(), step.record);
    const std::size_t index = std::stoul(step.record);
    EXPECT_EQ(list_->focusedIndex(), index);
    const auto view = inView();
    EXPECT_TRUE(std::find(view.begin(), view.end(), index) != view.end())
        << "the focused record is scrolled into view";
  }

  sendKey(GDK_KEY_Down);
  // Return and Space both activate the focused record, here record 1, so its name is expected
  // twice.
  sendKey(GDK_KEY_Return);
  sendKey(GDK_KEY_space);
  EXPECT_EQ(activated_, (std::vector<std::string>{"1", "1"}));
}

TEST_F(RecyclingListTest, TheFocusedRecordKeepsTheFocusWhileItsRowScrollsAway) {
  fill(20000);
  list_->focusIndex(10);
  ASSERT_EQ(focusedRecord(), "10");
  // Kept as a bare pointer to tell whether the same widget stays with the record; equal text alone
  // would not show that.
  Gtk::Widget* focusedSlot = slot(10);

  for (const double to : {300000.0, 600000.0, 0.0, 1e9}) {
    SCOPED_TRACE(to);
    scrollTo(to);
    EXPECT_EQ(slot(10), focusedSlot) << "its widget is never given to another record";
    EXPECT_EQ(focusedRecord(), "10");
    // One more than the four spare widgets allowed elsewhere, for the focused row that is kept
    // while out of view: 3 * 12 + 5 = 41.
    EXPECT_LE(list_->rowWidgetCount(), 3u * (kWindowHeight / 50) + 5);
  }
  // The keys go on from the record, wherever the view is.
  sendKey(GDK_KEY_Down);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  EXPECT_EQ(focusedRecord(), "11");
  // Record 11 starts at 550, so a small value proves the view came back from the end of the list.
  EXPECT_LT(value(), 1000) << "the view went back to the focused record";
}

TEST_F(RecyclingListTest, RowsInViewAreAccessibleListItemsThatActivate) {
  fill(1000);
  AtkObject* list = gtk_widget_get_accessible(GTK_WIDGET(list_->canvas().gobj()));
  EXPECT_EQ(atk_object_get_role(list), ATK_ROLE_LIST);

  // The second stop reuses widgets bound for the first, so roles and names are checked after
  // rebinding as well as when fresh.
  for (const double to : {0.0, 25000.0}) {
    SCOPED_TRACE(to);
    scrollTo(to);
    for (const std::size_t index : inView()) {
      AtkObject* row = gtk_widget_get_accessible(slot(index)->gobj());
      EXPECT_EQ(atk_object_get_role(row), ATK_ROLE_LIST_ITEM);
      EXPECT_STREQ(atk_object_get_name(row), ("Event " + names_[index]).c_str());
      EXPECT_EQ(atk_object_get_parent(row), list);
      ASSERT_TRUE(ATK_IS_ACTION(row));
      ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(row)), 1);
      EXPECT_STREQ(atk_action_get_name(ATK_ACTION(row), 0), "click");
    }
  }
  const std::size_t index = inView().back();
  activated_.clear();
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(gtk_widget_get_accessible(slot(index)->gobj())), 0));
  EXPECT_EQ(activated_, std::vector<std::string>{names_[index]});
}

TEST_F(RecyclingListTest, AClickActivatesARowButADragDoesNot) {
  // Inside a pull-to-refresh frame, as the feed is: at the top a drag
  // down is the frame's pull; further down it is nobody's, and still no
  // click.
  window_.remove();
  // The refresh callback returns a finished future, so a pull that triggers it has nothing to wait
  // for.
  PullToRefresh frame(*list_, [] { return Future<void>::ready(); });
  window_.add(frame);
  frame.show();
  fill(500);
  for (const double at : {0.0, 5000.0}) {
    SCOPED_TRACE(at);
    scrollTo(at);
    // The third row in view, record 2 at the top and record 102 at 5000, keeps the pressed point
    // clear of the view's edges.
    const std::size_t index = inView()[2];
    activated_.clear();
    pressAndRelease(index, 40);
    EXPECT_TRUE(activated_.empty()) << "a drag is no click";
    pressAndRelease(index, 2);
    EXPECT_EQ(activated_, std::vector<std::string>{names_[index]});
    EXPECT_EQ(list_->focusedIndex(), index) << "a clicked row takes the focus";
  }
  // The frame is local to this test and dies before TearDown runs, so it leaves the window first.
  window_.remove();
}

TEST_F(RecyclingListTest, TheRowUnderThePointerIsHovered) {
  fill(50);
  Gtk::Widget& row = *list_->rowWidget(2)->get_parent();
  const auto cross = [&](GdkEventType type) {
    GdkEvent* event = gdk_event_new(type);
    event->crossing.window = GDK_WINDOW(g_object_ref(row.get_window()->gobj()));
    // GDK uses the detail INFERIOR for crossings to or from a child window; ANCESTOR stands for a
    // pointer that really enters or leaves the row.
    event->crossing.detail = GDK_NOTIFY_ANCESTOR;
    gtk_widget_event(row.gobj(), event);
    gdk_event_free(event);
  };
  cross(GDK_ENTER_NOTIFY);
  EXPECT_TRUE(row.get_state_flags() & Gtk::STATE_FLAG_PRELIGHT);
  cross(GDK_LEAVE_NOTIFY);
  EXPECT_FALSE(row.get_state_flags() & Gtk::STATE_FLAG_PRELIGHT);
}

TEST_F(RecyclingListTest, RemovingARecordKeepsTheViewAndTheFocusInPlace) {
  list_->setSpacing(10);
  fill(200);
  // Record 50 starts at 50 * 60 = 3000, so records 50 to 59 fill the view and focusing record 55
  // needs no scrolling.
  scrollTo(static_cast<double>(list_->rowTop(50)));
  list_->focusIndex(55);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  Gtk::Widget* focusedSlot = slot(55);

  // In view, before the focused record: the records below move up.
  names_.erase(names_.begin() + 52);
  // The name is already gone from names_, so indexes and texts agree when the list rebinds. Record
  // "53" moves to index 52 and the focused "55" to index 54.
  list_->removeRow(52);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  EXPECT_EQ(value(), list_->rowTop(50));
  EXPECT_EQ(shown(52), "53");
  EXPECT_EQ(list_->focusedIndex(), 54u);
  EXPECT_EQ(focusedRecord(), "55");

  // Above the view: the same records stay in view.
  names_.erase(names_.begin() + 3);
  // The offsets of the rows below shrink by 60, so the scroll value has to shrink with them for
  // "50" to stay first in view. The focused "55" is now at index 53.
  list_->removeRow(3);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  EXPECT_EQ(shown(inView().front()), "50");
  EXPECT_EQ(focusedRecord(), "55");

  // The focused record itself: the next one takes the focus, in the same
  // widget.
  names_.erase(names_.begin() + 53);
  list_->removeRow(53);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  EXPECT_EQ(focusedRecord(), "56");
  EXPECT_EQ(window_.get_focus(), focusedSlot);
  EXPECT_EQ(list_->rowCount(), 197u);
  EXPECT_EQ(list_->get_vadjustment()->get_upper(), 197 * 60 - 10);
}

TEST_F(RecyclingListTest, InsertingAboveTheViewKeepsTheRowsInViewAndTheFocusInPlace) {
  list_->setSpacing(10);
  fill(20000);
  // The extra 7 pixels leave the first row partly cut off, so a list that merely aligned a row to
  // the top of the view would fail.
  scrollTo(static_cast<double>(list_->rowTop(50)) + 7);
  list_->focusIndex(55);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  Gtk::Widget* focusedSlot = slot(55);
  const std::size_t widgets = list_->rowWidgetCount();

  // A hundred records of their own height before the first: the rows in
  // view do not move on the screen, and only the new rows are measured.
  height_ = [](std::size_t index) { return index < 100 ? 30 : 50; };
  std::vector<std::string> newer(100);
  for (int i = 0; i < 100; ++i) newer[i] = "n" + std::to_string(i);
  names_.insert(names_.begin(), newer.begin(), newer.end());
  heightCalls_ = 0;
  list_->insertRows(0, 100);
  EXPECT_EQ(heightCalls_, 100);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  // The new rows take 30 + 10 pixels each, so the value goes from 3007 to 100 * 40 + 50 * 60 + 7 =
  // 7007.
  EXPECT_EQ(value(), static_cast<double>(list_->rowTop(150)) + 7);
  EXPECT_EQ(shown(inView().front()), "50");
  EXPECT_EQ(list_->focusedIndex(), 155u);
  EXPECT_EQ(focusedRecord(), "55");
  EXPECT_EQ(window_.get_focus(), focusedSlot) << "the same widget keeps the focus";
  EXPECT_EQ(list_->rowWidgetCount(), widgets) << "no widget more for records out of view";
  EXPECT_EQ(list_->get_vadjustment()->get_upper(), 100 * 40 + 20000 * 60 - 10);

  // Below the view: nothing in view moves.
  names_.insert(names_.begin() + 5000, "m");
  list_->insertRows(5000, 1);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  EXPECT_EQ(value(), static_cast<double>(list_->rowTop(150)) + 7);
  EXPECT_EQ(focusedRecord(), "55");
}

TEST_F(RecyclingListTest, ResettingRebindsFromTheTopAndTheFooterFollowsTheLastRow) {
  auto* footer = Gtk::make_managed<Gtk::Button>("Load more");
  // Without this alignment the button would fill the width it is given; the width check below
  // relies on it.
  footer->set_halign(Gtk::ALIGN_CENTER);
  footer->show();
  list_->setFooter(footer);
  fill(100);
  scrollTo(1e9);
  // The footer starts right under the last row: 99 * 50 + 50 = 5000 here, and 1000 once twenty
  // records are left.
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return footer->get_allocation().get_y() == list_->rowTop(99) + 50; }));
  EXPECT_LT(footer->get_allocated_width(), kWindowWidth / 2);

  for (std::size_t i = 0; i < 100; ++i) names_[i] = "new " + std::to_string(i);
  names_.resize(20);
  // The view stands near 5000 when the content shrinks to twenty rows, so the list must return to
  // the top by itself as well as rebind reused widgets.
  list_->setRowCount(20);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  EXPECT_EQ(value(), 0);
  EXPECT_EQ(shown(0), "new 0");
  EXPECT_EQ(list_->rowWidget(99), nullptr);
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return footer->get_allocation().get_y() == list_->rowTop(19) + 50; }));

  // Selection changed: the same widgets show the records afresh.
  const int created = created_;
  names_[0] = "selected 0";
  list_->rebindVisible();
  // Read without running the main loop, so the rebinding has to be done when rebindVisible
  // returns.
  EXPECT_EQ(shown(0), "selected 0");
  EXPECT_EQ(created_, created);
}

// The list between two buttons, for the Tab order around it.
class RecyclingListTabTest : public RecyclingListTest {
 protected:
  // The base class puts the list straight into the window, so it is taken out again and repacked
  // between the buttons before the records are filled in.
  void SetUp() override {
    RecyclingListTest::SetUp();
    window_.remove();
    column_.pack_start(before_, false, false);
    column_.pack_start(*list_, true, true);
    column_.pack_start(after_, false, false);
    window_.add(column_);
    column_.show_all();
    fill(100);
    // Tab moves the focus only in a window that has the keyboard.
    window_.present();
    ASSERT_TRUE(testing::iterateUntil([&] { return window_.is_active() && viewPlaced(); }));
  }

  // The list leaves the box before the base class destroys it, and the window is emptied while the
  // box still exists.
  void TearDown() override {
    window_.remove();
    column_.remove(*list_);
    RecyclingListTest::TearDown();
  }

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button before_{"before"};
  Gtk::Button after_{"after"};
};

TEST_F(RecyclingListTabTest, TabStopsOnceOnARowWithItsRingAndShiftTabComesBackToIt) {
  before_.grab_focus();
  sendKey(GDK_KEY_Tab);
  ASSERT_EQ(focusedRecord(), "0") << "Tab from before the list lands on its first record";
  EXPECT_TRUE(slot(0)->has_visible_focus()) << "the keyboard shows the focus ring";

  sendKey(GDK_KEY_Down);
  sendKey(GDK_KEY_Down);
  ASSERT_EQ(focusedRecord(), "2");
  sendKey(GDK_KEY_Tab);
  EXPECT_EQ(window_.get_focus(), &after_) << "one Tab leaves the list";

  // GDK reports Shift and Tab together as this key value, not as Tab with a modifier.
  sendKey(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(focusedRecord(), "2") << "back on the record focused last";
  sendKey(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(window_.get_focus(), &before_);

  // Without records the list is no stop at all.
  fill(0);
  // The focus is still on the first button, so a single Tab has to pass over the empty list.
  sendKey(GDK_KEY_Tab);
  EXPECT_EQ(window_.get_focus(), &after_);
}

TEST_F(RecyclingListTabTest, AReloadGivesTheFocusBackToTheSameRecord) {
  list_->focusIndex(30);
  ASSERT_EQ(focusedRecord(), "30");

  // A reload: the list is hidden and emptied, then filled with the records
  // in new places, one more at the top.
  list_->hide();
  // Index 30 will belong to another record after the reload, so the list has to hold on to the
  // record's id while it is empty. With "new" on top the record comes back at index 31.
  list_->setRowCount(0);
  list_->show();
  names_.insert(names_.begin(), "new");
  list_->setRowCount(names_.size());
  EXPECT_EQ(focusedRecord(), "30");
  EXPECT_EQ(list_->focusedIndex(), 31u);
  ASSERT_TRUE(testing::iterateUntil([&] { return viewPlaced(); }));
  const std::vector<std::size_t> shownNow = inView();
  EXPECT_NE(std::find(shownNow.begin(), shownNow.end(), 31u), shownNow.end())
      << "the record is scrolled into view";

  // A record that is gone passes the focus to the first one.
  names_.erase(names_.begin() + 31);
  // Index 31 was the focused record "30". This time the count changes without an empty state in
  // between, and "new" is the first record left.
  list_->setRowCount(names_.size());
  EXPECT_EQ(focusedRecord(), "new");

  // Focus put elsewhere during a reload stays there.
  list_->focusIndex(5);
  list_->hide();
  list_->setRowCount(0);
  // The focus moves while the list is empty, so the refill must not claim it for the record
  // remembered from before.
  after_.grab_focus();
  list_->show();
  list_->setRowCount(names_.size());
  EXPECT_EQ(window_.get_focus(), &after_);
}

}  // namespace
}  // namespace sorvane
