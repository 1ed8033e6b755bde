/*
 * Runs the event service against a local HTTP server and checks both directions: the requests it
 * sends and the records it makes of the answers. A test sets the server's reply first, then calls
 * the service and turns the main loop until the returned future completes or fails. Without a
 * reply set, the server's default answer stands for one with no content. The fixture builds a
 * fresh server and service for each test, so recorded requests do not carry over.
 */
#include "services/event_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/services/service_test_support.h"
#include "support/main_loop.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using namespace sorvane::testing;

constexpr const char* kQuery = "org_id=o1&project_id=p1";

class EventServiceTest : public ::testing::Test {
 protected:
  // Declared before the service, which takes the server's address in its initializer.
  TestHttpServer server;
  std::shared_ptr<TestSession> session = std::make_shared<TestSession>();
  EventService events{session, server.apiBaseUrl()};
};

// Covers the method and exact target of the operations. The optional stream and user filters come
// after the caller's query and before the paging, and an absent filter leaves no parameter behind.
TEST_F(EventServiceTest, EachOperationRequestsItsPath) {
  struct Case {
    // Takes the service as an argument, so the entries need not capture the fixture.
    std::function<Future<void>(const EventService&)> call;
    const char* method;
    const char* target;
  };
  // Filter values are escaped so they cannot add parameters: stream "a b&c" with user "u=1&x"
  // gives "stream=a%20b%26c&user=u%3D1%26x". Identifiers are escaped as path segments, so the
  // slash and question mark of "e/1?x" stay inside the segment.
  const std::vector<Case> cases = {
      {[](const auto& s) { return ignoreValue(s.getEvents("", 1)); }, "GET",
       "/api/v1/app/events?page=1&limit=100"},
      {[](const auto& s) { return ignoreValue(s.getEvents(kQuery, 3, "checkout")); }, "GET",
       "/api/v1/app/events?org_id=o1&project_id=p1&stream=checkout&page=3&limit=100"},
      {[](const auto& s) { return ignoreValue(s.getEvents(kQuery, 1, std::nullopt, "u-1")); },
       "GET", "/api/v1/app/events?org_id=o1&project_id=p1&user=u-1&page=1&limit=100"},
      {[](const auto& s) { return ignoreValue(s.getEvents("", 2, "a b&c", "u=1&x")); }, "GET",
       "/api/v1/app/events?stream=a%20b%26c&user=u%3D1%26x&page=2&limit=100"},
      {[](const auto& s) { return ignoreValue(s.getEvent("e/1?x", kQuery)); }, "GET",
       "/api/v1/app/events/e%2F1%3Fx?org_id=o1&project_id=p1"},
      {[](const auto& s) { return ignoreValue(s.getEventContext("e1", kQuery)); }, "GET",
       "/api/v1/app/events/e1/context?org_id=o1&project_id=p1"},
      {[](const auto& s) { return ignoreValue(s.getEventChain("e1", "")); }, "GET",
       "/api/v1/app/events/e1/chain?"},
      {[](const auto& s) { return ignoreValue(s.deleteEvent("e1", kQuery)); }, "DELETE",
       "/api/v1/app/events/e1?org_id=o1&project_id=p1"},
      {[](const auto& s) { return ignoreValue(s.getStreams(kQuery)); }, "GET",
       "/api/v1/app/streams?org_id=o1&project_id=p1"},
      {[](const auto& s) { return ignoreValue(s.deleteStream("a b&c", kQuery)); }, "DELETE",
       "/api/v1/app/streams/a%20b%26c?org_id=o1&project_id=p1"},
  };
  for (const auto& c : cases) {
    runUntilComplete(c.call(events));
    EXPECT_EQ(server.lastRequest().method, c.method) << c.target;
    EXPECT_EQ(server.lastRequest().target, c.target);
  }
}

// Absent fields have neutral meanings: no events, no further page, no event, and a deletion not
// confirmed.
TEST_F(EventServiceTest, AnEmptyAnswerGivesEmptyResults) {
  const auto page = runUntilComplete(events.getEvents(kQuery, 1));
  EXPECT_TRUE(page.events.empty());
  EXPECT_FALSE(page.hasMore);
  EXPECT_TRUE(runUntilComplete(events.getStreams(kQuery)).empty());
  EXPECT_FALSE(runUntilComplete(events.getEvent("e1", kQuery)).has_value());
  const auto context = runUntilComplete(events.getEventContext("e1", kQuery));
  EXPECT_FALSE(context.before || context.after);
  const auto chain = runUntilComplete(events.getEventChain("e7", kQuery));
  // With no "current_id" in the answer, the chain keeps the identifier that was asked for.
  EXPECT_EQ(chain.currentId, "e7");
  EXPECT_TRUE(chain.events.empty());
  EXPECT_FALSE(runUntilComplete(events.deleteEvent("e1", kQuery)));
  // A success with no body at all also completes, but without "ok" it does not count as confirmed.
  server.replyWith({204, ""});
  EXPECT_FALSE(runUntilComplete(events.deleteStream("s", kQuery)));
}

// Events and streams keep the order of the answer, which here is deliberately not alphabetical.
TEST_F(EventServiceTest, AnswersBecomeRecordsInTheServicesOrder) {
  server.setHandler([](const RecordedRequest& request) -> Reply {
    const std::string& t = request.target;
    if (t.starts_with("/api/v1/app/events?")) {
      return {200, R"({"events": [{"id": "b"}, {"id": "a"}], "has_more": true})"};
    }
    // Has to come before the "/events/" check below, because a chain's target starts with that
    // prefix as well.
    if (t.find("/chain") != std::string::npos) {
      return {200, R"({"current_id": "a", "events": [{"id": "z"}, {"id": "a"}]})"};
    }
    // One body serves both calls on a single event: fetching reads "event", deleting reads "ok".
    if (t.starts_with("/api/v1/app/events/")) return {200, R"({"event": {"id": "a"}, "ok": true})"};
    return {200,
            R"({"ok": true, "streams": [{"stream": "s2", "event_count": 4}, {"name": "s1"}]})"};
  });
  const auto page = runUntilComplete(events.getEvents("", 1));
  ASSERT_EQ(page.events.size(), 2u);
  EXPECT_EQ(page.events[0].id(), "b");
  EXPECT_TRUE(page.hasMore);
  const auto chain = runUntilComplete(events.getEventChain("x", ""));
  // The answer's "current_id" wins over the requested "x".
  EXPECT_EQ(chain.currentId, "a");
  ASSERT_EQ(chain.events.size(), 2u);
  EXPECT_EQ(chain.events[0].id(), "z");
  EXPECT_EQ(runUntilComplete(events.getEvent("a", ""))->id(), "a");
  EXPECT_TRUE(runUntilComplete(events.deleteEvent("a", "")));
  const auto streams = runUntilComplete(events.getStreams(""));
  ASSERT_EQ(streams.size(), 2u);
  // A stream's name is read from "stream" here; the second entry supplies "name" instead and has
  // no count, which gives 0.
  EXPECT_EQ(streams[0].name(), "s2");
  EXPECT_EQ(streams[1].eventCount(), 0);
  EXPECT_TRUE(runUntilComplete(events.deleteStream("s1", "")));
}

// Items are not skipped one by one: a valid event followed by the number 5 fails the page, and so
// does a wrong type in a single field. Counts are strict as well, so "5" as a string is refused.
TEST_F(EventServiceTest, OneMalformedItemFailsTheWholeAnswer) {
  struct Case {
    const char* body;
    std::function<Future<void>(const EventService&)> call;
  };
  const auto page = [](const EventService& s) { return ignoreValue(s.getEvents("", 1)); };
  const auto streams = [](const EventService& s) { return ignoreValue(s.getStreams("")); };
  for (const auto& c : std::vector<Case>{
           {R"({"events": [{"id": "a"}, 5]})", page},
           {R"({"events": [{"id": "a"}, {"emoji": 5}]})", page},
           {R"({"events": {"id": "a"}})", page},
           {R"({"has_more": "yes"})", page},
           {R"({"streams": [{"stream": "s", "event_count": "5"}]})", streams},
           {R"({"event": "e1"})", [](const auto& s) { return ignoreValue(s.getEvent("e", "")); }},
           {R"({"current_id": 5})",
            [](const auto& s) { return ignoreValue(s.getEventChain("e", "")); }},
           {R"({"ok": 1})", [](const auto& s) { return ignoreValue(s.deleteEvent("e", "")); }},
       }) {
    server.replyWith({200, c.body});
    const auto error = runUntilFailed(c.call(events));
    EXPECT_TRUE(isA<JsonTypeError>(error)) << c.body << ": " << messageOf(error);
  }
}

// A dot segment would be resolved away and point the request at another path: deleting event ".."
// would address the parent. The refusal arrives through the future, not as an exception from the
// call.
TEST_F(EventServiceTest, IdentifiersThatWouldLeaveThePathAreRefused) {
  for (const char* id : {"..", ".", ""}) {
    EXPECT_TRUE(isA<std::invalid_argument>(runUntilFailed(events.deleteEvent(id, kQuery)))) << id;
    EXPECT_TRUE(isA<std::invalid_argument>(runUntilFailed(events.deleteStream(id, kQuery))));
    EXPECT_TRUE(isA<std::invalid_argument>(runUntilFailed(events.getEvent(id, kQuery))));
  }
  // The check comes before sending, so the server saw none of the nine calls.
  EXPECT_TRUE(server.requests().empty());
  // Dots inside a name are ordinary characters.
  runUntilComplete(events.deleteStream("...", kQuery));
  EXPECT_EQ(server.lastRequest().target, "/api/v1/app/streams/...?org_id=o1&project_id=p1");
}

}  // namespace
}  // namespace sorvane
