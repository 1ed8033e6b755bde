/*
 * Checks that callers who ask for the same user with the same query while a request is under way
 * share that request, and that each can drop out without disturbing the others. The fixture sends
 * each fetch through a UserService that talks to an in-process server. That server holds requests
 * unanswered, so a test can first wait until they have arrived and then answer or cancel them at a
 * chosen moment. Sharing is judged by counting the requests the server saw, cancellation by the
 * futures' failures and the number of requests in flight.
 */
#include "services/user_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/cancelled.h"
#include "core/gref.h"
#include "integration/services/service_test_support.h"
#include "services/api_exception.h"
#include "support/main_loop.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using namespace sorvane::testing;

constexpr char kAnswer[] = R"({"user": {"id": "7", "display_as": "Ada"}, "streams": []})";

// The records are kept for the process: each test asks for users of its own.
class UserRecordsTest : public ::testing::Test {
 protected:
  Future<UserDetail> fetch(const std::string& key, const std::string& query,
                           GCancellable* cancellable = nullptr) {
    return UserRecords::fetch(users, key, query, cancellable);
  }
  // Compares the whole target, query included: "u-1?org_id=A" and "u-1?org_id=B" are counted
  // apart.
  std::size_t asked(const std::string& target) const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) {
      if (request.target == "/api/v1/app/users/" + target) ++count;
    }
    return count;
  }
  static GRef<GCancellable> cancellable() { return GRef<GCancellable>::adopt(g_cancellable_new()); }

  TestHttpServer server;
  std::shared_ptr<TestSession> session = std::make_shared<TestSession>("t0k");
  // Built from the session and the server's address, so it has to be declared after both: members
  // are initialised in the order of their declaration.
  UserService users{session, server.apiBaseUrl()};
};

TEST_F(UserRecordsTest, OwnersAskingForAUserOnItsWayShareOneRequestAndItsOutcome) {
  server.replyWith({.hang = true});
  auto first = fetch("u-1", "org_id=A");
  auto second = fetch("u-1", "org_id=A");
  auto otherQuery = fetch("u-1", "org_id=B");
  // Three fetches but two held requests: the first two share one, and the third differs in its
  // query.
  ASSERT_TRUE(iterateUntil([&] { return server.heldCount() == 2; }));
  drainMainLoop();
  EXPECT_EQ(asked("u-1?org_id=A"), 1u);
  EXPECT_EQ(asked("u-1?org_id=B"), 1u);

  server.releaseHeldAt(0, {200, kAnswer});
  EXPECT_EQ(runUntilComplete(first).user.displayAs(), "Ada");
  EXPECT_EQ(runUntilComplete(second).user.displayAs(), "Ada");
  EXPECT_FALSE(otherQuery.isReady());
  // Index 0 again: the request answered above has left the list, so the one for org_id=B has moved
  // to the front.
  server.releaseHeldAt(0, {500, R"({"error":"boom"})"});
  EXPECT_TRUE(isA<ApiException>(runUntilFailed(otherQuery)));

  // A failure reaches every owner too; a fetch after the last one asks again.
  auto third = fetch("u-1", "org_id=A");
  auto fourth = fetch("u-1", "org_id=A");
  ASSERT_TRUE(iterateUntil([&] { return server.heldCount() == 1; }));
  server.releaseHeld({500, R"({"error":"boom"})"});
  EXPECT_TRUE(isA<ApiException>(runUntilFailed(third)));
  EXPECT_TRUE(isA<ApiException>(runUntilFailed(fourth)));
  // One request served first and second, the other third and fourth. The earlier success was not
  // reused for the later pair.
  EXPECT_EQ(asked("u-1?org_id=A"), 2u);
}

TEST_F(UserRecordsTest, AnOwnerLetsGoAtOnceAndTheRequestIsCancelledOnceAllHave) {
  server.replyWith({.hang = true});
  const auto a = cancellable();
  const auto b = cancellable();
  auto leaving = fetch("u-2", "q", a.get());
  auto staying = fetch("u-2", "q", b.get());
  ASSERT_TRUE(iterateUntil([&] { return server.heldCount() == 1; }));
  // Only the first owner's cancellable is triggered; its future fails at once although the server
  // has not answered.
  g_cancellable_cancel(a.get());
  EXPECT_TRUE(isA<Cancelled>(runUntilFailed(leaving)));
  // The other owner still has its request.
  drainMainLoop();
  EXPECT_FALSE(staying.isReady());
  server.releaseHeld({200, kAnswer});
  EXPECT_EQ(runUntilComplete(staying).user.id(), "7");

  const auto c = cancellable();
  const auto d = cancellable();
  auto one = fetch("u-3", "q", c.get());
  auto other = fetch("u-3", "q", d.get());
  ASSERT_TRUE(iterateUntil([&] { return server.heldCount() == 1; }));
  // Read while the u-3 request is still held, so it is included. The test then looks for a drop of
  // exactly one and does not depend on what else may be in flight.
  const std::size_t before = UserRecords::inFlight();
  g_cancellable_cancel(c.get());
  g_cancellable_cancel(d.get());
  EXPECT_TRUE(isA<Cancelled>(runUntilFailed(one)));
  EXPECT_TRUE(isA<Cancelled>(runUntilFailed(other)));
  // Nobody waits for it: the request itself ends, unanswered.
  EXPECT_TRUE(iterateUntil([&] { return UserRecords::inFlight() == before - 1; }));

  // Already cancelled: nothing is sent.
  auto none = fetch("u-4", "q", c.get());
  EXPECT_TRUE(isA<Cancelled>(runUntilFailed(none)));
  // Lets a request that was wrongly sent reach the server before the count is taken.
  drainMainLoop();
  EXPECT_EQ(asked("u-4?q"), 0u);
}

}  // namespace
}  // namespace sorvane
