// The Secret Service absent, locked, or gone in the middle of a session, on
// a bus of the test's own where nothing is activated: the client starts and
// stays usable as far as it can without a store, says in its debug output
// what happened, and the token is never written anywhere else.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/debug.h"
#include "desktop_faults.h"
#include "services/api_exception.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "support/keyring_daemon.h"
#include "support/main_loop.h"
#include "support/test_http_server.h"

namespace sorvane {
namespace {

using nlohmann::json;
using testing::Reply;

// Long and unlike anything else, so a search for it finds only the token.
constexpr char kToken[] = "tok-5c1f0e9a-7b2d-4e36-a8f1-secret";

// The extra brace level around the organization and around the project makes each a one-element
// array, so the reply reads organizations[0].projects[0].id = "P1", the project the requests below
// name.
const json kUser = {
    {"email", "ada@example.com"},
    {"organizations", {{{"id", "A"}, {"name", "Acme"}, {"projects", {{{"id", "P1"}}}}}}}};

// Each case runs the real secure store against whatever the bus offers, with an HTTP service that
// accepts every sign-in. A refused sign-in therefore comes from the client's side, not from the
// credentials.
class SecretServiceFaults : public ::testing::Test {
 protected:
  // Skipping here still lets GoogleTest call TearDown, which is why TearDown repeats the bus
  // check.
  void SetUp() override {
    if (!faults::onBareBus()) GTEST_SKIP() << "runs on a bus of its own (the test command's)";
    server_.setHandler([](const testing::RecordedRequest& request) {
      if (request.target == "/api/v1/app/auth/login") {
        return Reply{200, json{{"user", kUser}, {"token", kToken}}.dump()};
      }
      // Answered ahead of the token check, so registering a device succeeds with or without a
      // session.
      if (request.target == "/api/v1/app/devices") return Reply{201, R"({"id":"device-1"})"};
      // The service knows the session only by its token.
      const auto authorization = request.headers.find("authorization");
      // The whole header value must match: a missing header, another token or a bare token without
      // "Bearer " all get the 401.
      if (authorization == request.headers.end() ||
          authorization->second != std::string("Bearer ") + kToken) {
        return Reply{401, R"({"error":"Unauthorized"})"};
      }
      return Reply{200, R"({"streams":[]})"};
    });
    // Registration has to come first, since the lookup on the next line asks the same registry for
    // the store by name.
    facilities::registerSecureStore(*registry_.registrarFor(facilities::kSecureStoreName));
    store_ = registry_.get<facilities::SecureStore>(facilities::kSecureStoreName);
  }

  // Runs after every case, so a new test gets the search for the token without asking. The checks
  // are EXPECTs, so one leak does not hide another.
  void TearDown() override {
    if (!faults::onBareBus()) return;
    for (const std::string& line : debugLines_) {
      EXPECT_EQ(line.find(kToken), std::string::npos) << "the debug output holds the token";
    }
    {
      // The log writer is installed for the whole program and GLib may call it from any thread, so
      // the list is read under its mutex. The block releases it before the file search.
      const std::lock_guard<std::mutex> lock(faults::glibLog().mutex);
      for (const std::string& message : faults::glibLog().messages) {
        EXPECT_EQ(message.find(kToken), std::string::npos) << "a logged message holds the token";
      }
    }
    // The last root is the working folder, a fresh temporary one that main enters, so a file
    // written under a relative path is found too.
    for (const std::string& root :
         {std::string(g_get_user_cache_dir()), std::string(g_get_user_config_dir()),
          std::string(g_get_user_data_dir()), std::string(".")}) {
      EXPECT_EQ(faults::filesHolding(root, kToken), std::vector<std::string>{})
          << "the token in a plain file";
    }
  }

  // Every session shares the one store, so a second call acts as a restart: it knows only what the
  // first left there.
  std::shared_ptr<AuthService> newSession() {
    return std::make_shared<AuthService>(store_, server_.apiBaseUrl());
  }

  ::testing::AssertionResult debugLineMentions(const std::string& text) {
    // Searches all lines since the fixture was built, so a match may come from an earlier step
    // than the one just taken.
    for (const std::string& line : debugLines_) {
      if (line.find(text) != std::string::npos) return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "no debug line mentions \"" << text << "\"; the lines were:";
    for (const std::string& line : debugLines_) failure << "\n  " << line;
    return failure;
  }

  std::vector<std::string> debugLines_;
  // Must stay declared after debugLines_: members are destroyed in reverse order, so the callback
  // goes before the vector it appends to.
  ScopedDebugSink sink_{[this](const std::string& line) { debugLines_.push_back(line); }};
  testing::TestHttpServer server_;
  engine::FacilityRegistry registry_{nullptr};
  std::shared_ptr<facilities::SecureStore> store_;
};

// No keyring daemon is started here, so nothing on the bus owns the Secret Service's name.
TEST_F(SecretServiceFaults, AbsentTheClientStartsSignedOutAndASignInFailsWithoutKeepingTheToken) {
  faults::RunningClient client;
  ASSERT_TRUE(client.start());
  ASSERT_TRUE(testing::iterateUntil([&] { return client.find("login-screen") != nullptr; }));
  EXPECT_TRUE(debugLineMentions("Secret Service"));

  auto auth = newSession();
  testing::runUntilComplete(auth->init());
  const std::exception_ptr failure = testing::runUntilFailed(auth->login("ada@example.com", "p"));
  EXPECT_FALSE(auth->user()) << "signed in with a token kept nowhere";
  // Rethrown only to read the message, which must name the Secret Service. An exception of another
  // type escapes and fails the test.
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Secret Service"), std::string::npos) << e.what();
  }
}

TEST_F(SecretServiceFaults, GoneInMidSessionTheNextRequestSignsOut) {
  testing::KeyringDaemon keyring;
  ASSERT_TRUE(keyring.running()) << "gnome-keyring-daemon did not start";
  auto auth = newSession();
  testing::runUntilComplete(auth->init());
  testing::runUntilComplete(auth->login("ada@example.com", "p"));
  ApiService api(auth, server_.apiBaseUrl());
  // This must succeed first: it shows the token was being sent, so the later refusal comes from
  // the stopped keyring.
  testing::runUntilComplete(api.get("streams?org_id=A&project_id=P1"));

  keyring.stop();
  // The token went with the store: the service no longer knows the client,
  // which signs out as after any refused session.
  EXPECT_THROW(testing::runUntilComplete(api.get("streams?org_id=A&project_id=P1")),
               UnauthorizedException);
  // Waited for rather than checked at once, as the sign-out may finish after the request has
  // already failed.
  ASSERT_TRUE(testing::iterateUntil([&] { return !auth->user(); }));
  EXPECT_TRUE(debugLineMentions("Secret Service"));
}

// Locks the login keyring, as the desktop does when the screen locks.
void lockKeyring() {
  GError* error = nullptr;
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_NE(service, nullptr) << error->message;
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr) << (error != nullptr ? error->message : "no default collection");
  // A one-node list on the stack is enough, because the synchronous call is done with it before
  // returning.
  GList objects = {collection, nullptr, nullptr};
  secret_service_lock_sync(service, &objects, nullptr, nullptr, &error);
  ASSERT_EQ(error, nullptr) << error->message;
  // A call without an error does not prove the lock took hold, so the collection itself is asked.
  ASSERT_TRUE(secret_collection_get_locked(collection));
  g_object_unref(collection);
  g_object_unref(service);
}

TEST_F(SecretServiceFaults, LockedTheStoredSessionReadsAsNoneAndASignInFails) {
  testing::KeyringDaemon keyring;
  ASSERT_TRUE(keyring.running()) << "gnome-keyring-daemon did not start";
  // Signs in while the keyring is still unlocked, so there is a stored session for the lock to
  // hide.
  testing::runUntilComplete(newSession()->login("ada@example.com", "p"));
  lockKeyring();

  // A start now finds no session.
  auto restarted = newSession();
  testing::runUntilComplete(restarted->init());
  EXPECT_FALSE(restarted->user());
  // The service would accept this sign-in, so the failure comes from the locked store, and no user
  // may remain afterwards.
  EXPECT_TRUE(testing::runUntilFailed(restarted->login("ada@example.com", "p")));
  EXPECT_FALSE(restarted->user());
  EXPECT_TRUE(debugLineMentions("locked"));
}

}  // namespace
}  // namespace sorvane
