// The dashboard on a real window, signed in against an in-process service:
// its three loads, the widget views and placeholders, the breakpoint between
// grid and stack, the first-steps guide and the links into the web site.
#include "screens/dashboard/dashboard_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/viewport.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "config.h"
#include "core/debug.h"
#include "l10n/app_localizations.h"
#include "platform.h"
#include "screens/dashboard/onboarding_card.h"
#include "support/input_events.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/recording_url_launcher.h"
#include "support/signed_in_fixture.h"
#include "support/test_http_server.h"
#include "support/widget_tree.h"
#include "utils/service_text.h"
#include "widgets/dashboard_masonry_grid.h"
#include "widgets/dashboard_widget_shell.h"
#include "widgets/sv_emoji_image.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Reply;

// Replies are matched on the whole target, this query included, so a screen that asks for another
// organization or project gets a 404. The two identifiers are those of the user set up in SetUp.
constexpr char kQuery[] = "?org_id=A&project_id=P1";

std::string api(const std::string& path) { return std::string(testing::kApi) + path; }

// Used in the default dashboard reply. The two lists cover both states of a step: one step in each
// is marked complete or carries the project identifier, while "Create a token" has no "complete"
// key at all.
const json kOnboarding = {
    {"completedSteps", 2},
    {"totalSteps", 4},
    {"setupSteps",
     {{{"complete", true}, {"type", "project_id"}, {"title", "Copy your project ID"}},
      {{"title", "Create a token"},
       {"actionLabel", "Create token"},
       {"icon", "settings-01"},
       {"route", "studio_tokens_new"}}}},
    {"milestoneSteps",
     {{{"complete", true},
       {"title", "Send an event"},
       {"actionLabel", "See how"},
       {"route", "site_docs"}}}}};

// The name of the view and the text of its first label: "widget-metric:Revenue".
// The card of a grid item; a web-drawn card sits in a region that passes
// the wheel on to the dashboard.
DashboardWidgetShell* shellOf(Gtk::Widget& view) {
  // The view can be the shell itself or merely contain it, so the view is tried first and its
  // descendants after that. The result is null for a view with no shell, such as a placeholder
  // card, and callers have to check for it.
  if (auto* shell = dynamic_cast<DashboardWidgetShell*>(&view)) return shell;
  return testing::findWidget<DashboardWidgetShell>(view, [](Gtk::Widget&) { return true; });
}

// Turns a view into one comparable line. A view with a shell gives the shell's name and title.
// Without a shell, the view's own name is joined to its "placeholder-label" text, as in
// "placeholder-card:Metric", or stands alone if there is no such label.
std::string describe(Gtk::Widget& view) {
  DashboardWidgetShell* shell = shellOf(view);
  std::string text = shell != nullptr ? shell->get_name() : view.get_name();
  if (shell != nullptr) {
    text += ":" + shell->title().get_text();
  } else if (auto* label = testing::findNamed<Gtk::Label>(view, "placeholder-label")) {
    text += ":" + label->get_text();
  }
  return text;
}

Gtk::Widget* standIn(const char* name) {
  // Gtk::manage leaves ownership to the container the spinner is added to, so the factory can hand
  // out a bare pointer. Tests find the spinner again by its name.
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->set_name(name);
  spinner->set_size_request(20, 20);
  return spinner;
}

// Each request is answered from the reply members as they stand when it arrives. A test therefore
// changes dashboard_, metrics_, widgets_ or hide_ before the action that sends the request,
// usually before open().
class DashboardScreenTest : public testing::SignedInScreenTest<DashboardScreen> {
 protected:
  void SetUp() override {
    SignedInScreenTest::SetUp();
    // The opener is a process-wide hook that captures this fixture, so TearDown has to clear it.
    // Each opening is recorded as one string: the rows as JSON, then the two labels, separated by
    // spaces.
    detail::setWorldMapOpener([this](ViewContext&, const std::vector<Json>& rows,
                                     const std::string& online, const std::string& users,
                                     const std::shared_ptr<WebProcessGroup>&) {
      mapOpenings_.push_back(Json(rows).dump() + " " + online + " " + users);
    });
    // The pages are the web widgets' tests' business: here a named spinner
    // stands in for each.
    detail::setWebBodyFactory({
        .page =
            [](ViewContext&, detail::WebPage page, const Json&,
               const Glib::RefPtr<Gtk::Adjustment>&, const std::function<void()>&,
               const std::shared_ptr<WebProcessGroup>&) {
              return standIn(page == detail::WebPage::events7d       ? "web-body-events7d"
                             : page == detail::WebPage::topCountries ? "web-body-top-countries"
                                                                     : "web-body-world-map");
            },
        .chart = [](ViewContext&, const std::string&, const std::string&,
                    const std::shared_ptr<ChartService>&, const Glib::RefPtr<Gtk::Adjustment>&,
                    const std::shared_ptr<WebProcessGroup>&) { return standIn("web-body-chart"); },
    });
    // The organization and project have to match kQuery, and the user has to be filled in before
    // logIn(), or the loads would ask for targets that answer() does not know.
    user_ = {{"email", "ada@example.com"},
             {"organizations",
              {{{"id", "A"}, {"name", "Acme"}, {"projects", {{{"id", "P1"}, {"name", "Web"}}}}}}}};
    logIn();
  }

  // The screen is closed while the hooks are still installed. They are then reset before the
  // fixture goes away, because the map opener holds a pointer to it and later tests share the same
  // hooks.
  void TearDown() override {
    close();
    detail::setWorldMapOpener({});
    detail::setWebBodyFactory({});
    SignedInScreenTest::TearDown();
  }

  // Picks the reply by exact target and returns a copy, so changing a member later does not alter
  // an answer already given. The hide request is also matched on its method; whatever else arrives
  // gets a 404 with an empty object.
  Reply answer(const testing::RecordedRequest& request) override {
    const std::string& target = request.target;
    const Reply* reply = nullptr;
    if (target == api("/dashboard") + kQuery) reply = &dashboard_;
    if (target == api("/metrics") + kQuery) reply = &metrics_;
    if (target == api("/widgets") + kQuery) reply = &widgets_;
    if (reply != nullptr) {
      // Targets are noted in order of arrival, which lets a test use an index in held_ as the
      // index of the same request among those the server is holding.
      if (reply->hang) held_.push_back(target);
      return *reply;
    }
    if (request.method == "POST" && target == api("/guide/hide") + kQuery) return hide_;
    return {404, "{}"};
  }

  // Keeps only targets that carry a query, which tells the dashboard's loads from plain requests
  // such as those for files. A hide request has a query too and would be counted, so the tests
  // that count loads do not hide the guide.
  [[nodiscard]] std::vector<std::string> loads() const {
    std::vector<std::string> targets;
    for (const auto& request : server_.requests()) {
      if (request.target.find('?') != std::string::npos) targets.push_back(request.target);
    }
    return targets;
  }

  DashboardScreen& open(int width = 1100, int height = 900) { return openScreen(width, height); }

  // A failed ASSERT ends just this helper, not the test that called it. The wait is over as soon
  // as loading() is false, so when a second round of loads is expected, its start has to be
  // awaited first.
  void waitUntilLoaded() {
    ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
    settle();
  }

  // The order is that of the grid's children. With no grid, as while loading, after an error or
  // with no widgets, the result is empty.
  [[nodiscard]] std::vector<std::string> shownWidgets() const {
    std::vector<std::string> shown;
    DashboardMasonryGrid* grid = screen_->grid();
    if (grid == nullptr) return shown;
    for (Gtk::Widget* view : grid->children()) shown.push_back(describe(*view));
    return shown;
  }

  // Resizes the window until the dashboard offers `width` to its content:
  // the page's whole width, the classic scroll bar's included.
  void offerWidth(int width) {
    Gtk::ScrolledWindow& page = screen_->scroller();
    // The difference is what surrounds the page and stays the same while resizing. With a window
    // of 1100 and a page of 860, it is 240, so offering 768 means resizing the window to 1008.
    const int around = window_->get_allocated_width() - page.get_allocated_width();
    window_->resize(width + around, window_->get_allocated_height());
    // A resize takes effect in a later turn of the main loop, so the new width has to be awaited
    // before anything is measured.
    ASSERT_TRUE(testing::iterateUntil([&] { return page.get_allocated_width() == width; }));
    settle();
  }

  // What the page's scroll bar takes from the content.
  [[nodiscard]] int scrollBarWidth() const {
    return screen_->scroller().get_allocated_width() -
           screen_->scroller().get_child()->get_allocated_width();
  }

  // Declared before installed_, which refers to it: members are destroyed in reverse order, so the
  // source is uninstalled while it still exists.
  testing::ManualTimerSource clock_;
  ScopedTimerSource installed_{clock_};
  // Declared before sink_, whose callback appends to it, so the callback is gone before the vector
  // is destroyed.
  std::vector<std::string> printed_;
  ScopedDebugSink sink_{[this](const std::string& line) { printed_.push_back(line); }};
  // Points emoji images at the test server. server_ belongs to the base class and is therefore
  // already constructed when this initializer reads its address.
  detail::ScopedEmojiObjectsBase emojis_{server_.baseUrl()};
  Reply dashboard_{200, json{{"online_users", "12"},
                             {"guide_hidden", false},
                             {"onboarding", kOnboarding},
                             {"world_map", {{{"country_code", "FR"}, {"users", 3}}}}}
                            .dump()};
  // Holds only "m1", so a widget that refers to another metric has nothing to show. The update
  // time lies far enough back for the age to be given in days whenever the test runs.
  Reply metrics_{200, R"({"metrics": [{"id": "m1", "title": "Revenue", "value": 1200,
                          "value_type": "currency", "currency": "EUR", "emoji_image": "moneybag",
                          "updated_at": "2001-01-01T00:00:00Z"}]})"};
  // Listed out of order on purpose of the sort: positions 5, 1, 1, 2, 3, 0, 4 come out as w6, w2,
  // w3, w4, w5, w7, w1. Tests address grid items by that order, so item 5 is the world map and
  // item 6 the chart.
  Reply widgets_{200, R"({"widgets": [
      {"id": "w1", "type": "chart", "position": 5, "width": 2, "chart_id": "c1",
       "chart_name": "Sign ups"},
      {"id": "w2", "type": "metric", "position": 1, "width": 1, "metric_id": "m1"},
      {"id": "w3", "type": "metric", "position": 1, "width": 1, "metric_id": "gone"},
      {"id": "w4", "type": "chart", "position": 2, "width": 1, "chart_name": "No id"},
      {"id": "w5", "type": "funnel", "position": 3, "width": 1},
      {"id": "w6", "type": "online_users", "position": 0, "width": 1},
      {"id": "w7", "type": "world_map", "position": 4, "width": 3}]})"};
  Reply hide_{200, "{}"};
  std::vector<std::string> mapOpenings_;
  // The loads held so far, in the order they came.
  std::vector<std::string> held_;
};

TEST_F(DashboardScreenTest, LoadsTogetherThenBuildsEveryWidgetInPositionOrder) {
  // With every reply held back, three held requests can only come about if none of the loads waits
  // for the answer to another.
  dashboard_.hang = metrics_.hang = widgets_.hang = true;
  open();
  // All three are asked for before any answer has come.
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 3; }));
  EXPECT_EQ(screen_->body().state(), PageState::loading);
  // The three loads may arrive in any order, so a sorted copy is compared. held_ itself keeps the
  // order of arrival, which the releases below depend on.
  std::vector<std::string> held = held_;
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<std::string>{api("/dashboard") + kQuery, api("/metrics") + kQuery,
                                            api("/widgets") + kQuery}));

  // The content waits for the last of them, whichever it is.
  const auto release = [&](std::size_t index) {
    // Copied before the erase, which would otherwise destroy the string it refers to. Erasing here
    // mirrors the server dropping the released request, so that the indexes of both lists keep
    // matching.
    const std::string target = held_[index];
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
    Reply reply = target.find("/dashboard") != std::string::npos ? dashboard_
                  : target.find("/metrics") != std::string::npos ? metrics_
                                                                 : widgets_;
    // The copied reply still has hang set from the start of the test, and it is cleared so that
    // this one is sent as a finished answer.
    reply.hang = false;
    server_.releaseHeldAt(index, reply);
  };
  // Answers the third request, then the first. The second has moved to index 0 by then and is the
  // one released last, so the answers come in a different order from the requests.
  release(2);
  release(0);
  // Gives the two answers time to be handled, so that the check below shows the screen really
  // waiting for the third and not just lagging behind.
  testing::drainMainLoop();
  EXPECT_TRUE(screen_->loading());
  release(0);
  waitUntilLoaded();
  EXPECT_EQ(screen_->body().state(), PageState::content);

  // Equal positions keep the service's order; placeholders stand in for a
  // metric that is gone, a chart without an identifier and an unknown type.
  EXPECT_EQ(shownWidgets(), (std::vector<std::string>{
                                "widget-online_users:Online users",
                                "widget-metric:Revenue",
                                "placeholder-card:Metric",
                                "placeholder-card:No id",
                                "placeholder-card:funnel",
                                "widget-world_map:Users by country",
                                "widget-chart:Sign ups",
                            }));
  DashboardMasonryGrid& grid = *screen_->grid();
  EXPECT_FALSE(grid.stacked());
  auto* count = testing::findNamed<Gtk::Label>(*grid.item(0), "online-count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->get_text(), "12");
  auto* value = testing::findNamed<Gtk::Label>(*grid.item(1), "metric-body-value");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->get_text(), "1200 EUR");
  auto* age = testing::findNamed<Gtk::Label>(*grid.item(1), "metric-body-age");
  ASSERT_NE(age, nullptr);
  EXPECT_TRUE(std::string(age->get_text()).ends_with("d ago")) << age->get_text();
  EXPECT_NE(testing::findNamed(*grid.item(6), "web-body-chart"), nullptr);
  EXPECT_NE(testing::findNamed(*grid.item(5), "web-body-world-map"), nullptr);

  // The dense grid at the content's width: the online users and both
  // metrics share row 0, the full-width map starts below the two-row cards.
  const auto& rects = grid.placed().rects;
  ASSERT_EQ(rects.size(), 7u);
  // Six columns with five gaps of 20 between them. At a width of 1000 a column is 150 wide, and
  // the Revenue card, two columns in, starts at 340. One pixel of tolerance allows for the
  // rounding in the division.
  const int column = (grid.get_allocated_width() - 100) / 6;
  EXPECT_EQ(rects[1].get_y(), 0);
  EXPECT_NEAR(rects[1].get_x(), 2 * (column + 20), 1);
  EXPECT_EQ(rects[2].get_y(), 0);
  // Rows are 145 high with gaps of 20, so a row starts every 165 pixels. Two rows make 310 and
  // three make 475. The funnel card fills rows 1 and 2, which puts the map at row 3, y 495.
  EXPECT_EQ(rects[4].get_y(), 165);
  EXPECT_EQ(rects[4].get_height(), 310);
  EXPECT_EQ(rects[5].get_y(), 3 * 165);
  EXPECT_EQ(rects[5].get_height(), 475);
  EXPECT_EQ(rects[5].get_width(), grid.get_allocated_width());
}

TEST_F(DashboardScreenTest, TenThousandWidgetsShowTheFirst200AndSayHowManyAreLeftOut) {
  json many = json::array();
  // Each position equals the index, so the sorted order is the order of creation and the last
  // widget shown can be named exactly. Metrics and two-wide charts alternate.
  for (int i = 0; i < 10000; ++i) {
    many.push_back(i % 2 == 0 ? json{{"id", "w" + std::to_string(i)},
                                     {"type", "metric"},
                                     {"position", i},
                                     {"width", 1},
                                     {"metric_id", "m1"}}
                              : json{{"id", "w" + std::to_string(i)},
                                     {"type", "chart"},
                                     {"position", i},
                                     {"width", 2},
                                     {"chart_id", "c" + std::to_string(i)}});
  }
  widgets_ = {200, json{{"widgets", many}}.dump()};
  open();
  // waitUntilLoaded() is not used here, because it also settles the main loop, and the grid could
  // build more items before the size of its first batch is checked.
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
  ASSERT_EQ(screen_->body().state(), PageState::content);
  ASSERT_NE(screen_->grid(), nullptr);
  EXPECT_EQ(screen_->grid()->children().size(), DashboardMasonryGrid::kItemsPerTurn)
      << "the rest are built in later turns of the main loop";
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->grid()->complete(); }));
  settle();
  EXPECT_EQ(screen_->widgets().size(), 10000u);
  ASSERT_EQ(screen_->grid()->children().size(), DashboardScreen::kMaxWidgets);
  EXPECT_EQ(screen_->grid()->widgets().back().id(), "w199");
  // A ceiling for the whole screen, 6000 widgets, or 30 for each card shown. It would be exceeded
  // if views were built for the widgets left out.
  EXPECT_LE(testing::countWidgets(*screen_), 200u * 30u);
  auto* note = testing::findNamed<Gtk::Label>(*screen_, "left-out-note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->get_text(), "9800 more not shown");

  // The page scrolls down to the note below the last widget.
  auto adjustment = screen_->scroller().get_vadjustment();
  // The adjustment limits the value to its upper bound less one page, so this lands exactly at the
  // bottom.
  adjustment->set_value(adjustment->get_upper());
  settle();
  int x = 0;
  int y = 0;
  // Gives the top of the note relative to the visible area, so the two checks below require both
  // of its edges to be on screen.
  ASSERT_TRUE(note->translate_coordinates(screen_->scroller(), 0, 0, x, y));
  EXPECT_GE(y, 0);
  EXPECT_LE(y + note->get_allocated_height(), screen_->scroller().get_allocated_height());
}

TEST_F(DashboardScreenTest, AnyFailedLoadShowsTheErrorAndRetryLoadsAgain) {
  // Only one of the three loads fails; the other two keep their successful replies, and the screen
  // still shows no widgets from them.
  widgets_ = {500, R"({"error":"down"})"};
  open();
  waitUntilLoaded();
  EXPECT_TRUE(screen_->hasError());
  EXPECT_EQ(screen_->body().state(), PageState::error);
  EXPECT_EQ(screen_->grid(), nullptr);

  widgets_ = {200, R"({"widgets": []})"};
  click(screen_->retryButton());
  // Loading is first seen to start. Otherwise the next wait could be satisfied by the finished
  // first round and check the old state.
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->loading(); }));
  waitUntilLoaded();
  EXPECT_FALSE(screen_->hasError());
  EXPECT_EQ(screen_->body().state(), PageState::content);
  EXPECT_NE(screen_->emptyView(), nullptr);
  // Two rounds of three: retrying also repeats the two loads that had succeeded.
  EXPECT_EQ(loads().size(), 6u);
}

TEST_F(DashboardScreenTest, APageOf768OrLessStacksTheWidgetsAndWideningRestoresTheGrid) {
  open();
  waitUntilLoaded();
  DashboardMasonryGrid* grid = screen_->grid();
  ASSERT_NE(grid, nullptr);
  Gtk::Widget* map = grid->item(5);

  // The breakpoint falls at the page's width, whatever its scroll bar takes.
  const struct {
    int width;
    bool stacked;
  } cases[] = {{767, true}, {768, true}, {769, false}, {770, false}, {700, true}, {1000, false}};
  // The widths cross the breakpoint in both directions and by a single pixel, 768 against 769, so
  // a layout that switches only once or is off by one shows up.
  for (const auto& c : cases) {
    offerWidth(c.width);
    EXPECT_EQ(grid->stacked(), c.stacked) << c.width;
  }
  // If the scroll bar took no room, page and content would be equally wide, and the cases above
  // could not tell which of the two widths decides.
  ASSERT_GT(scrollBarWidth(), 0) << "the page should have a classic scroll bar";

  offerWidth(768);
  ASSERT_TRUE(grid->stacked());
  const auto& rects = grid->placed().rects;
  const int full = grid->get_allocated_width();
  // 48 pixels go to the space beside the content. With a scroll bar of 15, for example, the stack
  // is 705 wide.
  EXPECT_EQ(full, 768 - 48 - scrollBarWidth());
  // In widget order. Stacked cards are taller than in the grid: the funnel card has 361 instead of
  // 310 and the map 526 instead of 475.
  const int heights[] = {196, 196, 196, 361, 361, 526, 361};
  int top = 0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    EXPECT_EQ(rects[i], Gdk::Rectangle(0, top, full, heights[i])) << i;
    top += heights[i] + 16;
  }
  // The loop adds a gap of 16 after the last card too, which is not part of the grid. The tops run
  // 0, 212, 424, 636, 1013, 1390, 1932, and the total height is 2293.
  EXPECT_EQ(grid->get_allocated_height(), top - 16);
  EXPECT_EQ(map->get_allocated_height(), 526);

  offerWidth(769);
  EXPECT_FALSE(grid->stacked());
  EXPECT_EQ(map->get_allocated_height(), 475);
  // The same views throughout: nothing is built anew by resizing.
  EXPECT_EQ(screen_->grid(), grid);
  EXPECT_EQ(grid->item(5), map);
}

TEST_F(DashboardScreenTest, HidingTheGuideRemovesItAtOnceAndTheWidgetsMoveUp) {
  open();
  waitUntilLoaded();
  ASSERT_NE(screen_->guide(), nullptr);
  DashboardMasonryGrid* grid = screen_->grid();
  int gridTop = 0;
  int x = 0;
  // Measured against the window, so that the later comparison shows the widgets moving up on
  // screen. Only the vertical positions matter; x is just there to be filled.
  grid->translate_coordinates(*window_, 0, 0, x, gridTop);

  click(screen_->guide()->hideButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->guide() == nullptr; }));
  EXPECT_EQ(server_.lastRequest().method, "POST");
  EXPECT_EQ(server_.lastRequest().target, api("/guide/hide") + kQuery);
  EXPECT_TRUE(screen_->stats()->guideHidden());
  settle();
  int movedTop = 0;
  grid->translate_coordinates(*window_, 0, 0, x, movedTop);
  EXPECT_LT(movedTop, gridTop);
  EXPECT_EQ(screen_->grid(), grid) << "the widgets keep their views";
}

TEST_F(DashboardScreenTest, AFailedHideLeavesTheGuide) {
  hide_ = {500, R"({"error":"nope"})"};
  open();
  waitUntilLoaded();
  click(screen_->guide()->hideButton());
  // A failed hide changes nothing on screen that could be awaited, so the line caught by the debug
  // sink marks the moment the failure has been handled. Checking for the guide earlier would prove
  // nothing.
  ASSERT_TRUE(testing::iterateUntil([&] {
    return std::any_of(printed_.begin(), printed_.end(), [](const std::string& line) {
      return line.find("API error 500") != std::string::npos;
    });
  }));
  EXPECT_NE(screen_->guide(), nullptr);
  EXPECT_FALSE(screen_->stats()->guideHidden());
}

// The guide depends on guide_hidden alone and appears even without onboarding data. A reply with
// no "widgets" key counts as an empty list, and a widget with neither identifier nor position
// still gets a grid. The empty view and the grid exclude each other.
TEST_F(DashboardScreenTest, TheGuideAndTheEmptyViewFollowTheLoadedState) {
  const struct {
    bool guideHidden;
    const char* widgets;
    bool guide;
    bool empty;
  } cases[] = {
      {false, R"({"widgets": []})", true, true},
      {true, R"({"widgets": []})", false, true},
      {true, R"({"widgets": [{"type": "online_users"}]})", false, false},
      {false, R"({})", true, true},
  };
  for (const auto& c : cases) {
    dashboard_ = {200, json{{"guide_hidden", c.guideHidden}}.dump()};
    widgets_ = {200, c.widgets};
    open();
    waitUntilLoaded();
    EXPECT_EQ(screen_->guide() != nullptr, c.guide) << c.widgets;
    EXPECT_EQ(screen_->emptyView() != nullptr, c.empty) << c.widgets;
    EXPECT_EQ(screen_->grid() != nullptr, !c.empty) << c.widgets;
    close();
  }
}

TEST_F(DashboardScreenTest, CustomizeButtonsOpenTheSitesDashboardSettings) {
  // An empty list is needed for both buttons to exist at once: the screen's own and the one inside
  // the empty view.
  widgets_ = {200, R"({"widgets": []})"};
  open();
  waitUntilLoaded();
  ASSERT_NE(screen_->customizeButton(), nullptr);
  click(*screen_->customizeButton());
  auto* empty = testing::findNamed<Gtk::Button>(*screen_->emptyView(), "dashboard-empty-customize");
  ASSERT_NE(empty, nullptr);
  click(*empty);
  const std::string page = prodSiteDashboardCustomizeUrl("P1");
  EXPECT_EQ(launcher_->launched, (std::vector<std::string>{page, page}));
}

TEST_F(DashboardScreenTest, TheMapCardAndItsExpandButtonOpenTheFullScreenMap) {
  dashboard_ = {
      200,
      json{{"guide_hidden", true}, {"world_map", {{{"country_code", "FR"}, {"users", 3}}}}}.dump()};
  widgets_ = {200, R"({"widgets": [{"type": "online_users", "width": 1},
                                   {"type": "world_map", "width": 3}]})"};
  open();
  waitUntilLoaded();
  Gtk::Widget* map = screen_->grid()->item(1);
  DashboardWidgetShell* shell = shellOf(*map);
  ASSERT_NE(shell, nullptr);
  EXPECT_TRUE(shell->tappable());
  auto* expand = testing::findNamed<Gtk::Button>(*map, "world-map-expand");
  ASSERT_NE(expand, nullptr);
  EXPECT_EQ(expand->get_tooltip_text(), "View fullscreen");

  click(*expand);
  click(shell->title());
  const std::string opening = R"([{"country_code":"FR","users":3}] online users)";
  // Exactly two openings for two clicks: pressing the expand button must not count as a tap on the
  // card around it as well.
  EXPECT_EQ(mapOpenings_, (std::vector<std::string>{opening, opening}));
  // The other cards are not clickable.
  EXPECT_FALSE(dynamic_cast<DashboardWidgetShell*>(screen_->grid()->item(0))->tappable());
}

TEST_F(DashboardScreenTest, F5ReloadsAndBuildsEveryWidgetAnew) {
  open();
  waitUntilLoaded();
  Gtk::Widget* chart = screen_->grid()->item(6);
  // Marks the object itself. Comparing pointers would not be enough, since a new widget can be
  // given the address of a destroyed one, whereas the mark disappears with its owner.
  chart->set_data("marked", this);
  // Only this load is held in the second round, which keeps the screen in its loading state long
  // enough to be examined.
  widgets_.hang = true;
  settle();
  testing::sendKey(*screen_, GDK_KEY_F5);
  // The installed clock moves only when a test advances it, so the time of the snap is passed by
  // hand before the reload is awaited.
  clock_.advance(PullToRefresh::kSnapDuration);
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  EXPECT_EQ(screen_->body().state(), PageState::loading);
  EXPECT_EQ(screen_->grid(), nullptr);
  // Cleared before the reply is handed over, so that what is released is a finished answer.
  widgets_.hang = false;
  server_.releaseHeld(widgets_);
  waitUntilLoaded();
  ASSERT_NE(screen_->grid(), nullptr);
  EXPECT_EQ(screen_->grid()->item(6)->get_data("marked"), nullptr);
  EXPECT_EQ(loads().size(), 6u);
}

// The guide on its own.
class OnboardingCardTest : public testing::ViewInWindow<OnboardingCard> {
 protected:
  void SetUp() override {
    Platform p;
    p.assetsPath = SORVANE_TEST_ASSETS_DIR;
    p.urlLauncher = launcher_;
    setPlatform(p);
  }

  // Closes the view shown before, so a test can go through many cases; a card returned earlier
  // must not be used after the next call. A missing onboarding value is distinct from an empty
  // object, and both can be passed.
  OnboardingCard& show(std::optional<Json> onboarding, const std::string& projectId = "P-42") {
    close();
    OnboardingCard& card = showInWindow(
        std::make_unique<OnboardingCard>(
            *localizations_, OnboardingCard::Options{.projectId = projectId,
                                                     .onboarding = std::move(onboarding),
                                                     .onHide = [this] { ++hides_; }}),
        900, 600);
    settle();
    return card;
  }

  // Returns the file name after the last slash, or an empty string for a blank icon. A path
  // without a slash comes back whole, because npos plus one wraps to zero.
  static std::string iconName(const detail::StepCard& card) {
    const std::string& path = card.icon()->path();
    return path.empty() ? "" : path.substr(path.rfind('/') + 1);
  }

  testing::ManualTimerSource clock_;
  ScopedTimerSource installed_{clock_};
  std::shared_ptr<testing::RecordingUrlLauncher> launcher_ =
      std::make_shared<testing::RecordingUrlLauncher>();
  std::unique_ptr<AppLocalizations> localizations_ = lookupAppLocalizations(Locale{"en", "", ""});
  int hides_ = 0;
};

// The total falls back to 4 when missing or of another type, and to 0 when negative. The completed
// count is then held between 0 and the total, so 5 of 4 reads as 4 of 4. A total of 0 gives a
// fraction of 0 instead of a division by zero.
TEST_F(OnboardingCardTest, ProgressFromTheCounts) {
  const struct {
    std::optional<Json> onboarding;
    double fraction;
    const char* text;
  } cases[] = {
      {Json{{"completedSteps", 2}, {"totalSteps", 4}}, 0.5, "2 of 4 first steps completed"},
      {Json{{"completedSteps", 0}, {"totalSteps", 0}}, 0.0, "0 of 0 first steps completed"},
      // Counts are read within their range: no more done than there are.
      {Json{{"completedSteps", 5}, {"totalSteps", 4}}, 1.0, "4 of 4 first steps completed"},
      {Json{{"completedSteps", 2147483647}, {"totalSteps", 0}}, 0.0,
       "0 of 0 first steps completed"},
      {Json{{"completedSteps", -3}, {"totalSteps", 4}}, 0.0, "0 of 4 first steps completed"},
      {Json{{"completedSteps", 2}, {"totalSteps", -1}}, 0.0, "0 of 0 first steps completed"},
      {std::nullopt, 0.0, "0 of 4 first steps completed"},
      // Values of another type count as missing.
      {Json{{"completedSteps", 1.5}, {"totalSteps", "3"}}, 0.0, "0 of 4 first steps completed"},
  };
  for (const auto& c : cases) {
    OnboardingCard& card = show(c.onboarding);
    EXPECT_DOUBLE_EQ(card.progressBar().get_fraction(), c.fraction) << c.text;
    EXPECT_EQ(card.progressText().get_text(), c.text);
    EXPECT_TRUE(card.stepCards().empty());
  }
}

TEST_F(OnboardingCardTest, StepCardsShowTheirIconsAndLinks) {
  OnboardingCard& card = show(
      Json{{"setupSteps",
            {{{"complete", true}, {"type", "project_id"}, {"title", "Copy"}},
             {{"title", "No type"},
              {"actionLabel", "Read"},
              {"route", "site_docs"},
              {"routeFragment", "install"},
              {"icon", "list"}}}},
           {"milestoneSteps",
            {{{"complete", true}, {"title", "Done"}, {"actionLabel", "Again"}, {"icon", "list"}},
             {{"title", "Odd icon"}, {"icon", "../../secret"}},
             "not a step"}}});
  const auto& cards = card.stepCards();
  // Five entries make four cards, since the plain string among the milestones is skipped. Cards 0
  // and 1 are the setup steps, 2 and 3 the milestones.
  ASSERT_EQ(cards.size(), 4u);
  // Done steps look done; a completed identifier step as well, which still
  // offers the copy row and its hash icon.
  const auto looksDone = [&](std::size_t i) {
    return cards[i]->get_style_context()->has_class("sv-step-complete");
  };
  EXPECT_EQ((std::vector<bool>{looksDone(0), looksDone(1), looksDone(2), looksDone(3)}),
            (std::vector<bool>{true, false, true, false}));
  EXPECT_TRUE(cards[0]->isProjectIdStep());
  EXPECT_NE(cards[0]->copyButton(), nullptr);
  EXPECT_EQ(iconName(*cards[0]), "hash-01.svg");
  EXPECT_EQ(cards[0]->link(), nullptr);
  // A step without a type is an action step.
  EXPECT_FALSE(cards[1]->isProjectIdStep());
  EXPECT_EQ(iconName(*cards[1]), "list.svg");
  ASSERT_NE(cards[1]->link(), nullptr);
  EXPECT_EQ(cards[2]->link(), nullptr) << "a completed step has no link";
  // Completion replaces the step's own icon: this one asked for "list".
  EXPECT_EQ(iconName(*cards[2]), "check-circle.svg");
  EXPECT_EQ(iconName(*cards[3]), "") << "an icon the client does not ship stays blank";
  // Cards of a row share its width and its tallest card's height.
  EXPECT_EQ(cards[2]->get_allocated_height(), cards[3]->get_allocated_height());
  EXPECT_EQ(cards[0]->get_allocated_width(), cards[1]->get_allocated_width());

  // The step's fragment is appended to the address its route stands for, here "install" after the
  // docs page.
  click(*cards[1]->link());
  EXPECT_EQ(launcher_->launched,
            (std::vector<std::string>{std::string(siteBaseUrl) + "/en/docs#install"}));
  click(card.hideButton());
  EXPECT_EQ(hides_, 1);
}

TEST_F(OnboardingCardTest, AnUnbrokenWordNeverWidensTheGuide) {
  // With no space anywhere, the text offers no natural place to wrap. It is used for the titles,
  // descriptions and link labels and also as the project identifier, so the copy row is covered as
  // well.
  const std::string word(100000, 'W');
  const Json step = {{"title", word}, {"description", word}, {"actionLabel", word}};
  show(
      Json{{"setupSteps", {{{"type", "project_id"}, {"title", word}, {"description", word}}, step}},
           {"milestoneSteps", {step}}},
      word);
  EXPECT_EQ(window_->get_width(), 900);
  // Comparing with an empty list, not just a count, makes a failure name the widgets that stick
  // out.
  EXPECT_EQ(testing::widgetsPastWidth(*window_, 900), std::vector<std::string>{});
  // Every wrapping text can wrap without a long search for a break.
  EXPECT_LE(testing::longestUnbrokenRun(*window_), kMaxUnbrokenRun);
}

// Below the progress text 20 pixels, whatever follows; 20 between the two
// rows of steps; nothing after the last.
TEST_F(OnboardingCardTest, GapsAroundTheStepRows) {
  const Json step = {{"title", "Step"}};
  const struct {
    const char* name;
    Json onboarding;
    // The number of step lists that have entries, not the number of cards: "both" has three cards
    // in two rows.
    std::size_t rows;
  } cases[] = {
      {"no steps", Json::object(), 0},
      {"setup steps", Json{{"setupSteps", {step}}}, 1},
      {"milestones", Json{{"milestoneSteps", {step}}}, 1},
      {"both", Json{{"setupSteps", {step}}, {"milestoneSteps", {step, step}}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OnboardingCard& card = show(c.onboarding);
    Gtk::Label& progress = card.progressText();
    Gtk::Widget& column = *progress.get_parent();
    // What the column lays out from the progress text on, top to bottom.
    std::vector<Gtk::Widget*> below{&progress};
    for (detail::StepCard* step : card.stepCards()) {
      Gtk::Widget* row = step->get_parent();
      // Cards of one row share a parent and follow each other in the list, so comparing with the
      // last row added is enough to take each row once.
      if (below.back() != row) below.push_back(row);
    }
    ASSERT_EQ(below.size(), c.rows + 1);
    const auto top = [&](Gtk::Widget& widget) {
      int x = 0;
      int y = 0;
      widget.translate_coordinates(column, 0, 0, x, y);
      return y;
    };
    std::vector<int> gaps;
    for (std::size_t i = 1; i < below.size(); ++i) {
      // The distance between two tops less the height of the upper widget. With tops at 100 and
      // 138 and a height of 18, the gap is 20.
      gaps.push_back(top(*below[i]) - top(*below[i - 1]) - below[i - 1]->get_allocated_height());
    }
    // The column is as tall as the card gives it; its own height (less the
    // card's inner space around it) ends below what it lays out.
    int minimum = 0;
    int natural = 0;
    // The allocated height would include whatever extra room the card hands out, so the column is
    // asked what it needs at its present width. GTK counts the margins in that answer, which is
    // why they are subtracted next.
    column.get_preferred_height_for_width(column.get_allocated_width(), minimum, natural);
    natural -= column.get_margin_top() + column.get_margin_bottom();
    gaps.push_back(natural - top(*below.back()) - below.back()->get_allocated_height());
    // One gap of 20 above each row, then the space after the last widget: 20 if that is the
    // progress text, 0 if it is a row. "both" expects 20, 20, 0 and "no steps" a single 20.
    std::vector<int> expected(c.rows, 20);
    expected.push_back(c.rows == 0 ? 20 : 0);
    EXPECT_EQ(gaps, expected);
  }
}

TEST_F(OnboardingCardTest, CopyingMarksTheIdentifierForTwoSecondsFromTheFirstCopy) {
  OnboardingCard& card = show(Json{{"setupSteps", {{{"type", "project_id"}, {"title", "Copy"}}}}});
  detail::StepCard& step = *card.stepCards().front();
  click(*step.copyButton());
  EXPECT_TRUE(card.copied());
  EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(), "P-42");
  EXPECT_EQ(iconName(step), "check-circle.svg");
  EXPECT_TRUE(step.copyButton()->icon().path().ends_with("/check.svg"));

  // The copies fall at 0 and 1000 ms. The mark still shows at 1999 and is gone at 2000, although
  // the second copy is only one second old by then: a later copy does not extend the first one's
  // time.
  clock_.advance(1000ms);
  // A click on the icon copies as well, and waits on its own.
  click(*step.iconButton());
  EXPECT_TRUE(card.copied());
  clock_.advance(999ms);
  EXPECT_TRUE(card.copied());
  clock_.advance(1ms);
  EXPECT_FALSE(card.copied()) << "the first copy's two seconds are over";
  EXPECT_EQ(iconName(step), "hash-01.svg");
  EXPECT_TRUE(step.copyButton()->icon().path().ends_with("/copy-01.svg"));
  // At 3000 ms the second copy's own wait runs out. It finds the mark already removed and must
  // leave it so, with no timer still pending afterwards.
  clock_.advance(1000ms);
  EXPECT_FALSE(card.copied());
  EXPECT_EQ(clock_.pending(), 0u);
}

}  // namespace
}  // namespace sorvane
