#include "environment.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "support/keyring.h"

namespace facility_test {

namespace {

std::string& scratch() {
  static std::string directory;
  return directory;
}

// GLib caches the XDG directories on first use, and the session bus is
// chosen at first connection, so both are set up before any test runs.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    gchar* directory = g_dir_make_tmp("sorvane-facility-tests-XXXXXX", nullptr);
    ASSERT_NE(directory, nullptr);
    scratch() = directory;
    g_free(directory);
    for (const char* sub : {"data", "config", "cache"}) {
      std::filesystem::create_directories(scratch() + "/" + sub);
    }
    g_setenv("XDG_DATA_HOME", (scratch() + "/data").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (scratch() + "/config").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (scratch() + "/cache").c_str(), TRUE);
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    // Before any test connects to the session bus: libsecret's own calls in
    // the tests must reach the same keyring as the facility.
    if (g_getenv(kOwnBusVariable) == nullptr) sorvane::testing::usePrivateKeyring();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(scratch(), ignored);
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

const std::string& scratchDirectory() { return scratch(); }

bool initGtk() {
  static const bool started = gtk_init_check(nullptr, nullptr) != FALSE;
  return started;
}

}  // namespace facility_test
