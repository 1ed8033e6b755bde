// The read-ahead store against a real Secret Service: each key's first read
// is answered from one search made as the store opens, and never with a
// value older than a write or removal of the key.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/facility_registry.h"
#include "facilities/secure_store/secure_store.h"
#include "support/keyring.h"
#include "support/main_loop.h"

namespace {

using facilities::SecureStore;
using sorvane::testing::runUntilComplete;

// Another user of the same items: a store that does not read ahead, as an
// earlier run of the client or another window's.
std::shared_ptr<SecureStore> outside() {
  static auto store = [] {
    engine::FacilityRegistry registry(nullptr);
    facilities::registerSecureStore(*registry.registrarFor(facilities::kSecureStoreName));
    return registry.get<SecureStore>(facilities::kSecureStoreName);
  }();
  return store;
}

void storeOutside(const std::string& key, const std::string& value) {
  runUntilComplete(outside()->write(key, value));
}

void clearOutside(const std::string& key) { runUntilComplete(outside()->remove(key)); }

class SecureStoreReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sorvane::testing::usePrivateKeyring();
    for (const char* key : {"ahead-a", "ahead-b", "ahead-c", "ahead-d"}) clearOutside(key);
  }
  void TearDown() override {
    for (const char* key : {"ahead-a", "ahead-b", "ahead-c", "ahead-d"}) clearOutside(key);
  }
};

TEST_F(SecureStoreReadAheadTest, FirstReadsAreAnsweredAtOnceOnceTheSearchIsIn) {
  storeOutside("ahead-a", "first");
  storeOutside("ahead-b", "second");
  const auto store = facilities::openReadAheadSecureStore();
  EXPECT_EQ(runUntilComplete(store->read("ahead-a")), "first");

  // The search is in: the other keys' first reads need no round trip, a
  // missing key included.
  auto b = store->read("ahead-b");
  auto missing = store->read("ahead-c");
  ASSERT_TRUE(b.isReady());
  ASSERT_TRUE(missing.isReady());
  EXPECT_EQ(b.get(), "second");
  EXPECT_EQ(missing.get(), std::nullopt);

  // Later reads ask the service, so a change made elsewhere is seen.
  storeOutside("ahead-a", "changed elsewhere");
  EXPECT_EQ(runUntilComplete(store->read("ahead-a")), "changed elsewhere");
}

TEST_F(SecureStoreReadAheadTest, NoReadIsAnsweredWithAValueOlderThanAWriteOrRemoval) {
  storeOutside("ahead-a", "old");
  storeOutside("ahead-d", "old");
  const auto store = facilities::openReadAheadSecureStore();
  // Before the search is in: a write, and a read already waiting when its
  // key is then written.
  auto written = store->write("ahead-a", "new");
  auto waiting = store->read("ahead-d");
  auto rewritten = store->write("ahead-d", "newer");
  EXPECT_EQ(runUntilComplete(store->read("ahead-a")), "new");
  EXPECT_EQ(runUntilComplete(std::move(waiting)), "newer");
  runUntilComplete(std::move(written));
  runUntilComplete(std::move(rewritten));

  // After the search is in: keys written or removed before their first read.
  // (A removal is not raced against the search here: libsecret's search
  // reports an item deleted while it loads it twice, with a critical.)
  storeOutside("ahead-b", "old");
  storeOutside("ahead-c", "old");
  const auto later = facilities::openReadAheadSecureStore();
  EXPECT_EQ(runUntilComplete(later->read("ahead-a")), "new");
  runUntilComplete(later->write("ahead-c", "new"));
  runUntilComplete(later->remove("ahead-b"));
  EXPECT_EQ(runUntilComplete(later->read("ahead-c")), "new");
  EXPECT_EQ(runUntilComplete(later->read("ahead-b")), std::nullopt);
}

}  // namespace
