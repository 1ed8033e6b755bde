#include "services/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/cancelled.h"
#include "integration/services/service_test_support.h"
#include "services/force_update_state.h"
#include "support/main_loop.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using namespace sorvane::testing;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { forceUpdateMinVersion().set(std::nullopt); }
  void TearDown() override {
    httpClient().setResponseStartLimit(detail::TimeoutClient::kDefaultResponseStartLimit);
    forceUpdateMinVersion().set(std::nullopt);
  }
};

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

  server.replyWith({404, "", "text/plain", {{"x-min-app-version-desktop", "0.1"}}});
  runUntilComplete(httpClient().get(server.baseUrl() + "/d"));
  EXPECT_EQ(forceUpdateMinVersion().get(), std::nullopt);
  EXPECT_EQ(notifications, 2);
}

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
  httpClient().setResponseStartLimit(150ms);
  TestHttpServer server;
  server.setHandler([](const RecordedRequest& request) {
    Reply reply;
    reply.hang = request.target == "/hang";
    return reply;
  });
  // More silent requests than the client keeps connections to one host: each
  // abandoned request must give its connection back.
  for (int i = 0; i < 8; ++i) {
    const auto error = runUntilFailed(httpClient().get(server.baseUrl() + "/hang"));
    ASSERT_TRUE(isA<TimeoutError>(error)) << messageOf(error);
    EXPECT_EQ(messageOf(error), "No response from the server within 150 ms");
  }
  EXPECT_EQ(runUntilComplete(httpClient().get(server.baseUrl() + "/ok")).status, 200);
}

TEST_F(HttpClientTest, TheLimitCoversTheResponseStartNotTheBody) {
  httpClient().setResponseStartLimit(150ms);
  ScriptedTcpServer server({
      {0ms, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{"},
      {600ms, "}"},
  });
  const auto response = runUntilComplete(httpClient().get(server.baseUrl()));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.bytes, "{}");
}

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
  g_timeout_add(
      50,
      [](gpointer c) -> gboolean {
        g_cancellable_cancel(static_cast<GCancellable*>(c));
        return G_SOURCE_REMOVE;
      },
      cancellable);
  EXPECT_TRUE(isA<Cancelled>(runUntilFailed(future)));

  // Cancelled before it starts: nothing is sent.
  const auto before = server.requests().size();
  EXPECT_TRUE(isA<Cancelled>(runUntilFailed(httpClient().get(server.baseUrl(), {}, cancellable))));
  drainMainLoop();
  EXPECT_EQ(server.requests().size(), before);
  g_object_unref(cancellable);
}

TEST_F(HttpClientTest, AnUntrustedCertificateFailsTheRequest) {
  TestHttpServer server(/*tls=*/true);
  const auto error = runUntilFailed(httpClient().get(server.baseUrl() + "/secret"));
  EXPECT_FALSE(isA<TimeoutError>(error)) << messageOf(error);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, AnAddressThatIsNotHttpFails) {
  for (const char* url : {"not a url", "file:///etc/passwd", ""}) {
    EXPECT_TRUE(isA<std::invalid_argument>(runUntilFailed(httpClient().get(url)))) << url;
  }
}

}  // namespace
}  // namespace sorvane
