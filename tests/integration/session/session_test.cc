// The session and the selection against an in-process service, with the
// test session's real keyring as the secure store.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <csignal>
#include <regex>
#include <set>

#include "providers/org_provider.h"
#include "services/api_exception.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/org_service.h"
#include "support/keyring.h"
#include "support/keyring_daemon.h"
#include "support/main_loop.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::TestHttpServer;

using testing::keyring;

// Reads the keyring directly, not through the session, so the tests see what was really written.
// An absent key gives an empty optional.
std::optional<std::string> stored(const std::string& key) {
  return testing::runUntilComplete(keyring()->read(key));
}

// `levels` objects, one inside the other: {"a":{"a":…{}}}.
std::string nestedObjects(std::size_t levels) {
  std::string text;
  // Each level takes six characters, five for the opening {"a": and one for its closing brace; the
  // innermost {} adds two. For 2 levels that is 14. The text is built in a loop, so even a depth
  // of 100,000 costs no call stack here.
  text.reserve(levels * 6);
  for (std::size_t i = 0; i < levels; ++i) text += R"({"a":)";
  text += "{}";
  text.append(levels, '}');
  return text;
}

// The three organizations cover the cases of the selection: A has two projects, B has one and C
// has none. A and A1 come first and are therefore the default. The empty list is spelled
// json::array() because bare braces would not give an empty array.
const json kUser = {
    {"email", "ada@example.com"},
    {"organizations",
     {{{"id", "A"}, {"name", "Acme"}, {"projects", {{{"id", "A1"}}, {{"id", "A2"}}}}},
      {{"id", "B"}, {"name", "Beta"}, {"projects", {{{"id", "B1"}}}}},
      {{"id", "C"}, {"name", "Empty"}, {"projects", json::array()}}}}};

// Gives each test a server of its own, an emptied store and a session that has not been started;
// the test picks login() or init() itself. Answers come from answer(), unless override_ supplies
// one.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keyring outlives the single test, so what an earlier one stored would otherwise look
    // like a session or a selection to this one.
    for (const char* key : {"auth_token", "cached_user", "device_uuid", "notification_device_id",
                            "selected_org_id", "selected_project_id"}) {
      testing::runUntilComplete(keyring()->remove(key));
    }
    server_.setHandler([this](const testing::RecordedRequest& request) { return answer(request); });
    auth_ = std::make_shared<AuthService>(keyring(), server_.apiBaseUrl());
  }

  // A well-behaved service; tests override single answers.
  Reply answer(const testing::RecordedRequest& request) {
    // An override that returns no reply leaves the request to the defaults below, so a test can
    // replace one endpoint and keep the rest working.
    if (override_) {
      if (auto reply = override_(request)) return *reply;
    }
    const std::string& target = request.target;
    if (target == "/api/v1/app/auth/login") {
      // Tokens are numbered, tok-1, tok-2 and so on, so a test can tell which sign-in a stored
      // token or a header belongs to. Device registrations are numbered the same way.
      return {200, json{{"user", kUser}, {"token", "tok-" + std::to_string(++logins_)}}.dump()};
    }
    if (target == "/api/v1/app/auth/me") return {200, json{{"user", kUser}}.dump()};
    if (target == "/api/v1/app/devices") {
      return {201, json{{"id", "reg-" + std::to_string(++registrations_)}}.dump()};
    }
    // Whatever is not named above succeeds with an empty object, which covers signing out and
    // removing a device registration.
    return {200, "{}"};
  }

  // Returns copies in the order the server lists them. Tests pick one with at(), which throws if
  // too few requests came, so a missing request fails the test.
  std::vector<testing::RecordedRequest> requestsTo(const std::string& target) const {
    std::vector<testing::RecordedRequest> out;
    for (const auto& request : server_.requests()) {
      if (request.target == target) out.push_back(request);
    }
    return out;
  }

  TestHttpServer server_;
  // While empty, the defaults apply. Once set, it stays in force until the test assigns another.
  std::function<std::optional<Reply>(const testing::RecordedRequest&)> override_;
  std::shared_ptr<AuthService> auth_;
  int logins_ = 0;
  int registrations_ = 0;
};

TEST_F(SessionTest, SignInStoresTheSessionAndRegistersTheDeviceUnderOneId) {
  int notified = 0;
  auto subscription = auth_->addListener([&] { ++notified; });
  // The spaces around the password are deliberate: the body checked below must carry them
  // untrimmed.
  testing::runUntilComplete(auth_->login("ada@example.com", " pass word "));
  EXPECT_EQ(auth_->user(), kUser);
  EXPECT_GE(notified, 1);
  EXPECT_EQ(stored("auth_token"), "tok-1");
  // Compared as parsed JSON, so the order of members and the spacing of the stored text do not
  // matter.
  EXPECT_EQ(json::parse(*stored("cached_user")), kUser);
  EXPECT_EQ(stored("notification_device_id"), "reg-1");
  EXPECT_EQ(requestsTo("/api/v1/app/auth/login").at(0).body,
            R"({"email":"ada@example.com","password":" pass word "})");

  const auto registration = requestsTo("/api/v1/app/devices").at(0);
  EXPECT_EQ(registration.headers.at("authorization"), "Bearer tok-1");
  const json body = json::parse(registration.body);
  // Position 0 means that the body starts with exactly this text. The device id that follows is
  // random, so the rest cannot be compared with a constant.
  EXPECT_EQ(registration.body.find(R"({"platform":"desktop_linux","token":")"), 0u);
  // In this body "token" is the device's id, not the session's token, which travels in the header.
  const std::string deviceId = body["token"];

  testing::runUntilComplete(auth_->logout());
  EXPECT_FALSE(auth_->user());
  for (const char* key : {"auth_token", "cached_user", "notification_device_id"}) {
    EXPECT_FALSE(stored(key)) << key;
  }
  EXPECT_EQ(stored("device_uuid"), deviceId) << "the device id outlives the session";
  // The id in the path is the one the registration returned, so it has to be read before sign-out
  // clears it from the store.
  EXPECT_EQ(requestsTo("/api/v1/app/devices/reg-1").at(0).method, "DELETE");
  // The sign-out request still carries the token, although the token is gone from the store once
  // logout() is done.
  EXPECT_EQ(requestsTo("/api/v1/app/auth/logout").at(0).headers.at("authorization"),
            "Bearer tok-1");

  testing::runUntilComplete(auth_->login("ada@example.com", "x"));
  // The second registration sends the same device id, while the service hands out a new
  // registration id, reg-2, which takes the place of the cleared one.
  EXPECT_EQ(json::parse(requestsTo("/api/v1/app/devices").at(1).body)["token"], deviceId);
  EXPECT_EQ(stored("notification_device_id"), "reg-2");
}

TEST_F(SessionTest, RefusedSignInExplainsItself) {
  struct Case {
    int status;
    std::string body;
    std::string contentType;
    std::string message;
  };
  // A text under "error" is shown as it is. JSON without such a text, whether the member is
  // missing, null or the body is an array, gives "Login failed" with the status. A body that is
  // not JSON gives "Server error" with the status.
  const Case cases[] = {
      {401, R"({"error":"Invalid email or password"})", "application/json",
       "Invalid email or password"},
      {400, R"({"detail":"x"})", "application/json", "Login failed (400)"},
      {500, R"({"error":null})", "application/json", "Login failed (500)"},
      {502, "<html><body>Bad gateway</body></html>", "text/html", "Server error (502)"},
      {403, "[1,2]", "application/json", "Login failed (403)"},
  };
  for (const auto& c : cases) {
    override_ = [&](const testing::RecordedRequest&) {
      return std::optional<Reply>(Reply{c.status, c.body, c.contentType});
    };
    auto attempt = auth_->login("a@b.c", "p");
    // isReady() turns true for a failed future as well; the failure itself comes out of get()
    // below.
    ASSERT_TRUE(testing::iterateUntil([&] { return attempt.isReady(); }));
    try {
      attempt.get();
      // Reached only if get() did not throw. Without this line a sign-in that wrongly succeeded
      // would get past the check of the message.
      ADD_FAILURE() << c.status << " signed in";
    } catch (const ApiException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_FALSE(auth_->user());
    EXPECT_FALSE(stored("auth_token"));
  }
}

TEST_F(SessionTest, CachedSessionShowsAtOnceAndSurvivesAnUnreachableService) {
  testing::runUntilComplete(keyring()->write("auth_token", "tok-cached"));
  testing::runUntilComplete(keyring()->write("cached_user", kUser.dump()));
  override_ = [](const testing::RecordedRequest&) {
    return std::optional<Reply>(Reply{503, "down", "text/plain"});
  };
  // A session counts as loading from its construction until init() has settled what to show.
  EXPECT_TRUE(auth_->isLoading());
  int notified = 0;
  auto subscription = auth_->addListener([&] { ++notified; });
  auto started = auth_->init();
  testing::iterateUntil([&] { return !auth_->isLoading(); });
  // The user comes from the cached record: the service answers every request with 503 and could
  // not have supplied it.
  EXPECT_EQ(auth_->user(), kUser);
  testing::runUntilComplete(started);
  // The confirmation in the background tells its listeners when it is done,
  // whatever its outcome.
  ASSERT_TRUE(testing::iterateUntil([&] { return notified == 2; }));
  EXPECT_FALSE(requestsTo("/api/v1/app/auth/me").empty());
  EXPECT_EQ(auth_->user(), kUser);
  // A 503 says nothing about the token, so the token is kept; compare the 401 in the next test,
  // which removes it.
  EXPECT_EQ(stored("auth_token"), "tok-cached");
  EXPECT_TRUE(requestsTo("/api/v1/app/devices").empty()) << "no registration without confirmation";
}

TEST_F(SessionTest, StartUpConfirmationDecidesWithoutACachedRecord) {
  struct Case {
    int status;
    bool signedIn;
    bool tokenKept;
  };
  // 200 signs in. 500 leaves the user signed out but keeps the token, so a later start can try it
  // again. 401 is a refusal of the token itself, so the token is removed.
  for (const Case c : {Case{200, true, true}, Case{500, false, true}, Case{401, false, false}}) {
    testing::runUntilComplete(keyring()->write("auth_token", "tok-old"));
    // Needed in each round: the round answered with 200 writes a cached record, and the next one
    // would then start from that record.
    testing::runUntilComplete(keyring()->remove("cached_user"));
    override_ = [&](const testing::RecordedRequest& request) -> std::optional<Reply> {
      if (request.target != "/api/v1/app/auth/me") return std::nullopt;
      return Reply{c.status, c.status == 200 ? json{{"user", kUser}}.dump() : "{}"};
    };
    // Each round needs a session that has not started yet, so the fixture's own one is not used.
    auto auth = std::make_shared<AuthService>(keyring(), server_.apiBaseUrl());
    testing::runUntilComplete(auth->init());
    EXPECT_FALSE(auth->isLoading());
    EXPECT_EQ(auth->user().has_value(), c.signedIn) << c.status;
    EXPECT_EQ(stored("auth_token").has_value(), c.tokenKept) << c.status;
    if (c.status == 200) {
      EXPECT_EQ(json::parse(*stored("cached_user")), kUser);
    }
  }
}

TEST(DeviceId, IsARandomVersionFourUuid) {
  // The fixed 4 opening the third group is the UUID version. The first digit of the fourth group
  // is 8, 9, a or b because its two top bits are set to 10, which marks the standard variant.
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = AuthService::_generateUuid();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
  // The set drops duplicates, so a repeated id would leave fewer than 200 entries.
  EXPECT_EQ(seen.size(), 200u);
}

// The selection follows the user record with the documented fallbacks.
TEST_F(SessionTest, SelectionFallsBackWithinTheUserRecord) {
  testing::runUntilComplete(keyring()->write("auth_token", "tok"));
  testing::runUntilComplete(keyring()->write("cached_user", kUser.dump()));
  testing::runUntilComplete(auth_->init());

  struct Case {
    std::optional<std::string> org, project;
    std::string query;
  };
  // A missing or unknown organization falls back to the first one, and a project that the
  // resulting organization lacks falls back to that organization's first. For "gone" with A2 the
  // organization becomes A, and since A2 is one of A's projects it is kept.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "org_id=A&project_id=A1"},
      {"B", "B1", "org_id=B&project_id=B1"},
      {"B", "A2", "org_id=B&project_id=B1"},     // project of another organization
      {"gone", "A2", "org_id=A&project_id=A2"},  // organization removed from the account
      {"C", std::nullopt, "org_id=C"},           // organization without projects
  };
  for (const auto& c : cases) {
    for (const auto& [key, value] :
         {std::pair{"selected_org_id", c.org}, std::pair{"selected_project_id", c.project}}) {
      if (value) {
        testing::runUntilComplete(keyring()->write(key, *value));
      } else {
        // An absent value has to be removed, not skipped, or the choice stored by the previous
        // case would still be read.
        testing::runUntilComplete(keyring()->remove(key));
      }
    }
    auto provider = std::make_shared<OrgProvider>(auth_, keyring());
    // Until init() has read the store, the provider answers with the first organization and its
    // first project, whatever is stored.
    EXPECT_EQ(provider->queryParams(), "org_id=A&project_id=A1") << "before the stored choice";
    testing::runUntilComplete(provider->init());
    EXPECT_EQ(provider->queryParams(), c.query);
  }

  auto provider = std::make_shared<OrgProvider>(auth_, keyring());
  EventModel event = EventModel::fromJson(json{{"id", "e1"}, {"title", "t"}});
  // The last two arguments are what the switch leaves pending. The call after it omits them, and
  // that must clear both.
  testing::runUntilComplete(provider->switchTo("B", "B1", "checkout", event));
  EXPECT_EQ(provider->pendingStream, "checkout");
  testing::runUntilComplete(provider->switchTo("A", "A2"));
  EXPECT_FALSE(provider->pendingStream) << "a plain switch clears what was pending";
  EXPECT_FALSE(provider->pendingEvent);
  EXPECT_EQ(stored("selected_org_id"), "A");
  EXPECT_EQ(stored("selected_project_id"), "A2");

  // Signing out forgets the choice in memory only.
  testing::runUntilComplete(auth_->logout());
  // The provider was not told anything itself: with no user record in the session there is nothing
  // to select from, so the query is empty. The stored choice remains for the next sign-in.
  EXPECT_EQ(provider->queryParams(), "");
  EXPECT_EQ(stored("selected_org_id"), "A");
}

TEST_F(SessionTest, SelectionReadsEachNewUserRecordAndKeepsTheEntriesThatAreNotOrganizations) {
  testing::runUntilComplete(auth_->login("a@b.c", "p"));
  auto provider = std::make_shared<OrgProvider>(auth_, keyring());
  ASSERT_EQ(provider->queryParams(), "org_id=A&project_id=A1");

  // The same provider, a new record: an entry that is not an object is
  // listed but is never the current organization.
  const json user = {
      {"organizations", {5, {{"id", "B"}, {"name", "Beta"}, {"projects", {{{"id", "B1"}}}}}}}};
  override_ = [&](const testing::RecordedRequest& request) -> std::optional<Reply> {
    // Only the sign-in answer is replaced. The registration that follows it still gets the default
    // answer, so login() can complete.
    if (request.target != "/api/v1/app/auth/login") return std::nullopt;
    return Reply{200, json{{"user", user}, {"token", "tok"}}.dump()};
  };
  testing::runUntilComplete(auth_->login("b@b.c", "p"));
  ASSERT_EQ(provider->allOrgs().size(), 2u);
  // Entry 0 is the number 5. It keeps its place in the list but has no id.
  EXPECT_FALSE(provider->allOrgs()[0].id());
  EXPECT_EQ(provider->allOrgs()[1].name(), "Beta");
  // The fallback looks at the first entry and stops there: it does not move on to Beta, so there
  // is no current organization and the query is empty.
  EXPECT_FALSE(provider->currentOrg());
  EXPECT_FALSE(provider->currentProject());
  EXPECT_EQ(provider->queryParams(), "");
  // holds() searches the whole record and does not depend on what is current, so it finds B
  // although nothing is selected.
  EXPECT_TRUE(provider->holds("B", "B1"));
  EXPECT_FALSE(provider->holds("A", "A1"));

  testing::runUntilComplete(provider->switchTo("B", "B1"));
  EXPECT_EQ(provider->queryParams(), "org_id=B&project_id=B1");
}

TEST_F(SessionTest, SignInAnswerWithATokenThatIsNotTextFails) {
  // The last value is an array that contains a text, which still does not count as text.
  for (const json& token : {json(42), json::object(), json(true), json::array({"t"})}) {
    override_ = [&](const testing::RecordedRequest& request) -> std::optional<Reply> {
      if (request.target != "/api/v1/app/auth/login") return std::nullopt;
      return Reply{200, json{{"user", kUser}, {"token", token}}.dump()};
    };
    auto attempt = auth_->login("a@b.c", "p");
    ASSERT_TRUE(testing::iterateUntil([&] { return attempt.isReady(); }));
    try {
      attempt.get();
      ADD_FAILURE() << token.dump() << " signed in";
    } catch (const ApiException& e) {
      EXPECT_EQ(std::string(e.what()), "The sign-in answer's token is not text") << token.dump();
    }
    EXPECT_FALSE(auth_->user());
    // Neither the token nor the user record was written, so the token has to be checked before
    // anything is stored.
    EXPECT_FALSE(stored("auth_token"));
    EXPECT_FALSE(stored("cached_user"));
  }
}

// Answers nested 100,000 levels deep are malformed wherever they arrive; none
// may reach code that recurses once per level (encoding, formatting).
TEST_F(SessionTest, AnswersNestedTooDeepAreMalformed) {
  // The token is in order and the depth sits in the user record alone, so the depth is the one
  // reason for this sign-in to fail.
  const std::string deepUser = R"({"token":"tok","user":)" + nestedObjects(100000) + "}";
  override_ = [&](const testing::RecordedRequest& request) -> std::optional<Reply> {
    if (request.target != "/api/v1/app/auth/login") return std::nullopt;
    return Reply{200, deepUser};
  };
  auto signIn = auth_->login("a@b.c", "p");
  ASSERT_TRUE(testing::iterateUntil([&] { return signIn.isReady(); }));
  try {
    signIn.get();
    ADD_FAILURE() << "signed in";
  } catch (const ApiException& e) {
    // The limit is 128 levels. The answer goes far beyond it and has to be turned down while it is
    // being read.
    EXPECT_EQ(std::string(e.what()), "Malformed answer: nested deeper than 128 levels");
  }
  EXPECT_FALSE(auth_->user());
  EXPECT_FALSE(stored("cached_user"));

  // A refusal whose error nests too deep reads like any body that is not JSON.
  override_ = [](const testing::RecordedRequest&) {
    return std::optional<Reply>(
        Reply{401, R"({"error":)" + std::string(100000, '[') + std::string(100000, ']') + "}"});
  };
  auto refused = auth_->login("a@b.c", "p");
  ASSERT_TRUE(testing::iterateUntil([&] { return refused.isReady(); }));
  try {
    refused.get();
    ADD_FAILURE() << "signed in";
  } catch (const ApiException& e) {
    // The same wording as for the HTML body in RefusedSignInExplainsItself: the error text inside
    // is not looked at.
    EXPECT_EQ(std::string(e.what()), "Server error (401)");
  }

  // The device registration's answer: its failure fails the sign-in.
  override_ = [](const testing::RecordedRequest& request) -> std::optional<Reply> {
    if (request.target != "/api/v1/app/devices") return std::nullopt;
    return Reply{201, R"({"id":"reg","extra":)" + nestedObjects(100000) + "}"};
  };
  auto unregistered = auth_->login("a@b.c", "p");
  ASSERT_TRUE(testing::iterateUntil([&] { return unregistered.isReady(); }));
  // hasFailed() looks at the outcome without rethrowing it. The sign-in answer was the default,
  // good one, so the failure stems from the registration, which comes after the user has been set.
  EXPECT_TRUE(unregistered.hasFailed());
  EXPECT_EQ(auth_->user(), kUser) << "signed in all the same";
  EXPECT_FALSE(stored("notification_device_id"));
}

TEST_F(SessionTest, AStartUpConfirmationNestedTooDeepChangesNothing) {
  const std::string deepUser = R"({"user":)" + nestedObjects(100000) + "}";
  override_ = [&](const testing::RecordedRequest& request) -> std::optional<Reply> {
    if (request.target != "/api/v1/app/auth/me") return std::nullopt;
    return Reply{200, deepUser};
  };
  // Without a cached record the confirmation decides: not signed in.
  testing::runUntilComplete(keyring()->write("auth_token", "tok-old"));
  testing::runUntilComplete(auth_->init());
  EXPECT_FALSE(auth_->user());
  // The token stays, as it does after a 500: an unreadable answer is not a refusal.
  EXPECT_EQ(stored("auth_token"), "tok-old");

  // With one, the cached session stays as it was.
  testing::runUntilComplete(keyring()->write("cached_user", kUser.dump()));
  // A second session is needed because the first has already started. This one finds both the
  // token and the cached record.
  auto cached = std::make_shared<AuthService>(keyring(), server_.apiBaseUrl());
  int notified = 0;
  auto subscription = cached->addListener([&] { ++notified; });
  testing::runUntilComplete(cached->init());
  // init() may complete before the confirmation is in, so the test waits for the second
  // notification before it checks that nothing changed.
  ASSERT_TRUE(testing::iterateUntil([&] { return notified == 2; })) << "confirmation answered";
  EXPECT_EQ(cached->user(), kUser);
  EXPECT_EQ(json::parse(*stored("cached_user")), kUser);
  // The device is registered only after a confirmation that was accepted, and neither session got
  // one.
  EXPECT_TRUE(requestsTo("/api/v1/app/devices").empty());
}

// Start-up is started without waiting; whoever started it may let go of the
// session before it is done.
TEST_F(SessionTest, StartUpHoldsTheSessionUntilItIsDone) {
  // There is no cached record, so start-up has to wait for the service, which keeps it busy long
  // enough for the session to be let go in the middle.
  testing::runUntilComplete(keyring()->write("auth_token", "tok-old"));
  auto started = auth_->init();
  // A weak pointer watches the session without keeping it alive.
  std::weak_ptr<AuthService> held = auth_;
  // The confirmation has been asked for; its answer and the store's reads
  // still lie ahead.
  ASSERT_TRUE(testing::iterateUntil([&] { return !requestsTo("/api/v1/app/auth/me").empty(); }));
  auth_.reset();
  ASSERT_FALSE(held.expired()) << "start-up would go on with a destroyed session";
  testing::runUntilComplete(started);
  // The last reference may be dropped a little after the future completes, so the loop gets to run
  // before the check.
  EXPECT_TRUE(testing::iterateUntil([&] { return held.expired(); })) << "let go once done";
  // The registration is the result of a completed start-up: it shows that the work went on to its
  // end after the owner had let go.
  EXPECT_EQ(stored("notification_device_id"), "reg-1");
}

// The gateway and the opt-out calls take the token from the store for every
// request; the session keeps no copy that could go stale.
TEST_F(SessionTest, EveryRequestCarriesTheStoredToken) {
  testing::runUntilComplete(auth_->login("ada@example.com", "p"));
  ApiService api(auth_, server_.apiBaseUrl());
  OrgService org(auth_, server_.apiBaseUrl());
  const auto authorization = [&] {
    // Looks at the latest request, so it has to be called right after the one it is about.
    // "(none)" tells a missing header from an empty one.
    const auto& headers = server_.lastRequest().headers;
    const auto it = headers.find("authorization");
    return it == headers.end() ? std::string("(none)") : it->second;
  };

  testing::runUntilComplete(api.get("streams?"));
  EXPECT_EQ(authorization(), "Bearer tok-1");
  // Written past the session, straight into the store. A token remembered since the sign-in would
  // still send tok-1 below.
  testing::runUntilComplete(keyring()->write("auth_token", "tok-elsewhere"));
  testing::runUntilComplete(api.get("streams?"));
  EXPECT_EQ(authorization(), "Bearer tok-elsewhere");
  testing::runUntilComplete(org.optOutProject("p1"));
  EXPECT_EQ(authorization(), "Bearer tok-elsewhere");

  testing::runUntilComplete(keyring()->remove("auth_token"));
  testing::runUntilComplete(api.get("streams?"));
  EXPECT_EQ(authorization(), "(none)");
  // With no token the two services differ: ApiService sends its request without the header, while
  // fetchOptOuts() sends nothing. That is why the number of requests is compared and not the
  // header.
  const auto sent = server_.requests().size();
  testing::runUntilComplete(org.fetchOptOuts("o1"));
  EXPECT_EQ(server_.requests().size(), sent) << "nothing is sent without a stored token";
}

// Selection ids go into the query as they are, except for characters that
// would change the query or that no address may hold: whatever they hold,
// the service reads the two members and their values as the user chose them.
TEST_F(SessionTest, SelectionIdsReachTheServiceInTheQuery) {
  struct Case {
    std::string org, project, query;
  };
  // A percent sign is encoded even where it looks like part of an escape: "50%25" becomes
  // "50%2525", and decoding that once gives back the original. An "&" or "=" inside an id is
  // encoded so that it cannot start a member of its own, and "+" because form decoding would turn
  // it into a space.
  const Case cases[] = {
      {"a b", "\xC3\xA9t\xC3\xA9", "org_id=a%20b&project_id=%C3%A9t%C3%A9"},
      {"q#1", "tab\there", "org_id=q%231&project_id=tab%09here"},
      {"100%", "50%25", "org_id=100%25&project_id=50%2525"},
      {"keep/:@!$'()*,?-._~", "p1", "org_id=keep/:@!$'()*,?-._~&project_id=p1"},
      {"org_acme&project_id=prj_mobile&x=", "prj_shop",
       "org_id=org_acme%26project_id%3Dprj_mobile%26x%3D&project_id=prj_shop"},
      {"org_acme", "prj_shop&org_id=org_globex#frag",
       "org_id=org_acme&project_id=prj_shop%26org_id%3Dorg_globex%23frag"},
      {"a+b", "c;d=e", "org_id=a%2Bb&project_id=c%3Bd%3De"},
  };
  for (const auto& c : cases) {
    // With a single organization and a single project, the two are the default selection, so the
    // provider needs neither init() nor a stored choice.
    const json user = {{"organizations", {{{"id", c.org}, {"projects", {{{"id", c.project}}}}}}}};
    override_ = [&](const testing::RecordedRequest& request) -> std::optional<Reply> {
      if (request.target != "/api/v1/app/auth/login") return std::nullopt;
      return Reply{200, json{{"user", user}, {"token", "tok"}}.dump()};
    };
    testing::runUntilComplete(auth_->login("a@b.c", "p"));
    OrgProvider provider(auth_, keyring());
    EXPECT_EQ(provider.queryParams(), c.query);
    ApiService api(auth_, server_.apiBaseUrl());
    testing::runUntilComplete(api.get("streams?" + provider.queryParams()));
    const std::string target = server_.lastRequest().target;
    // The query must arrive exactly as the provider built it, without being encoded a second time
    // on its way.
    EXPECT_EQ(target, "/api/v1/app/streams?" + c.query);

    // As a server splits and decodes it (";" too, as some do).
    const std::string query = target.substr(target.find('?') + 1);
    GHashTable* members =
        g_uri_parse_params(query.c_str(), -1, "&;", G_URI_PARAMS_WWW_FORM, nullptr);
    ASSERT_NE(members, nullptr) << query;
    // A member with a foreign name would raise the count above 2. A repeated org_id would not,
    // since it replaces the earlier entry in the table; the comparisons of the values below catch
    // that case.
    EXPECT_EQ(g_hash_table_size(members), 2u) << query;
    const auto member = [&](const char* name) {
      // The text belongs to the table, so it is copied into a string before the table is released.
      const auto* value = static_cast<const char*>(g_hash_table_lookup(members, name));
      return value != nullptr ? std::string(value) : std::string("(none)");
    };
    EXPECT_EQ(member("org_id"), c.org) << query;
    EXPECT_EQ(member("project_id"), c.project) << query;
    g_hash_table_unref(members);
  }
}

// Signing out on a bus whose Secret Service has gone away: it runs as a test
// of its own (integration_session_without_keyring) under a bare session bus,
// since libsecret keeps its first connection for the life of the process.
TEST(SessionWithoutKeyring, SignOutAlwaysCompletes) {
  // In an ordinary run the variable is not set and the test is skipped, so the daemon is not
  // started or stopped on the bus the other tests use.
  if (g_getenv("SORVANE_BARE_BUS") == nullptr) {
    GTEST_SKIP() << "runs on a bus of its own (integration_session_without_keyring)";
  }
  testing::KeyringDaemon daemon;
  ASSERT_TRUE(daemon.running()) << "gnome-keyring-daemon did not start";
  TestHttpServer server;
  server.setHandler([](const testing::RecordedRequest& request) {
    if (request.target == "/api/v1/app/auth/login") {
      return Reply{200, json{{"user", kUser}, {"token", "tok"}}.dump()};
    }
    if (request.target == "/api/v1/app/devices") return Reply{201, R"({"id":"reg-1"})"};
    return Reply{200, "{}"};
  });
  // The store of the bus this program was given, not a private keyring.
  engine::FacilityRegistry registry(nullptr);
  facilities::registerSecureStore(*registry.registrarFor(facilities::kSecureStoreName));
  const auto store = registry.get<facilities::SecureStore>(facilities::kSecureStoreName);
  auto auth = std::make_shared<AuthService>(store, server.apiBaseUrl());
  // Signing in while the daemon runs puts a real session into the store and opens the connection
  // that is about to lose its other end.
  testing::runUntilComplete(auth->login("ada@example.com", "p"));
  ASSERT_EQ(auth->user(), kUser);

  daemon.stop();
  // Confirms that the store really fails now. Otherwise a sign-out that completes would show
  // nothing about a store out of reach.
  EXPECT_THROW(testing::runUntilComplete(store->remove("notification_device_id")),
               std::runtime_error)
      << "the store is out of reach";

  int notified = 0;
  // Added after the sign-in, so the count of 1 below belongs to the sign-out alone.
  auto subscription = auth->addListener([&] { ++notified; });
  // The same store that has just thrown is used here, yet logout() has to complete, drop the user
  // and tell its listeners once.
  EXPECT_NO_THROW(testing::runUntilComplete(auth->logout()));
  EXPECT_FALSE(auth->user());
  EXPECT_EQ(notified, 1);
}

}  // namespace
}  // namespace sorvane
