// WebKit's processes killed under the dashboard, as the system's memory
// killer or a crash would end them: the cards draw again or show why they
// cannot, and the window goes on answering.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "core/timer_source.h"
#include "screens/dashboard/dashboard_screen.h"
#include "support/manual_timer_source.h"
#include "support/signed_in_fixture.h"
#include "support/widget_tree.h"
#include "widgets/chart_webview_widget.h"
#include "widgets/dashboard_webview_widget.h"

namespace sorvane {
namespace {

using nlohmann::json;
using testing::iterateUntil;
using testing::Reply;

// The processes below this one (through WebKit's sandbox launcher) whose
// name starts with `name`.
std::set<int> descendantsNamed(const std::string& name) {
  std::set<int> found;
  std::set<int> ancestors{getpid()};
  for (bool grew = true; grew;) {
    grew = false;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
      const int pid = atoi(entry->d_name);
      if (pid <= 0 || ancestors.contains(pid)) continue;
      std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
      const std::string text((std::istreambuf_iterator<char>(stat)), {});
      const auto open = text.find('(');
      const auto close = text.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 2));
      char state = 0;
      int parent = 0;
      rest >> state >> parent;
      if (!ancestors.contains(parent)) continue;
      ancestors.insert(pid);
      grew = true;
      if (text.compare(open + 1, name.size(), name) == 0) found.insert(pid);
    }
    closedir(proc);
  }
  return found;
}

// Kills every process below this one named `name`; false when there was none.
bool killAll(const std::string& name) {
  const std::set<int> victims = descendantsNamed(name);
  for (const int pid : victims) kill(pid, SIGKILL);
  return !victims.empty();
}

class WebProcessFaultsTest : public testing::SignedInScreenTest<DashboardScreen> {
 protected:
  void SetUp() override {
    SignedInScreenTest::SetUp();
    facilities::registerWebView(*registry_.registrarFor(facilities::kWebViewName));
    Platform p = platform();
    p.webViews = registry_.get<facilities::WebViewFactory>(facilities::kWebViewName);
    setPlatform(p);
    logIn();
  }

  Reply answer(const testing::RecordedRequest& request) override {
    const std::string query = "?org_id=A&project_id=P1";
    const std::string api = testing::kApi;
    const std::string& target = request.target;
    if (target == api + "/dashboard" + query) {
      return {200, json{{"online_users", "12"},
                        {"guide_hidden", true},
                        {"world_map", {{{"country_code", "FR"}, {"users", 3}}}}}
                       .dump()};
    }
    if (target == api + "/metrics" + query) return {200, R"({"metrics":[]})"};
    if (target == api + "/widgets" + query) {
      return {200, R"({"widgets": [
          {"id": "w1", "type": "chart", "position": 0, "width": 2, "chart_id": "c1"},
          {"id": "w2", "type": "world_map", "position": 1, "width": 2}]})"};
    }
    if (target == api + "/charts/c1/data" + query) {
      return {200, R"({"type":"line","labels":["a","b"],"datasets":[]})"};
    }
    return {404, "{}"};
  }

  ::testing::AssertionResult windowAnswers() {
    screen_->queue_draw();
    if (testing::waitForPaintedFrame(*window_)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window drew no frame";
  }

  testing::ManualTimerSource clock_;
  ScopedTimerSource installed_{clock_};
  engine::FacilityRegistry registry_{nullptr};
};

TEST_F(WebProcessFaultsTest, TheCardsDrawAgainOrShowWhyAndTheWindowAnswers) {
  DashboardScreen& screen = openScreen(1100, 900);
  ChartWebViewWidget* chart = nullptr;
  DashboardWebViewWidget* map = nullptr;
  ASSERT_TRUE(iterateUntil([&] {
    chart = testing::findWidget<ChartWebViewWidget>(screen, [](Gtk::Widget&) { return true; });
    map = testing::findWidget<DashboardWebViewWidget>(screen, [](Gtk::Widget&) { return true; });
    return chart != nullptr && map != nullptr && chart->renderCount() == 1 &&
           map->renderCount() == 1;
  }));

  // The network process first: it is started again for the next load.
  ASSERT_TRUE(killAll("WebKitNetworkPr"));
  EXPECT_TRUE(windowAnswers());

  // The web process the dashboard's cards share: each draws once more.
  ASSERT_TRUE(killAll("WebKitWebProces"));
  ASSERT_TRUE(iterateUntil([&] { return chart->renderCount() == 2 && map->renderCount() == 2; }));
  EXPECT_FALSE(chart->error().has_value());
  EXPECT_TRUE(windowAnswers());

  // Killed again: the chart says why instead of trying for ever.
  ASSERT_TRUE(killAll("WebKitWebProces"));
  ASSERT_TRUE(iterateUntil([&] { return chart->error().has_value(); }));
  EXPECT_FALSE(chart->loading());
  EXPECT_TRUE(windowAnswers());
}

}  // namespace
}  // namespace sorvane
