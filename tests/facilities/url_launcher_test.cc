// The launcher against a desktop whose one handler claims every scheme we
// try, so that anything refused was refused by the launcher itself.
#include "facilities/url_launcher/url_launcher.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "environment.h"
#include "support/main_loop.h"

namespace {

using facilities::UrlLauncher;
using sorvane::testing::iterateUntil;
using sorvane::testing::runUntilComplete;

constexpr const char* kSchemes[] = {"http", "https", "mailto", "javascript", "file", "ftp", "data"};

class UrlLauncherTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the handler is in place before a launch
  // looks for one. The scratch directory holds the XDG data and config homes, where GIO finds the
  // desktop file and the list of defaults.
  static void SetUpTestSuite() {
    const std::string& home = facility_test::scratchDirectory();
    const std::string handler = home + "/open-handler.sh";
    // The script appends its first argument as a line, so the file is a log of every launch and
    // not just the last.
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << launchedFile() << "\n";
    chmod(handler.c_str(), 0755);

    std::filesystem::create_directories(home + "/data/applications");
    std::ofstream desktop(home + "/data/applications/test-opener.desktop");
    desktop << "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" << handler
            << " %u\nMimeType=";
    std::ofstream defaults(home + "/config/mimeapps.list");
    defaults << "[Default Applications]\n";
    for (const char* scheme : kSchemes) {
      desktop << "x-scheme-handler/" << scheme << ";";
      defaults << "x-scheme-handler/" << scheme << "=test-opener.desktop\n";
    }
    desktop << "\n";
  }

  static std::string launchedFile() { return facility_test::scratchDirectory() + "/launched"; }

  // Gives an empty string while the file does not exist, which is so until the handler has first
  // run.
  static std::string launched() {
    std::ifstream in(launchedFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void SetUp() override {
    facilities::registerUrlLauncher(*registry.registrarFor(facilities::kUrlLauncherName));
    launcher = registry.get<UrlLauncher>(facilities::kUrlLauncherName);
    ASSERT_NE(launcher, nullptr);
  }

  engine::FacilityRegistry registry{nullptr};
  std::shared_ptr<UrlLauncher> launcher;
};

// The scheme may be in capitals, and a port or an escape such as %C3%A9 is fine, but raw non-ASCII
// bytes are refused, as is %zz, which is no valid escape. Some literals are split because a hex
// escape takes in each hex digit that follows: \xA0 with a b straight after it would be read as
// one escape.
TEST_F(UrlLauncherTest, OnlyWellFormedWebAddressesCanBeLaunched) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://sorvane.app/help", true},
      {"http://127.0.0.1:8787/x", true},
      {"HTTP://EXAMPLE.ORG", true},
      {"https://example.com/a%20b?q=1&r=%C3%A9#top", true},
      {"mailto:support@sorvane.app", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.org/file", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"https", false},
      {"", false},
      {"//example.org/no-scheme", false},
      {"https:no-host", false},
      {"https:///no-host", false},
      {"https://example.com/%zz", false},
      // What a handler could take for further arguments or another address.
      {"https://example.com/a b\n--new-window file:///etc/passwd", false},
      {"https://example.com/a\tb", false},
      {"https://example.com/a\rb", false},
      {"https://example.com/a\x7f", false},
      {"https://example.com/a\xC2\xA0"
       "b",
       false},
      {"https://example.com/a\xE2\x80\xA8"
       "b",
       false},
      {"https://example.com/\xE2\x80\xAEgnp.exe", false},
      {"https://example.com/\xC3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launcher->canLaunch(c.url), c.allowed) << c.url;
  }
}

TEST_F(UrlLauncherTest, LaunchStartsTheHandlerOnlyForAllowedAddresses) {
  // The handler reports through a file; watching it wakes the main loop.
  GFile* file = g_file_new_for_path(launchedFile().c_str());
  GFileMonitor* monitor = g_file_monitor_file(file, G_FILE_MONITOR_NONE, nullptr, nullptr);
  EXPECT_FALSE(runUntilComplete(launcher->launch("javascript:alert(1)")));
  EXPECT_FALSE(runUntilComplete(launcher->launch("file:///etc/passwd")));
  EXPECT_FALSE(runUntilComplete(launcher->launch("https://a.example/x y\n--new-window file:///")));
  EXPECT_TRUE(runUntilComplete(launcher->launch("HTTPS://sorvane.app/a?b=c&d")));
  // The handler is a process of its own and may write its line after launch has completed, so the
  // test waits for the file.
  ASSERT_TRUE(iterateUntil([] { return !launched().empty(); }));
  // Compares the whole log, so a refused address that had been logged before would show as a
  // further line. It also shows that the scheme arrives in lower case and that ? and & pass
  // through within one argument.
  EXPECT_EQ(launched(), "https://sorvane.app/a?b=c&d\n")
      << "only the allowed address reached a handler";
  g_object_unref(monitor);
  g_object_unref(file);
}

}  // namespace
