// The metrics screen in a window of its own, against an in-process service:
// its states, the tiles and the one, two or three columns by width.
#include "screens/metrics_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/window.h>

#include "config.h"
#include "core/debug.h"
#include "support/input_events.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/signed_in_fixture.h"
#include "support/test_http_server.h"
#include "support/widget_tree.h"
#include "widgets/sv_emoji_image.h"

namespace sorvane {
namespace {

using nlohmann::json;
using testing::Reply;

// Runs the screen against a local server whose answer each test chooses through metrics_. The
// fixture logs in a user with one organization and one project, so the screen's request carries
// their ids; that exact target gets metrics_, anything else a 404. Tests open the screen, run the
// main loop until loading ends, then read tiles, error or empty state. Replacing metrics_ before
// Retry or F5 decides what the next load receives, and metricRequests() shows how many loads there
// were.
constexpr char kMetricsTarget[] = "/api/v1/app/metrics?org_id=A&project_id=P1";

// Values run 0, 10, up to 60, then the first metric becomes 12.5 percent with an emoji and a date
// long past, so its age reads in days whenever the test runs. The second gets an unreadable date
// and the rest none. Seven divides by neither two nor three, so the columns end unevenly.
json sevenMetrics() {
  json metrics = json::array();
  for (int i = 0; i < 7; ++i) {
    metrics.push_back({{"id", "m" + std::to_string(i)},
                       {"title", "Metric " + std::to_string(i)},
                       {"value", i * 10}});
  }
  metrics[0]["value_type"] = "percent";
  metrics[0]["value"] = 12.5;
  metrics[0]["updated_at"] = "2001-01-01T00:00:00Z";
  metrics[0]["emoji_image"] = "rocket";
  metrics[1]["updated_at"] = "not a date";
  return {{"metrics", metrics}};
}

class MetricsScreenTest : public testing::SignedInScreenTest<MetricsScreen> {
 protected:
  void SetUp() override {
    SignedInScreenTest::SetUp();
    // The ids must match the query in kMetricsTarget, or answer() would reply 404 to the screen's
    // own request.
    user_ = {{"email", "ada@example.com"},
             {"organizations",
              {{{"id", "A"}, {"name", "Acme"}, {"projects", {{{"id", "P1"}, {"name", "Web"}}}}}}}};
    logIn();
  }

  Reply answer(const testing::RecordedRequest& request) override {
    if (request.target == kMetricsTarget) return metrics_;
    return {404, "{}"};
  }

  MetricsScreen& open(int width = 1000) {
    openScreen(width, 700);
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
    settle();
    return *screen_;
  }

  [[nodiscard]] int metricRequests() const {
    int count = 0;
    for (const auto& request : server_.requests()) count += request.target == kMetricsTarget;
    return count;
  }

  // Resizes the window until the page offers the tiles' column `width`: its
  // whole width (the classic scroll bar's included) less the margins.
  void columnWidth(int width) {
    Gtk::ScrolledWindow& page = screen_->scroller();
    // Whatever the window has besides the tiles' room is kept constant. If window and page are
    // both 1000 wide, the page offers 952 and the difference is 48, so asking for 701 resizes the
    // window to 749.
    const int around = window_->get_allocated_width() - (page.get_allocated_width() - 48);
    window_->resize(width + around, window_->get_allocated_height());
    // A resize takes effect in later turns of the main loop, so the new width has to be waited
    // for.
    ASSERT_TRUE(testing::iterateUntil([&] { return page.get_allocated_width() - 48 == width; }));
    settle();
  }

  // The order of these members matters: they are destroyed in reverse, so sink_ goes before the
  // printed_ it writes to and installed_ before the clock_ it refers to.
  testing::ManualTimerSource clock_;
  std::vector<std::string> printed_;
  ScopedDebugSink sink_{[this](const std::string& line) { printed_.push_back(line); }};
  ScopedTimerSource installed_{clock_};
  detail::ScopedEmojiObjectsBase emojis_{server_.baseUrl()};
  Reply metrics_{200, sevenMetrics().dump()};
};

TEST_F(MetricsScreenTest, TilesAreDealtIntoColumnsByWidth) {
  open();
  const auto& tiles = screen_->tiles();
  ASSERT_EQ(tiles.size(), 7u);
  EXPECT_EQ(tiles[0]->title().get_text(), "Metric 0");
  EXPECT_EQ(tiles[0]->value().get_text(), "12.5 %");
  ASSERT_NE(tiles[0]->age(), nullptr);
  EXPECT_TRUE(std::string(tiles[0]->age()->get_text()).ends_with("d ago"));
  EXPECT_EQ(tiles[1]->age(), nullptr) << "no age line without a readable time";
  EXPECT_EQ(tiles[6]->value().get_text(), "60");

  // Three columns start above 700 and two above 450, so both sides of each limit are tried. Tile i
  // goes to column i modulo the number of columns: with three, tile 3 is back in column 0. The
  // last case widens from one column straight to three, so tiles must be dealt anew in that
  // direction too.
  const struct {
    int width;
    std::vector<int> columns;
  } cases[] = {
      {701, {0, 1, 2, 0, 1, 2, 0}}, {700, {0, 1, 0, 1, 0, 1, 0}}, {451, {0, 1, 0, 1, 0, 1, 0}},
      {450, {0, 0, 0, 0, 0, 0, 0}}, {800, {0, 1, 2, 0, 1, 2, 0}},
  };
  for (const auto& c : cases) {
    columnWidth(c.width);
    EXPECT_EQ(screen_->tileColumns(), c.columns) << c.width;
  }
  // A viewport narrower than the page means that the scroll bar takes room of its own instead of
  // lying over the content. The limits above therefore count the bar's width as part of the page.
  Gtk::Widget* viewport = screen_->scroller().get_child();
  ASSERT_LT(viewport->get_allocated_width(), screen_->scroller().get_allocated_width())
      << "the page should have a classic scroll bar";
  // Each column stacks its own tiles with 16 after each.
  columnWidth(701);
  // With three columns tile 3 lies directly below tile 0, so the space between them is the gap
  // within one column.
  const int gap = tiles[3]->get_allocation().get_y() -
                  (tiles[0]->get_allocation().get_y() + tiles[0]->get_allocated_height());
  EXPECT_EQ(gap, 16);
  EXPECT_EQ(tiles[0]->get_allocated_width(), tiles[2]->get_allocated_width());
  EXPECT_EQ(tiles[1]->get_allocation().get_x() - tiles[0]->get_allocation().get_x(),
            tiles[0]->get_allocated_width() + 16);
}

TEST_F(MetricsScreenTest, TenThousandMetricsShowTheFirst500AndSayHowManyAreLeftOut) {
  json many = json::array();
  for (int i = 0; i < 10000; ++i) {
    many.push_back({{"id", "m" + std::to_string(i)},
                    {"title", "Metric " + std::to_string(i)},
                    {"value", i},
                    {"emoji_image", "rocket"}});
  }
  metrics_ = {200, json{{"metrics", many}}.dump()};
  // Calls openScreen directly because open() also settles, which could let later batches of tiles
  // in before the first one is counted.
  openScreen(1000, 700);
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
  EXPECT_EQ(screen_->tiles().size(), MetricsScreen::kTilesPerTurn)
      << "the rest are built in later turns of the main loop";
  ASSERT_TRUE(
      testing::iterateUntil([&] { return screen_->tiles().size() == MetricsScreen::kMaxTiles; }));
  settle();
  // Metric 499 is the five hundredth tile, counting from 0, and 10000 less 500 leaves the 9500 in
  // the note.
  EXPECT_EQ(screen_->tiles().back()->title().get_text(), "Metric 499");
  // Bounds the whole screen's widgets at an average of twelve for each tile, 6000 in all.
  EXPECT_LE(testing::countWidgets(*screen_), MetricsScreen::kMaxTiles * 12);
  auto* note = testing::findNamed<Gtk::Label>(*screen_, "left-out-note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->get_text(), "9500 more not shown");

  // The page scrolls down to the note below the last tiles.
  auto adjustment = screen_->scroller().get_vadjustment();
  // The adjustment clamps this to its upper end less one page, which is the bottom of the content.
  adjustment->set_value(adjustment->get_upper());
  settle();
  int x = 0;
  int y = 0;
  // Gives the note's top left corner in the scroller's coordinates, so the two checks below
  // require its full height to be in view.
  ASSERT_TRUE(note->translate_coordinates(screen_->scroller(), 0, 0, x, y));
  EXPECT_GE(y, 0);
  EXPECT_LE(y + note->get_allocated_height(), screen_->scroller().get_allocated_height());
}

TEST_F(MetricsScreenTest, AFailureShowsRetryWhichLoadsAgain) {
  metrics_ = {500, R"({"error":"down"})"};
  open();
  EXPECT_TRUE(screen_->hasError());
  ASSERT_NE(screen_->actionButton(), nullptr);
  EXPECT_EQ(screen_->actionButton()->get_label(), "Retry");
  EXPECT_TRUE(screen_->tiles().empty());
  // Comparing the whole list also shows that the failure was reported once.
  EXPECT_EQ(
      printed_,
      (std::vector<std::string>{R"(Failed to load metrics: API error 500: {"error":"down"})"}));

  metrics_ = {200, sevenMetrics().dump()};
  testing::sendClick(*screen_->actionButton());
  // Tiles can come only from the second load, whereas loading() might still be false just after
  // the click.
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->tiles().empty(); }));
  EXPECT_FALSE(screen_->hasError());
  EXPECT_EQ(metricRequests(), 2);
}

TEST_F(MetricsScreenTest, NoMetricsOffersTheDocumentationAndF5Reloads) {
  metrics_ = {200, R"({"metrics": []})"};
  open();
  ASSERT_NE(screen_->actionButton(), nullptr);
  EXPECT_EQ(screen_->actionButton()->get_label(), "Open documentation");
  testing::sendClick(*screen_->actionButton());
  EXPECT_EQ(launcher_->launched, (std::vector<std::string>{std::string(siteBaseUrl) + "/en/docs"}));

  metrics_ = {200, sevenMetrics().dump()};
  testing::sendKey(*screen_, GDK_KEY_F5);
  // Timers run on the manual clock, so their time stands still until the test moves it, here by
  // one pull-to-refresh snap.
  clock_.advance(PullToRefresh::kSnapDuration);
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->tiles().size() == 7; }));
  // One request from opening and one from F5; the click on the documentation button adds none.
  EXPECT_EQ(metricRequests(), 2);
}

}  // namespace
}  // namespace sorvane
