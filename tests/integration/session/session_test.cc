// The session and the selection against an in-process service, with the
// test session's real keyring as the secure store.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "providers/org_provider.h"
#include "services/api_exception.h"
#include "services/auth_service.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::TestHttpServer;

using testing::keyring;

std::optional<std::string> stored(const std::string& key) {
  return testing::runUntilComplete(keyring()->read(key));
}

const json kUser = {
    {"email", "ada@example.com"},
    {"organizations",
     {{{"id", "A"}, {"name", "Acme"}, {"projects", {{{"id", "A1"}}, {{"id", "A2"}}}}},
      {{"id", "B"}, {"name", "Beta"}, {"projects", {{{"id", "B1"}}}}},
      {{"id", "C"}, {"name", "Empty"}, {"projects", json::array()}}}}};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* key : {"auth_token", "cached_user", "device_uuid", "notification_device_id",
                            "selected_org_id", "selected_project_id"}) {
      testing::runUntilComplete(keyring()->remove(key));
    }
    server_.setHandler([this](const testing::RecordedRequest& request) { return answer(request); });
    auth_ = std::make_shared<AuthService>(keyring(), server_.apiBaseUrl());
  }

  // A well-behaved service; tests override single answers.
  Reply answer(const testing::RecordedRequest& request) {
    if (override_) {
      if (auto reply = override_(request)) return *reply;
    }
    const std::string& target = request.target;
    if (target == "/api/v1/app/auth/login") {
      return {200, json{{"user", kUser}, {"token", "tok-" + std::to_string(++logins_)}}.dump()};
    }
    if (target == "/api/v1/app/auth/me") return {200, json{{"user", kUser}}.dump()};
    if (target == "/api/v1/app/devices") {
      return {201, json{{"id", "reg-" + std::to_string(++registrations_)}}.dump()};
    }
    return {200, "{}"};
  }

  std::vector<testing::RecordedRequest> requestsTo(const std::string& target) const {
    std::vector<testing::RecordedRequest> out;
    for (const auto& request : server_.requests()) {
      if (request.target == target) out.push_back(request);
    }
    return out;
  }

  TestHttpServer server_;
  std::function<std::optional<Reply>(const testing::RecordedRequest&)> override_;
  std::shared_ptr<AuthService> auth_;
  int logins_ = 0;
  int registrations_ = 0;
};

TEST_F(SessionTest, SignInStoresTheSessionAndRegistersTheDeviceUnderOneId) {
  int notified = 0;
  auto subscription = auth_->addListener([&] { ++notified; });
  testing::runUntilComplete(auth_->login("ada@example.com", " pass word "));
  EXPECT_EQ(auth_->user(), kUser);
  EXPECT_GE(notified, 1);
  EXPECT_EQ(stored("auth_token"), "tok-1");
  EXPECT_EQ(json::parse(*stored("cached_user")), kUser);
  EXPECT_EQ(stored("notification_device_id"), "reg-1");
  EXPECT_EQ(requestsTo("/api/v1/app/auth/login").at(0).body,
            R"({"email":"ada@example.com","password":" pass word "})");

  const auto registration = requestsTo("/api/v1/app/devices").at(0);
  EXPECT_EQ(registration.headers.at("authorization"), "Bearer tok-1");
  const json body = json::parse(registration.body);
  EXPECT_EQ(registration.body.find(R"({"platform":"desktop_linux","token":")"), 0u);
  const std::string deviceId = body["token"];

  testing::runUntilComplete(auth_->logout());
  EXPECT_FALSE(auth_->user());
  for (const char* key : {"auth_token", "cached_user", "notification_device_id"}) {
    EXPECT_FALSE(stored(key)) << key;
  }
  EXPECT_EQ(stored("device_uuid"), deviceId) << "the device id outlives the session";
  EXPECT_EQ(requestsTo("/api/v1/app/devices/reg-1").at(0).method, "DELETE");
  EXPECT_EQ(requestsTo("/api/v1/app/auth/logout").at(0).headers.at("authorization"),
            "Bearer tok-1");

  testing::runUntilComplete(auth_->login("ada@example.com", "x"));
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
    testing::iterateUntil([&] { return attempt.isReady(); });
    try {
      attempt.get();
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
  EXPECT_TRUE(auth_->isLoading());
  auto started = auth_->init();
  testing::iterateUntil([&] { return !auth_->isLoading(); });
  EXPECT_EQ(auth_->user(), kUser);
  testing::runUntilComplete(started);
  testing::iterateUntil([&] { return !requestsTo("/api/v1/app/auth/me").empty(); });
  testing::iterateUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(auth_->user(), kUser);
  EXPECT_EQ(stored("auth_token"), "tok-cached");
  EXPECT_TRUE(requestsTo("/api/v1/app/devices").empty()) << "no registration without confirmation";
}

TEST_F(SessionTest, StartUpConfirmationDecidesWithoutACachedRecord) {
  struct Case {
    int status;
    bool signedIn;
    bool tokenKept;
  };
  for (const Case c : {Case{200, true, true}, Case{500, false, true}, Case{401, false, false}}) {
    testing::runUntilComplete(keyring()->write("auth_token", "tok-old"));
    testing::runUntilComplete(keyring()->remove("cached_user"));
    override_ = [&](const testing::RecordedRequest& request) -> std::optional<Reply> {
      if (request.target != "/api/v1/app/auth/me") return std::nullopt;
      return Reply{c.status, c.status == 200 ? json{{"user", kUser}}.dump() : "{}"};
    };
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
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = AuthService::_generateUuid();
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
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
        testing::runUntilComplete(keyring()->remove(key));
      }
    }
    OrgProvider provider(auth_, keyring());
    EXPECT_EQ(provider.queryParams(), "org_id=A&project_id=A1") << "before the stored choice";
    testing::runUntilComplete(provider.init());
    EXPECT_EQ(provider.queryParams(), c.query);
  }

  OrgProvider provider(auth_, keyring());
  EventModel event = EventModel::fromJson(json{{"id", "e1"}, {"title", "t"}});
  testing::runUntilComplete(provider.switchTo("B", "B1", "checkout", event));
  EXPECT_EQ(provider.pendingStream, "checkout");
  testing::runUntilComplete(provider.switchTo("A", "A2"));
  EXPECT_FALSE(provider.pendingStream) << "a plain switch clears what was pending";
  EXPECT_FALSE(provider.pendingEvent);
  EXPECT_EQ(stored("selected_org_id"), "A");
  EXPECT_EQ(stored("selected_project_id"), "A2");

  // Signing out forgets the choice in memory only.
  testing::runUntilComplete(auth_->logout());
  EXPECT_EQ(provider.queryParams(), "");
  EXPECT_EQ(stored("selected_org_id"), "A");
}

}  // namespace
}  // namespace sorvane
