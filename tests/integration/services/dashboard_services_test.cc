// The dashboard, chart, metric, widget and user services.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/services/service_test_support.h"
#include "services/chart_service.h"
#include "services/dashboard_service.h"
#include "services/metric_service.h"
#include "services/user_service.h"
#include "services/widget_service.h"
#include "support/main_loop.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using namespace sorvane::testing;

// Already in query form: the services put it into the address unchanged, as the expected targets
// show.
constexpr const char* kQuery = "org_id=o1&project_id=p1";

// Members are built in this order and destroyed in reverse. The server comes first because the
// services take its address while they are constructed, and it outlives them.
class DashboardServicesTest : public ::testing::Test {
 protected:
  TestHttpServer server;
  std::shared_ptr<TestSession> session = std::make_shared<TestSession>();
  WidgetService widgets{session, server.apiBaseUrl()};
  DashboardService dashboard{session, server.apiBaseUrl()};
  ChartService charts{session, server.apiBaseUrl()};
  MetricService metrics{session, server.apiBaseUrl()};
  UserService users{session, server.apiBaseUrl()};
};

// Compares the method and raw target the server received, so encoding and parameter order both
// count. An identifier is escaped as a path segment ("c/1 x" becomes "c%2F1%20x"), while the user
// search is form-encoded ("a b&c" becomes "a+b%26c") and sits between the caller's query and the
// paging. An empty search drops "q" altogether.
TEST_F(DashboardServicesTest, EachOperationRequestsItsPath) {
  struct Case {
    std::function<Future<void>()> call;
    const char* method;
    const char* target;
  };
  const std::vector<Case> cases = {
      {[&] { return ignoreValue(widgets.getWidgets(kQuery)); }, "GET",
       "/api/v1/app/widgets?org_id=o1&project_id=p1"},
      {[&] { return ignoreValue(dashboard.getDashboard(kQuery)); }, "GET",
       "/api/v1/app/dashboard?org_id=o1&project_id=p1"},
      {[&] { return dashboard.hideGuide(kQuery); }, "POST",
       "/api/v1/app/guide/hide?org_id=o1&project_id=p1"},
      {[&] { return ignoreValue(charts.getChartData("c/1 x", kQuery)); }, "GET",
       "/api/v1/app/charts/c%2F1%20x/data?org_id=o1&project_id=p1"},
      {[&] { return ignoreValue(metrics.getMetrics("")); }, "GET", "/api/v1/app/metrics?"},
      {[&] { return ignoreValue(users.getUsers("", "a b&c")); }, "GET",
       "/api/v1/app/users?q=a+b%26c&page=1&limit=100"},
      {[&] { return ignoreValue(users.getUsers(kQuery, "")); }, "GET",
       "/api/v1/app/users?org_id=o1&project_id=p1&page=1&limit=100"},
      {[&] { return ignoreValue(users.getUsers(kQuery, "\xC3\xA9t\xC3\xA9~+1")); }, "GET",
       "/api/v1/app/users?org_id=o1&project_id=p1&q=%C3%A9t%C3%A9~%2B1&page=1&limit=100"},
  };
  for (const auto& c : cases) {
    // The request has to finish first; until then lastRequest() would still describe the previous
    // case.
    runUntilComplete(c.call());
    EXPECT_EQ(server.lastRequest().method, c.method) << c.target;
    EXPECT_EQ(server.lastRequest().target, c.target);
  }

  // Kept out of the table because reading a user fails unless the answer holds a "user" object.
  server.replyWith({200, R"({"user": {"id": "c1"}})"});
  runUntilComplete(users.getUser("u 1", kQuery));
  EXPECT_EQ(server.lastRequest().target, "/api/v1/app/users/u%201?org_id=o1&project_id=p1");
}

// Gives each service a small answer and checks the records made from it, including defaults for
// absent fields and values that arrive in another JSON type.
TEST_F(DashboardServicesTest, AnswersBecomeRecords) {
  server.setHandler([](const RecordedRequest& request) -> Reply {
    const std::string& t = request.target;
    if (t.starts_with("/api/v1/app/widgets")) {
      return {200, R"({"widgets": [{"id": "w2", "position": 2}, {"id": "w1", "width": 3}]})"};
    }
    if (t.starts_with("/api/v1/app/dashboard")) {
      return {200, R"({"online_users": "12", "guide_hidden": false})"};
    }
    if (t.starts_with("/api/v1/app/charts")) return {200, R"({"labels": ["a"], "z": 1.0})"};
    if (t.starts_with("/api/v1/app/metrics"))
      return {200, R"({"metrics": [{"id": "m", "value": 3}]})"};
    // The trailing slash separates one user from the list, whose target continues with "?" and
    // falls through to the last reply.
    if (t.starts_with("/api/v1/app/users/")) {
      return {
          200,
          R"({"user": {"id": 42, "display_as": ""}, "streams": [{"stream": "s", "count": 2}]})"};
    }
    return {200, R"({"users": [{"id": "b"}, {"id": "a"}]})"};
  });
  const auto widgetList = runUntilComplete(widgets.getWidgets(""));
  ASSERT_EQ(widgetList.size(), 2u);
  // The answer's order is kept: "w2" stays ahead of "w1" although its position is 2.
  EXPECT_EQ(widgetList[0].id(), "w2");
  // This widget names no width, so the 2 is the default and not a value from the answer.
  EXPECT_EQ(widgetList[0].width(), 2);
  EXPECT_EQ(widgetList[1].width(), 3);
  // The count arrived as the string "12" and is still read as a number.
  EXPECT_EQ(runUntilComplete(dashboard.getDashboard("")).onlineUsers(), 12);
  // Chart data goes to the page untouched, number kinds included.
  EXPECT_EQ(runUntilComplete(charts.getChartData("c1", "")).dump(), R"({"labels":["a"],"z":1.0})");
  EXPECT_EQ(runUntilComplete(metrics.getMetrics(""))[0].displayValue(), "3");
  const auto found = runUntilComplete(users.getUsers("", "x"));
  ASSERT_EQ(found.size(), 2u);
  // Again the order of the answer, not of the identifiers.
  EXPECT_EQ(found[0].id(), "b");
  const auto detail = runUntilComplete(users.getUser("u1", ""));
  // An empty "display_as" counts as absent, so the name falls back to the identifier, here the
  // number 42 turned into text.
  EXPECT_EQ(detail.user.displayName(), "42");
  ASSERT_EQ(detail.streams.size(), 1u);
  EXPECT_EQ(detail.streams[0].eventCount(), 2);
}

// No reply is set for the reads, so the server's default answer applies: a missing list means
// nothing to show, not an error. Hiding the guide needs no JSON back, which is why an empty 204
// completes and a 500 fails with the status and body in its message.
TEST_F(DashboardServicesTest, MissingListsAreEmptyAndHidingTheGuideAcceptsAnyNonError) {
  EXPECT_TRUE(runUntilComplete(widgets.getWidgets("")).empty());
  EXPECT_TRUE(runUntilComplete(metrics.getMetrics("")).empty());
  EXPECT_TRUE(runUntilComplete(users.getUsers("", "")).empty());
  EXPECT_TRUE(runUntilComplete(dashboard.getDashboard("")).events7d().empty());
  server.replyWith({204, ""});
  runUntilComplete(dashboard.hideGuide(kQuery));
  server.replyWith({500, "nope"});
  EXPECT_EQ(messageOf(runUntilFailed(dashboard.hideGuide(kQuery))), "API error 500: nope");
}

// A field of the wrong type fails the whole answer, unlike a missing list, which reads as empty.
// The first case has one good widget and one whose width is 2.0: the fraction form is refused for
// an integer, and the good widget is not returned on its own. For a single user, a missing or null
// "user" is an error too.
TEST_F(DashboardServicesTest, MalformedAnswersFail) {
  struct Case {
    const char* body;
    std::function<Future<void>()> call;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"widgets": [{"id": "a"}, {"width": 2.0}]})",
            [&] { return ignoreValue(widgets.getWidgets("")); }},
           {R"({"metrics": [{"value_type": 3}]})",
            [&] { return ignoreValue(metrics.getMetrics("")); }},
           {R"({"users": [{"uuid": 1}]})", [&] { return ignoreValue(users.getUsers("", "")); }},
           {R"({"streams": []})", [&] { return ignoreValue(users.getUser("u", "")); }},
           {R"({"user": null})", [&] { return ignoreValue(users.getUser("u", "")); }},
           {R"({"user": {}, "streams": [1]})", [&] { return ignoreValue(users.getUser("u", "")); }},
           {R"({"guide_hidden": "no"})", [&] { return ignoreValue(dashboard.getDashboard("")); }},
       }) {
    // Set before the call, so that the request about to start meets this body.
    server.replyWith({200, c.body});
    const auto error = runUntilFailed(c.call());
    EXPECT_TRUE(isA<JsonTypeError>(error)) << c.body << ": " << messageOf(error);
  }
}

}  // namespace
}  // namespace sorvane
