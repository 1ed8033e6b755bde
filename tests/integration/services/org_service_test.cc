/*
 * Runs OrgService against an in-process HTTP server, checking the requests that go out and the
 * results or errors made from the answers. A test sets the next answer with replyWith, drives the
 * returned future with runUntilComplete or runUntilFailed, and only then inspects lastRequest(),
 * since the request is made while the loop runs. Server, session and service live in the fixture,
 * so each test begins with new ones. The session's logout counter shows that a 401 from this
 * service leaves the user signed in.
 */
#include "services/org_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/services/service_test_support.h"
#include "services/api_exception.h"
#include "support/main_loop.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using namespace sorvane::testing;

class OrgServiceTest : public ::testing::Test {
 protected:
  // Declaration order matters: org is built from session and from the running server's address, so
  // both must come before it.
  TestHttpServer server;
  std::shared_ptr<TestSession> session = std::make_shared<TestSession>("t0k");
  OrgService org{session, server.apiBaseUrl()};
};

TEST_F(OrgServiceTest, ReadSendsOnlyTheBearerTokenAndTheOrganization) {
  // An empty organization leaves the query out altogether rather than sending an empty org_id.
  runUntilComplete(org.fetchOptOuts(""));
  EXPECT_EQ(server.lastRequest().method, "GET");
  EXPECT_EQ(server.lastRequest().target, "/api/v1/app/notifications/opt-outs");
  EXPECT_EQ(server.lastRequest().headers.at("authorization"), "Bearer t0k");
  EXPECT_FALSE(server.lastRequest().hasHeader("content-type"));

  // Unescaped, the & would end the value at "o 1" and add a second parameter x=y.
  runUntilComplete(org.fetchOptOuts("o 1&x=y"));
  EXPECT_EQ(server.lastRequest().target, "/api/v1/app/notifications/opt-outs?org_id=o%201%26x%3Dy");
}

TEST_F(OrgServiceTest, ReadGivesNoOptOutsUnlessTheServiceAnswers200) {
  // The stray 3 among the streams is skipped and its neighbour kept, while a project id that is no
  // string fails the whole read further down.
  server.replyWith({200, R"({"opted_out_project_ids": ["p1"],
                             "opted_out_streams": [{"project_id": "p2", "stream": "s"}, 3]})"});
  const auto data = runUntilComplete(org.fetchOptOuts("o1"));
  EXPECT_EQ(data.optedOutProjectIds(), std::vector<std::string>{"p1"});
  EXPECT_EQ(data.optedOutStreams(), (std::vector<OptedOutStream>{{"p2", "s"}}));

  // The body is a valid list each time, so an empty result can only come from the status, even for
  // 201.
  for (const int status : {201, 401, 403, 404, 500}) {
    server.replyWith({status, R"({"opted_out_project_ids": ["p1"]})"});
    EXPECT_TRUE(runUntilComplete(org.fetchOptOuts("o1")).optedOutProjectIds().empty()) << status;
  }
  // Not the gateway: a 401 here ends no session.
  EXPECT_EQ(session->logouts, 0);

  for (const char* body : {"[]", "<html>", R"({"opted_out_project_ids": [1]})"}) {
    server.replyWith({200, body});
    EXPECT_FALSE(isA<ApiException>(runUntilFailed(org.fetchOptOuts("o1")))) << body;
  }

  // Nested beyond reason, even where nothing is read: a malformed answer.
  server.replyWith(
      {200, R"({"extra": )" + std::string(100000, '[') + std::string(100000, ']') + "}"});
  const auto deep = runUntilFailed(org.fetchOptOuts("o1"));
  EXPECT_TRUE(isA<JsonTypeError>(deep)) << messageOf(deep);
}

TEST_F(OrgServiceTest, ChangesAddressOneProjectOrStream) {
  struct Case {
    // Held as a callable so that each request starts in its own turn of the loop below, just
    // before lastRequest() is read.
    std::function<Future<void>()> call;
    const char* method;
    const char* target;
  };
  const std::vector<Case> cases = {
      {[&] { return org.optOutProject("p/1"); }, "POST",
       "/api/v1/app/notifications/opt-outs/projects/p%2F1"},
      {[&] { return org.optInProject("p1"); }, "DELETE",
       "/api/v1/app/notifications/opt-outs/projects/p1"},
      {[&] { return org.optOutStream("p1", "a b/c"); }, "POST",
       "/api/v1/app/notifications/opt-outs/projects/p1/streams/a%20b%2Fc"},
      {[&] { return org.optInStream("p1", "checkout"); }, "DELETE",
       "/api/v1/app/notifications/opt-outs/projects/p1/streams/checkout"},
  };
  server.replyWith({204, ""});
  for (const auto& c : cases) {
    runUntilComplete(c.call());
    EXPECT_EQ(server.lastRequest().method, c.method) << c.target;
    EXPECT_EQ(server.lastRequest().target, c.target);
    EXPECT_EQ(server.lastRequest().headers.at("authorization"), "Bearer t0k");
    EXPECT_FALSE(server.lastRequest().hasHeader("content-type"));
  }
}

TEST_F(OrgServiceTest, ChangesFailFrom400OnWithoutSigningOut) {
  server.replyWith({409, "conflict"});
  const auto conflict = runUntilFailed(org.optOutProject("p1"));
  ASSERT_TRUE(isA<ApiException>(conflict));
  // The failure arrives as an exception pointer, and rethrowing it gives access to toString(),
  // which puts "Exception: " before the text that messageOf returns.
  try {
    std::rethrow_exception(conflict);
  } catch (const ApiException& e) {
    EXPECT_EQ(e.toString(), "Exception: API error 409: conflict");
  }

  server.replyWith({401, "expired"});
  EXPECT_EQ(messageOf(runUntilFailed(org.optInStream("p1", "s"))), "API error 401: expired");
  EXPECT_EQ(session->logouts, 0);

  // Failure starts at 400, so a redirect status completes the change normally.
  server.replyWith({302, "elsewhere"});
  runUntilComplete(org.optInProject("p1"));
}

TEST_F(OrgServiceTest, SignedOutNothingIsSent) {
  OrgService signedOut(std::make_shared<TestSession>(std::nullopt), server.apiBaseUrl());
  // Without a token the read still completes, with empty data instead of an error.
  EXPECT_TRUE(runUntilComplete(signedOut.fetchOptOuts("o1")).optedOutStreams().empty());
  runUntilComplete(signedOut.optOutProject("p1"));
  runUntilComplete(signedOut.optInStream("p1", "s"));
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace sorvane
