// The dashboard in real web views destroyed while its work is in flight: its
// loads held, its pages and charts loading, the full-screen map opening over
// it. Once the answers come, nothing may touch what is gone, nothing may stay
// pending and nothing may complain.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/debug.h"
#include "core/timer_source.h"
#include "engine/facility_registry.h"
#include "facilities/web_view/web_view.h"
#include "platform.h"
#include "screens/dashboard/dashboard_screen.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/signed_in_fixture.h"
#include "support/test_http_server.h"
#include "support/widget_tree.h"
#include "widgets/sv_emoji_image.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::RecordedRequest;
using testing::Reply;

std::string api(const std::string& path) { return std::string(testing::kApi) + path; }

Reply fullAnswer(const RecordedRequest& request) {
  const std::string& target = request.target;
  if (target.starts_with(api("/dashboard?"))) {
    return {200, json{{"online_users", "3"},
                      {"guide_hidden", true},
                      {"events_7d", {{{"date", "2024-05-01"}, {"count", 4}}}},
                      {"top_countries", {{{"country_code", "FR"}, {"users", 3}}}},
                      {"world_map", {{{"country_code", "FR"}, {"users", 3}}}}}
                     .dump()};
  }
  if (target.starts_with(api("/metrics?"))) return {200, R"({"metrics":[]})"};
  if (target.starts_with(api("/widgets?"))) {
    return {200, R"({"widgets": [
        {"id": "w1", "type": "chart", "position": 0, "width": 2, "chart_id": "c1",
         "chart_name": "Sign ups"},
        {"id": "w2", "type": "events_7d", "position": 1, "width": 1},
        {"id": "w3", "type": "top_countries", "position": 2, "width": 1},
        {"id": "w4", "type": "world_map", "position": 3, "width": 3}]})"};
  }
  if (target.starts_with(api("/charts/"))) {
    return {200, R"({"type":"line","labels":["a","b"],"datasets":[{"label":"x","data":[1,2]}]})"};
  }
  return {200, "{}"};
}

// Where the dashboard is when it goes.
enum class Moment { loadsHeld, pagesLoading, mapOpening };

class DestroyWebViewsTest
    : public testing::SignedInScreenTest<DashboardScreen, testing::Placement::beneathDialogs> {
 protected:
  static void SetUpTestSuite() {
    registry = new engine::FacilityRegistry(nullptr);
    facilities::registerWebView(*registry->registrarFor(facilities::kWebViewName));
  }

  void SetUp() override {
    SignedInScreenTest::SetUp();
    platform().webViews = registry->get<facilities::WebViewFactory>(facilities::kWebViewName);
    logIn();
    loadSelection();
  }

  void TearDown() override {
    SignedInScreenTest::TearDown();
    platform().webViews = nullptr;
  }

  // Holds what the test has not chosen to answer.
  Reply answer(const RecordedRequest& request) override {
    for (const auto& start : answered_) {
      if (request.target.starts_with(start)) return fullAnswer(request);
    }
    if (answerAll_) return fullAnswer(request);
    Reply held;
    held.hang = true;
    return held;
  }

  // Takes the screen and its window away. The navigator forgets the page
  // that went, so that the next screen becomes its page even where it takes
  // the same place in memory.
  void closeScreen() {
    close();
    navigator_.setPage(spare_);
  }

  // Fires every timer left, and whatever those start, until none remains or
  // it is plain that one keeps coming back.
  void runTimersOut() {
    for (int round = 0; round < 50 && clock_.pending() > 0; ++round) {
      testing::drainMainLoop();
      if (auto due = clock_.nextDue()) clock_.advance(*due - clock_.now() + 1ms);
      testing::drainMainLoop();
    }
    testing::drainMainLoop();
  }

  static inline engine::FacilityRegistry* registry = nullptr;
  testing::ManualTimerSource clock_;
  ScopedTimerSource installed_{clock_};
  std::vector<std::string> printed_;
  ScopedDebugSink sink_{[this](const std::string& line) { printed_.push_back(line); }};
  detail::ScopedEmojiObjectsBase emojis_{server_.baseUrl() + "/objects"};
  std::vector<std::string> answered_;
  bool answerAll_ = true;
  Gtk::Label spare_;
};

TEST_F(DestroyWebViewsTest, TheDashboardGoesWhileItsWebViewsLoad) {
  const struct {
    Moment moment;
    const char* name;
  } moments[] = {{Moment::loadsHeld, "loads held"},
                 {Moment::pagesLoading, "pages loading"},
                 {Moment::mapOpening, "full-screen map opening"}};
  for (const auto& m : moments) {
    SCOPED_TRACE(m.name);
    answerAll_ = false;
    answered_ = {};
    if (m.moment != Moment::loadsHeld) {
      answered_ = {api("/dashboard?"), api("/metrics?"), api("/widgets?")};
    }
    DashboardScreen& dashboard = openScreen(1100, 900);
    if (m.moment == Moment::loadsHeld) {
      ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() >= 3; }));
    } else {
      ASSERT_TRUE(testing::iterateUntil([&] { return !dashboard.loading(); }));
      // The chart's data is held while its page loads.
      ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() >= 1; }));
    }
    if (m.moment == Moment::mapOpening) {
      auto* expand = testing::findNamed<Gtk::Button>(dashboard, "world-map-expand");
      ASSERT_NE(expand, nullptr);
      expand->clicked();
      ASSERT_EQ(navigator_.dialogCount(), 1u);
    }
    // A switch destroys the dashboard; the map over it goes when dismissed.
    closeScreen();
    answerAll_ = true;
    server_.releaseEachHeld(fullAnswer);
    testing::drainMainLoop();
    while (navigator_.dialogCount() > 0) navigator_.pop();
    testing::drainMainLoop();
    runTimersOut();
    EXPECT_EQ(clock_.pending(), 0u);
    EXPECT_EQ(server_.heldCount(), 0u);
    EXPECT_EQ(printed_, std::vector<std::string>{});
    printed_.clear();
  }
}

}  // namespace
}  // namespace sorvane
