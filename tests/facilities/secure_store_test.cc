// The secure store against a real Secret Service (gnome-keyring on this
// program's private bus), and against a bus where none answers.
#include "facilities/secure_store/secure_store.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "environment.h"
#include "support/keyring.h"
#include "support/main_loop.h"

namespace {

using facilities::SecureStore;
using sorvane::testing::runUntilComplete;

std::shared_ptr<SecureStore> makeStore(engine::FacilityRegistry& registry) {
  facilities::registerSecureStore(*registry.registrarFor(facilities::kSecureStoreName));
  return registry.get<SecureStore>(facilities::kSecureStoreName);
}

// Written out here rather than shared with the store: items saved by earlier
// versions of the client must stay readable, so the schema is a contract.
const SecretSchema kClientSchema = {
    "app.sorvane.sorvane_desktop",
    SECRET_SCHEMA_NONE,
    {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

// Gives each test a store from a registry of its own, while the items live in a keyring that the
// tests share. That is why TearDown removes what a test wrote: a leftover item would break a test
// that expects its first read to find nothing.
class SecureStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = makeStore(registry);
    ASSERT_NE(store, nullptr);
  }
  void TearDown() override {
    // SetUp may have failed its assertion, and googletest still calls TearDown then, so store can
    // be null.
    if (store) {
      runUntilComplete(store->remove(key));
      runUntilComplete(store->remove(key + "-other"));
    }
  }

  engine::FacilityRegistry registry{nullptr};
  std::shared_ptr<SecureStore> store;
  const std::string key = "facility-test";
};

TEST_F(SecureStoreTest, WritesReadsOverwritesAndRemoves) {
  EXPECT_EQ(runUntilComplete(store->read(key)), std::nullopt);

  runUntilComplete(store->write(key, "first"));
  runUntilComplete(store->write(key + "-other", "unrelated"));
  // Non-ASCII text, a newline and both kinds of quote must come back unchanged, and must replace
  // the first value.
  const std::string awkward = "välue with\nnewline, quotes \" and 'ticks'";
  runUntilComplete(store->write(key, awkward));
  EXPECT_EQ(runUntilComplete(store->read(key)), awkward);
  // This key starts with the same text as the other, so the check would catch a lookup that
  // matched by prefix.
  EXPECT_EQ(runUntilComplete(store->read(key + "-other")), "unrelated");

  runUntilComplete(store->remove(key));
  EXPECT_EQ(runUntilComplete(store->read(key)), std::nullopt);
  EXPECT_EQ(runUntilComplete(store->read(key + "-other")), "unrelated");
  EXPECT_NO_THROW(runUntilComplete(store->remove(key))) << "removing a missing key succeeds";
}

TEST_F(SecureStoreTest, SharesItemsWithOtherUsersOfTheClientSchema) {
  GError* error = nullptr;
  ASSERT_TRUE(secret_password_store_sync(&kClientSchema, SECRET_COLLECTION_DEFAULT,
                                         "stored elsewhere", "from before", nullptr, &error, "key",
                                         key.c_str(), nullptr))
      << (error != nullptr ? error->message : "");
  EXPECT_EQ(runUntilComplete(store->read(key)), "from before");

  runUntilComplete(store->write(key, "rewritten"));
  // SECRET_SEARCH_ALL matters: without it libsecret returns one match at most, and a duplicate
  // left by the write would go unnoticed.
  GList* items = secret_password_search_sync(&kClientSchema, SECRET_SEARCH_ALL, nullptr, &error,
                                             "key", key.c_str(), nullptr);
  ASSERT_EQ(error, nullptr) << error->message;
  // Fatal, because the next line reads items->data and an empty GList is a null pointer.
  ASSERT_EQ(g_list_length(items), 1U) << "a write replaces the item instead of adding one";
  gchar* label = secret_retrievable_get_label(SECRET_RETRIEVABLE(items->data));
  EXPECT_STREQ(label, ("Sorvane: " + key).c_str());
  g_free(label);
  g_list_free_full(items, g_object_unref);
}

TEST_F(SecureStoreTest, CallsStartedTogetherAllCompleteWithTheirOwnResults) {
  // Each call crosses to the Secret Service thread and back; none may pick
  // up another's result or be lost on the way.
  constexpr int kCount = 12;
  std::vector<sorvane::Future<void>> writes;
  for (int i = 0; i < kCount; ++i) {
    // Nothing is awaited inside the loop, so the twelve calls are under way together. Each value
    // carries its index, so a mixed-up result shows as "value 3" where "value 4" belongs.
    writes.push_back(store->write(key + "-" + std::to_string(i), "value " + std::to_string(i)));
  }
  runUntilComplete(sorvane::whenAll(std::move(writes)));

  std::vector<sorvane::Future<std::optional<std::string>>> reads;
  for (int i = 0; i < kCount; ++i) reads.push_back(store->read(key + "-" + std::to_string(i)));
  const auto values = runUntilComplete(sorvane::whenAll(std::move(reads)));
  // Relies on whenAll giving its results in the order of the futures passed in: values[i] belongs
  // to reads[i].
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(values[i], "value " + std::to_string(i));

  // TearDown knows only the plain key and the "-other" one, so the numbered keys have to be
  // removed here.
  std::vector<sorvane::Future<void>> removals;
  for (int i = 0; i < kCount; ++i) removals.push_back(store->remove(key + "-" + std::to_string(i)));
  runUntilComplete(sorvane::whenAll(std::move(removals)));
  EXPECT_EQ(runUntilComplete(store->read(key + "-0")), std::nullopt);
}

TEST_F(SecureStoreTest, ValuesTooLargeFailTheWriteAndTheStoreWorksOn) {
  const struct {
    std::size_t size;
    const char* what;
  } cases[] = {
      // Refused before it is sent.
      {40 * 1024 * 1024, "a value far over the store's limit"},
      // Accepted by the store, but the bus drops the connection that sends
      // it; GDBus would end the process for that on its shared connection.
      {sorvane::testing::kTestBusMessageLimit + 64 * 1024, "a value the bus refuses"},
  };
  // If the store's own limit fell to this size or below, the store would refuse the value itself
  // and the second case would no longer reach the bus.
  static_assert(sorvane::testing::kTestBusMessageLimit + 64 * 1024 <
                facilities::kSecureStoreMaxValueBytes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets a known value for each round, since the round before leaves "written after" under the
    // key.
    runUntilComplete(store->write(key, "small"));
    EXPECT_THROW(runUntilComplete(store->write(key, std::string(c.size, 'x'))), std::runtime_error);
    EXPECT_EQ(runUntilComplete(store->read(key)), "small") << "the failed write changed nothing";
    runUntilComplete(store->write(key, "written after"));
    EXPECT_EQ(runUntilComplete(store->read(key)), "written after");
  }
}

TEST_F(SecureStoreTest, ReconnectsWhenItsBusConnectionClosed) {
  runUntilComplete(store->write(key, "before"));
  // Ends every connection to the bus and the keyring daemon with it.
  sorvane::testing::PrivateKeyring::instance().restartBus();
  // The store is not made anew, so it has to get a working connection again by itself. The value
  // also has to outlive the daemon that saved it.
  EXPECT_EQ(runUntilComplete(store->read(key)), "before");
  runUntilComplete(store->write(key, "after"));
  EXPECT_EQ(runUntilComplete(store->read(key)), "after");
}

// Runs in a child process whose session bus has no Secret Service at all.
TEST(SecureStoreWithoutServiceChild, ReadsNothingAndFailsToChange) {
  // An ordinary run has a keyring, where the checks below would fail. The test further down sets
  // the variable for the child it starts.
  if (g_getenv(facility_test::kOwnBusVariable) == nullptr) {
    GTEST_SKIP() << "runs inside the test below";
  }
  engine::FacilityRegistry registry(nullptr);
  auto store = makeStore(registry);
  EXPECT_EQ(runUntilComplete(store->read("token")), std::nullopt);
  EXPECT_THROW(runUntilComplete(store->write("token", "secret value")), std::runtime_error);
  EXPECT_THROW(runUntilComplete(store->remove("token")), std::runtime_error);
}

// A session bus of its own with nothing that could be activated on it.
class BareBus {
 public:
  BareBus() {
    // The bare bus configuration the build writes for the tests.
    const std::string config = SORVANE_BARE_BUS_CONFIG;
    const std::string configArgument = "--config-file=" + config;
    // --print-address makes the daemon write its address to the piped stdout, and --nofork keeps
    // it as the direct child, so the destructor stops the daemon itself.
    daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, "dbus-daemon",
                               configArgument.c_str(), "--nofork", "--print-address", nullptr);
    if (daemon_ == nullptr) return;
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    // Blocks until the daemon prints a line or closes its output. At end of file the line is null
    // and address_ stays empty, which the test takes as a failed start.
    if (gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr)) {
      address_ = line;
      g_free(line);
    }
    g_object_unref(out);
  }
  ~BareBus() {
    if (daemon_ == nullptr) return;
    g_subprocess_force_exit(daemon_);
    g_subprocess_wait(daemon_, nullptr, nullptr);
    g_object_unref(daemon_);
  }
  // The destructor kills the daemon and drops the one reference to it; a copy would do both a
  // second time.
  BareBus(const BareBus&) = delete;
  BareBus& operator=(const BareBus&) = delete;

  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  GSubprocess* daemon_ = nullptr;
  std::string address_;
};

TEST(SecureStoreWithoutService, ReadsNothingAndFailsToChange) {
  BareBus bus;
  ASSERT_FALSE(bus.address().empty()) << "could not start dbus-daemon";

  gchar** env = g_get_environ();
  // Works on a copy of the environment, so this process keeps its own bus. The array may be
  // reallocated, so each result replaces env.
  env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
  env = g_environ_setenv(env, facility_test::kOwnBusVariable, "1", TRUE);
  // Runs this same test binary again. The filter matches the child test but not this one, so there
  // is no recursion, and colour is off because escape codes would break the text search at the
  // end.
  const gchar* argv[] = {"/proc/self/exe", "--gtest_filter=SecureStoreWithoutServiceChild.*",
                         "--gtest_color=no", nullptr};
  gchar* output = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool spawned =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
                   nullptr, &output, nullptr, &status, &error);
  g_strfreev(env);

  ASSERT_TRUE(spawned) << error->message;
  const std::string text = output != nullptr ? output : "";
  g_free(output);
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << text;
  // The exit status alone is not enough: a run whose only test was skipped also exits with 0, but
  // reports 0 tests as passed.
  EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << text;
}

}  // namespace
