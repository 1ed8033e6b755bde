/*
 * Drives the shared HTTP client against local servers: its limits on time and size, cancellation,
 * text decoding, and the minimum-version header it passes on. Ordinary answers come from a test
 * HTTP server, while a scripted TCP server controls when parts of a response arrive. Time limits
 * run on a manual clock, so a test first waits until the request or response has really reached
 * the needed point and then advances the clock. The minimum version is shared state, reset around
 * each test, and also serves as the sign that a response has begun.
 */
#include "services/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/cancelled.h"
#include "core/liveness.h"
#include "core/timer_source.h"
#include "integration/services/service_test_support.h"
#include "services/force_update_state.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using namespace sorvane::testing;

class HttpClientTest : public ::testing::Test {
 protected:
  // The requirement outlives a single test. A leftover "999.0.0" would make responseStarted() true
  // before any response came.
  void SetUp() override { forceUpdateMinVersion().set(std::nullopt); }
  void TearDown() override { forceUpdateMinVersion().set(std::nullopt); }

  // The client's limits run on this clock; nothing here waits for them.
  ManualTimerSource clock;
  // Declared after the clock it refers to, so it is gone before the clock is destroyed.
  ScopedTimerSource useClock{clock};
};

// A response head that the test can see arrive: the client hands its
// minimum-version header on as soon as the response has started.
constexpr char kStartedHeader[] = "X-Min-App-Version-Desktop: 999.0.0\r\n";

bool responseStarted() { return forceUpdateMinVersion().get() == "999.0.0"; }

// A 500 and a 404 count as answers, not failures: the future completes with the status, and the
// header is applied either way. Header names are looked up in lower case, however the server wrote
// them.
TEST_F(HttpClientTest, EveryResponseReachesTheMinimumVersionCheckWhateverItsStatus) {
  TestHttpServer server;
  int notifications = 0;
  auto subscription = forceUpdateMinVersion().addListener([&] { ++notifications; });

  server.replyWith({500, "down", "text/plain", {{"X-Min-App-Version-Desktop", "999.0.0"}}});
  const auto failed = runUntilComplete(httpClient().get(server.baseUrl() + "/a"));
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.headers.at("x-min-app-version-desktop"), "999.0.0");
  EXPECT_EQ(forceUpdateMinVersion().get(), "999.0.0");

  // The same requirement again changes nothing; no header keeps it.
  runUntilComplete(httpClient().get(server.baseUrl() + "/b"));
  server.replyWith({200, "{}"});
  runUntilComplete(httpClient().get(server.baseUrl() + "/c"));
  EXPECT_EQ(forceUpdateMinVersion().get(), "999.0.0");
  EXPECT_EQ(notifications, 1);

  // The running version is not below 0.1, so this header lifts the requirement, the second
  // notification.
  server.replyWith({404, "", "text/plain", {{"x-min-app-version-desktop", "0.1"}}});
  runUntilComplete(httpClient().get(server.baseUrl() + "/d"));
  EXPECT_EQ(forceUpdateMinVersion().get(), std::nullopt);
  EXPECT_EQ(notifications, 2);
}

// A charset in the content type decides. Without one, application/json is read as UTF-8 and
// anything else as Latin-1, which is why the two bytes of "é" become two characters under
// application/problem+json. An unknown charset also falls back to Latin-1, and a byte that is
// invalid in UTF-8 becomes U+FFFD. The literal in the last case is split because "\xFFb" would be
// read as one longer hex escape.
TEST_F(HttpClientTest, BodyTextFollowsTheContentTypeCharset) {
  struct Case {
    const char* contentType;
    std::string bytes;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{
           {"application/json", "{\"a\":\"\xC3\xA9\"}", "{\"a\":\"\xC3\xA9\"}"},
           {"Application/JSON", "\xC3\xA9", "\xC3\xA9"},
           {"text/html", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
           {"", "\xE9", "\xC3\xA9"},
           {"application/problem+json", "\xC3\xA9", "\xC3\x83\xC2\xA9"},
           {"text/plain; charset=utf-8", "\xC3\xA9", "\xC3\xA9"},
           {"text/plain;charset=\"UTF-8\"", "\xC3\xA9", "\xC3\xA9"},
           {"application/json; charset=ISO-8859-1", "\xE9", "\xC3\xA9"},
           {"text/plain; charset=windows-1252", "\x80", "\xE2\x82\xAC"},
           {"text/plain; charset=no-such-charset", "\xE9", "\xC3\xA9"},
           {"application/json",
            "a\xFF"
            "b",
            "a\xEF\xBF\xBD"
            "b"},
       }) {
    EXPECT_EQ(decodeBodyText(c.contentType, c.bytes), c.text) << c.contentType;
  }

  TestHttpServer server;
  server.replyWith({200, "caf\xE9", "text/html"});
  EXPECT_EQ(runUntilComplete(httpClient().get(server.baseUrl())).text(), "caf\xC3\xA9");
}

TEST_F(HttpClientTest, ASilentServerTimesOutWithoutHoldingItsConnections) {
  TestHttpServer server;
  server.setHandler([](const RecordedRequest& request) {
    Reply reply;
    reply.hang = request.target == "/hang";
    return reply;
  });
  // More silent requests than the client keeps connections to one host: each
  // abandoned request must give its connection back.
  for (std::size_t i = 0; i < 8; ++i) {
    auto pending = httpClient().get(server.baseUrl() + "/hang");
    // The request must have reached the server before the clock moves. It also proves that a
    // connection was free for this round.
    ASSERT_TRUE(iterateUntil([&] { return server.requests().size() == i + 1; }));
    // One millisecond short of the limit the request is still pending; the next step makes it
    // exactly 15 seconds.
    clock.advance(14999ms);
    drainMainLoop();
    EXPECT_FALSE(pending.isReady());
    clock.advance(1ms);
    const auto error = runUntilFailed(pending);
    ASSERT_TRUE(isA<TimeoutError>(error)) << messageOf(error);
    EXPECT_EQ(messageOf(error), "No response from the server within 15 seconds");
  }
  EXPECT_EQ(runUntilComplete(httpClient().get(server.baseUrl() + "/ok")).status, 200);
}

// Once the headers are in, the 15-second limit no longer applies. The clock jumps 20 seconds, past
// that limit but within the 30 for the body, and the closing brace still completes the answer.
TEST_F(HttpClientTest, TheStartLimitCoversTheResponseStartNotTheBody) {
  ScriptedTcpServer server({
      {0ms, std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n") + kStartedHeader +
                "Content-Length: 2\r\n\r\n{"},
      {50ms, "}"},
  });
  auto pending = httpClient().get(server.baseUrl());
  ASSERT_TRUE(iterateUntil(responseStarted));
  clock.advance(20s);
  const auto response = runUntilComplete(pending);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.bytes, "{}");
}

// A body that drips one byte at a time holds nothing for longer than the body
// limit, counted from the response's start.
TEST_F(HttpClientTest, ABodyNotCompleteInThirtySecondsTimesOut) {
  std::vector<ScriptedTcpServer::Step> steps{
      {0ms, std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n") + kStartedHeader +
                "Content-Length: 1000\r\n\r\n["}};
  // The opening bracket and these 999 single bytes make up the announced 1000. At 5 ms each they
  // need about five real seconds, so the body is still incomplete when the manual clock reaches
  // the limit.
  for (int i = 0; i < 999; ++i) steps.push_back({5ms, i == 998 ? "]" : " "});
  ScriptedTcpServer server(std::move(steps));
  auto pending = httpClient().get(server.baseUrl());
  ASSERT_TRUE(iterateUntil(responseStarted));
  ASSERT_TRUE(iterateUntil([&] { return server.bytesWritten() > 20; })) << "dripping";
  clock.advance(29999ms);
  drainMainLoop();
  EXPECT_FALSE(pending.isReady());
  clock.advance(1ms);
  // The short real-time bound keeps the failure tied to the clock: the dripping body could not
  // have ended by then.
  const auto error = runUntilFailed(pending, 1s);
  ASSERT_TRUE(isA<TimeoutError>(error)) << messageOf(error);
  EXPECT_EQ(messageOf(error), "Response body not complete within 30 seconds");
}

// A body that never ends is cut off at the cap, whether it announced its
// length or not.
TEST_F(HttpClientTest, ABodyBeyondEightMebibytesFails) {
  // Sent over and over after the head, so the body has no end of its own. The client must stop
  // reading, which the check on the bytes written confirms.
  const std::string chunk(std::size_t{64} * 1024, 'x');
  for (const std::string head : {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
                                 "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n"}) {
    ScriptedTcpServer server({{0ms, head}}, chunk);
    const auto error = runUntilFailed(httpClient().get(server.baseUrl()));
    EXPECT_EQ(messageOf(error), "Response body larger than 8 MiB") << head;
    EXPECT_LT(server.bytesWritten(), ScriptedTcpServer::kEndlessLimit) << head;
  }

  // Exactly at the cap is still an answer.
  TestHttpServer server;
  // 8u << 20 is 8388608 bytes, so the cap itself is allowed and the failure starts above it.
  server.replyWith({200, std::string(8u << 20, 'y'), "text/plain"});
  EXPECT_EQ(runUntilComplete(httpClient().get(server.baseUrl())).bytes.size(), 8u << 20);
}

// The head promises 100 bytes and the connection ends after a few. The partial text must not pass
// for a complete answer, and the error is not reported as a timeout.
TEST_F(HttpClientTest, ABodyCutOffMidwayFails) {
  ScriptedTcpServer server({
      {0ms,
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n"
       "{\"events\": ["},
  });
  const auto error = runUntilFailed(httpClient().get(server.baseUrl()));
  EXPECT_FALSE(isA<TimeoutError>(error)) << messageOf(error);
  EXPECT_FALSE(messageOf(error).empty());
}

TEST_F(HttpClientTest, CancellingEndsTheRequestWithCancelled) {
  TestHttpServer server;
  server.replyWith({.hang = true});
  GCancellable* cancellable = g_cancellable_new();
  auto future = httpClient().get(server.baseUrl(), {}, cancellable);
  // Waits for the request to arrive, so that the cancellation hits one already under way.
  ASSERT_TRUE(iterateUntil([&] { return server.requests().size() == 1; }));
  g_cancellable_cancel(cancellable);
  EXPECT_TRUE(isA<Cancelled>(runUntilFailed(future)));

  // Cancelled before it starts: nothing is sent.
  const auto before = server.requests().size();
  // The same cancellable is still in its cancelled state, so the new request fails before it
  // touches the network.
  EXPECT_TRUE(isA<Cancelled>(runUntilFailed(httpClient().get(server.baseUrl(), {}, cancellable))));
  drainMainLoop();
  EXPECT_EQ(server.requests().size(), before);
  g_object_unref(cancellable);
}

// A request waiting for a free connection: libsoup keeps a cancelled one
// queued until a connection frees up, but its owner has gone now.
TEST_F(HttpClientTest, CancellingAQueuedRequestEndsItAtOnce) {
  TestHttpServer server;
  server.replyWith({.hang = true});
  RequestScope held;
  std::vector<Future<HttpResponse>> open;
  open.reserve(6);
  for (int i = 0; i < 6; ++i) {
    open.push_back(httpClient().get(server.baseUrl() + "/open", {}, held.cancellable()));
  }
  // All six connections are now held by requests that get no answer, so the next one has to queue.
  ASSERT_TRUE(iterateUntil([&] { return server.requests().size() == 6; }));

  auto scope = std::make_unique<RequestScope>();
  auto queued = httpClient().get(server.baseUrl() + "/queued", {}, scope->cancellable());
  drainMainLoop();
  ASSERT_FALSE(queued.isReady());
  // Destroying the scope cancels its request, as happens when an owner goes away.
  scope.reset();
  // A single pass that does not block: the future has to be ready after it, without a connection
  // coming free.
  g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(queued.isReady()) << "still waiting for a connection";
  EXPECT_TRUE(isA<Cancelled>(queued.error())) << messageOf(queued.error());
  EXPECT_EQ(server.requests().size(), 6u);

  // The held requests are ended through their own scope before the server goes away.
  g_cancellable_cancel(held.cancellable());
  for (const auto& request : open) EXPECT_TRUE(isA<Cancelled>(runUntilFailed(request)));
}

// The client has no reason to trust the test server's certificate. The handshake must fail before
// the request is sent, so the server records nothing.
TEST_F(HttpClientTest, AnUntrustedCertificateFailsTheRequest) {
  TestHttpServer server(/*tls=*/true);
  const auto error = runUntilFailed(httpClient().get(server.baseUrl() + "/secret"));
  EXPECT_FALSE(isA<TimeoutError>(error)) << messageOf(error);
  EXPECT_TRUE(server.requests().empty());
}

// A malformed address, another scheme and an empty string are reported through the future, so
// callers handle them like other failed requests.
TEST_F(HttpClientTest, AnAddressThatIsNotHttpFails) {
  for (const char* url : {"not a url", "file:///etc/passwd", ""}) {
    EXPECT_TRUE(isA<std::invalid_argument>(runUntilFailed(httpClient().get(url)))) << url;
  }
}

}  // namespace
}  // namespace sorvane
