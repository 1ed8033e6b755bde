/*
 * Drives ApiService over HTTP against a scripted server and checks how each answer becomes a JSON
 * object or a typed failure. A test sets the server's reply, sends a request through call() or one
 * of the service's own verbs, and runs the main loop until the future completes or fails. Time
 * comes from a manual clock, so a timeout arrives when a test advances it. The session supplies
 * the bearer token and counts sign-outs, which separates failures that end the session from those
 * that must leave it alone.
 */
#include "services/api_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/timer_source.h"
#include "integration/services/service_test_support.h"
#include "services/api_exception.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using namespace sorvane::testing;

enum class Method { kGet, kPost, kDelete };

// Lets a table or a loop choose the verb as data. The post goes out without a body argument.
Future<Json> call(const ApiService& api, Method method, const std::string& path) {
  switch (method) {
    case Method::kGet:
      return api.get(path);
    case Method::kPost:
      return api.post(path);
    case Method::kDelete:
      return api.delete_(path);
  }
  // Reached only by a value outside the enumerators; it gives the function a result on that path
  // too.
  return api.get(path);
}

// `levels` arrays, one inside the other, under "a": {"a":[[…]]}.
std::string nested(std::size_t levels) {
  // nested(2) is {"a":[[]]}: three levels deep and 10 bytes long, or 2 * levels + 6 in general.
  return R"({"a":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

class ApiServiceTest : public ::testing::Test {
 protected:
  // The order of these members matters: useClock refers to clock, and api takes the session and
  // the server's address, so each is built after what it uses and destroyed before it.
  ManualTimerSource clock;
  ScopedTimerSource useClock{clock};
  TestHttpServer server;
  std::shared_ptr<TestSession> session = std::make_shared<TestSession>("t0k");
  ApiService api{session, server.apiBaseUrl()};
};

TEST_F(ApiServiceTest, RequestsCarryJsonAndBearerHeadersUnderTheApiBase) {
  runUntilComplete(api.get("streams?org_id=o1"));
  // This reference is read only until the next request goes out; the later checks ask
  // lastRequest() again.
  const auto& request = server.lastRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/api/v1/app/streams?org_id=o1");
  EXPECT_EQ(request.headers.at("content-type"), "application/json");
  EXPECT_EQ(request.headers.at("authorization"), "Bearer t0k");

  runUntilComplete(api.post("guide/hide?"));
  EXPECT_EQ(server.lastRequest().method, "POST");
  EXPECT_EQ(server.lastRequest().body, "");

  // Signed out: no Authorization header at all, not an empty one.
  ApiService signedOut(std::make_shared<TestSession>(std::nullopt), server.apiBaseUrl());
  runUntilComplete(signedOut.delete_("events/e1?"));
  EXPECT_EQ(server.lastRequest().method, "DELETE");
  EXPECT_FALSE(server.lastRequest().hasHeader("authorization"));
  EXPECT_EQ(server.lastRequest().headers.at("content-type"), "application/json");
}

// A GET succeeds with 200 alone, so a 201 carrying a good object still fails. The changes also
// accept 201, 202 and 204 here, and an empty body then counts as an empty object.
TEST_F(ApiServiceTest, StatusRulesDifferBetweenGetAndChanges) {
  struct Case {
    Method method;
    int status;
    std::string body;
    // The returned object, compact, or the failure's text form.
    std::string outcome;
  };
  for (const auto& c : std::vector<Case>{
           {Method::kGet, 200, R"({"a": 1})", R"({"a":1})"},
           {Method::kGet, 201, R"({"a": 1})", R"(Exception: API error 201: {"a": 1})"},
           {Method::kGet, 204, "", "Exception: API error 204: "},
           {Method::kGet, 500, "boom", "Exception: API error 500: boom"},
           {Method::kGet, 403, R"({"error": "no"})",
            R"(Exception: API error 403: {"error": "no"})"},
           {Method::kPost, 204, "", "{}"},
           {Method::kPost, 200, "", "{}"},
           {Method::kPost, 201, R"({"id": "d1"})", R"({"id":"d1"})"},
           {Method::kPost, 400, "bad", "Exception: API error 400: bad"},
           {Method::kDelete, 202, R"({"ok": true})", R"({"ok":true})"},
           {Method::kDelete, 409, "conflict", "Exception: API error 409: conflict"},
       }) {
    server.replyWith({c.status, c.body});
    std::string outcome;
    try {
      // A success is serialised again and loses its spacing, so {"a": 1} comes back as {"a":1},
      // while a failure's text quotes the body exactly as sent.
      outcome = runUntilComplete(call(api, c.method, "x?")).dump();
    } catch (const ApiException& e) {
      outcome = e.toString();
    }
    EXPECT_EQ(outcome, c.outcome) << "status " << c.status;
  }
  // None of the statuses above may sign the user out, 403 included.
  EXPECT_EQ(session->logouts, 0);
}

TEST_F(ApiServiceTest, ASuccessThatIsNotAJsonObjectFails) {
  for (const auto& [method, body] : std::vector<std::pair<Method, std::string>>{
           {Method::kGet, "[1, 2]"}, {Method::kGet, "null"}, {Method::kPost, "\"text\""}}) {
    // These bodies parse, so they fail by type; the HTML further down fails earlier, in the
    // parser, with a different exception.
    server.replyWith({200, body});
    EXPECT_TRUE(isA<JsonTypeError>(runUntilFailed(call(api, method, "x?")))) << body;
  }
  server.replyWith({200, "<html><body>Maintenance</body></html>", "text/html"});
  const auto html = runUntilFailed(api.get("x?"));
  EXPECT_TRUE(isA<Json::parse_error>(html)) << messageOf(html);
}

TEST_F(ApiServiceTest, UnauthorizedSignsOutThenFails) {
  // This reply stays in force for the three requests of the loop and the one after it.
  server.replyWith({401, R"({"error": "expired"})"});
  for (const auto method : {Method::kGet, Method::kPost, Method::kDelete}) {
    // Each verb needs its own session, because the sign-out clears the token and the count must be
    // exactly one.
    auto user = std::make_shared<TestSession>("old");
    ApiService service(user, server.apiBaseUrl());
    const auto error = runUntilFailed(call(service, method, "x?"));
    ASSERT_TRUE(isA<UnauthorizedException>(error)) << messageOf(error);
    EXPECT_EQ(messageOf(error), "Unauthorized");
    // The sign-out has already run when the future fails, so its effects are checked without
    // running the loop further.
    EXPECT_EQ(user->logouts, 1);
    EXPECT_EQ(user->token(), std::nullopt);
  }

  // The service refused the session even if ending it locally went wrong.
  session->failLogout = true;
  // The error must still be the refusal, not the failure of the logout, which was attempted once.
  EXPECT_TRUE(isA<UnauthorizedException>(runUntilFailed(api.get("x?"))));
  EXPECT_EQ(session->logouts, 1);
}

TEST_F(ApiServiceTest, AnAnswerNestedTooDeepIsMalformed) {
  for (const auto method : {Method::kGet, Method::kPost, Method::kDelete}) {
    server.replyWith({200, nested(100000)});
    const auto error = runUntilFailed(call(api, method, "x?"));
    EXPECT_TRUE(isA<JsonTypeError>(error)) << messageOf(error);
    EXPECT_EQ(messageOf(error), "Malformed answer: nested deeper than 128 levels");

    // The object counts as a level: 127 arrays inside it are the most allowed.
    server.replyWith({200, nested(127)});
    EXPECT_TRUE(runUntilComplete(call(api, method, "x?")).contains("a"));
    server.replyWith({200, nested(128)});
    EXPECT_TRUE(isA<JsonTypeError>(runUntilFailed(call(api, method, "x?"))));
  }
  // Brackets inside strings are text, not nesting.
  server.replyWith({200, R"({"a":")" + std::string(1000, '[') + R"(\"{"})"});
  // The 1000 brackets, the escaped quote, which decodes to one character, and the brace make 1002.
  // Taking that quote for the end of the string would make the brace count as nesting.
  EXPECT_EQ(runUntilComplete(api.get("x?"))["a"].get<std::string>().size(), 1002u);
}

TEST_F(ApiServiceTest, ALargeAnswerDecodedOffTheMainLoopSucceedsAndFailsAsAnyOther) {
  // The padding alone is one byte past the threshold, so every body containing it is past it too;
  // nested(large) is about twice that size.
  const std::size_t large = ApiService::kDecodeHereBytes + 1;
  // Padding inside a string keeps the shape of each answer.
  const std::string padding(large, 'p');
  server.replyWith({200, R"({"a":")" + padding + R"(","b":[1,2]})"});
  const Json answer = runUntilComplete(api.get("x?"));
  EXPECT_EQ(answer["a"].get<std::string>().size(), large);
  EXPECT_EQ(answer["b"], Json::array({1, 2}));

  server.replyWith({200, nested(large)});
  const auto deep = runUntilFailed(api.get("x?"));
  EXPECT_EQ(messageOf(deep), "Malformed answer: nested deeper than 128 levels");
  server.replyWith({200, R"([")" + padding + R"("])"});
  EXPECT_TRUE(isA<JsonTypeError>(runUntilFailed(api.post("x?"))));
  server.replyWith({200, "<html>" + padding + "</html>", "text/html"});
  EXPECT_TRUE(isA<Json::parse_error>(runUntilFailed(api.get("x?"))));
}

TEST_F(ApiServiceTest, AnObjectKeepsItsFirstMembersInOrderAndDropsTheRest) {
  // 100,000 metadata keys, and one object inside that has its own count.
  std::string body = R"({"metadata":{"inner":{"x":1,"y":2})";
  for (int i = 0; i < 100000; ++i) body += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  body += R"(},"after":true})";
  server.replyWith({200, body});
  const Json answer = runUntilComplete(api.get("x?"));
  const Json& metadata = answer["metadata"];
  ASSERT_EQ(metadata.size(), kMaxJsonMembers);
  EXPECT_EQ(metadata.begin().key(), "inner");
  EXPECT_EQ(metadata["inner"], (Json{{"x", 1}, {"y", 2}}));
  EXPECT_EQ(metadata.items().begin().key(), "inner");
  // The first place goes to "inner", so the numbered keys kept end at kMaxJsonMembers - 2. With a
  // limit of 10, k0 to k8 would stay and k9 would be dropped.
  EXPECT_TRUE(metadata.contains("k" + std::to_string(kMaxJsonMembers - 2)));
  EXPECT_FALSE(metadata.contains("k" + std::to_string(kMaxJsonMembers - 1)));
  EXPECT_TRUE(answer["after"].get<bool>()) << "the outer object counts on its own";
}

TEST_F(ApiServiceTest, MisbehavingServersGiveTheirErrorsNeverAHang) {
  ApiService down(session, "http://127.0.0.1:" + std::to_string(closedLoopbackPort()));
  const auto refused = runUntilFailed(down.get("events?"));
  // With nothing listening there is no status to report and no wait to run out, so the failure is
  // neither of these types.
  EXPECT_FALSE(isA<ApiException>(refused) || isA<TimeoutError>(refused)) << messageOf(refused);

  server.replyWith({502, "<html>Bad gateway</html>", "text/html"});
  EXPECT_EQ(messageOf(runUntilFailed(api.get("events?"))),
            "API error 502: <html>Bad gateway</html>");

  server.replyWith({.hang = true});
  const auto asked = server.requests().size();
  auto pending = api.get("events?");
  // The clock may move only once the request has reached the server; advancing it earlier could
  // pass the 15 seconds before the request's time limit had started.
  ASSERT_TRUE(iterateUntil([&] { return server.requests().size() > asked; }));
  clock.advance(15s);
  const auto silent = runUntilFailed(pending);
  EXPECT_TRUE(isA<TimeoutError>(silent)) << messageOf(silent);

  // Only 18 of the 64 announced bytes arrive. The 200 was received, yet the request must fail, and
  // as a broken transfer, not as a status error or a timeout.
  ScriptedTcpServer cutOff({{0ms,
                             "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                             "Content-Length: 64\r\n\r\n{\"events\": [{\"id\":"}});
  ApiService partial(session, cutOff.baseUrl());
  const auto dropped = runUntilFailed(partial.get("events?"));
  EXPECT_FALSE(isA<ApiException>(dropped) || isA<TimeoutError>(dropped)) << messageOf(dropped);

  ScriptedTcpServer garbage({{0ms, "hello\r\n\r\n"}});
  ApiService confused(session, garbage.baseUrl());
  EXPECT_FALSE(isA<ApiException>(runUntilFailed(confused.get("events?"))));

  // Every service in this test shares the session, so this covers all the failures above.
  EXPECT_EQ(session->logouts, 0);
}

}  // namespace
}  // namespace sorvane
