#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runner/my_application.h"

// Makes the X server report a window manager by that name (fake_wm.cc).
void announceWindowManager(const char* name);

namespace {

template <typename T>
T* probeSymbol(const char* name) {
  void* probe = dlopen((std::string(PROBE_DIR) + "/lib/libapp.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  return probe != nullptr ? static_cast<T*>(dlsym(probe, name)) : nullptr;
}

struct RunResult {
  int status;
  std::vector<std::string> arguments;
  bool windowWasVisible;
  std::optional<std::string> headerBarTitle;
  bool headerBarHasClose;
  std::string windowTitle;
  std::string applicationId;
  GApplicationFlags flags;
};

RunResult runWith(std::vector<std::string> argv) {
  std::vector<char*> raw;
  for (auto& arg : argv) raw.push_back(arg.data());
  raw.push_back(nullptr);
  MyApplication* app = my_application_new();
  RunResult run{};
  run.applicationId = g_application_get_application_id(G_APPLICATION(app));
  run.flags = g_application_get_flags(G_APPLICATION(app));
  // The window of this run must be first shown by the engine's first frame.
  run.status = g_application_run(G_APPLICATION(app), static_cast<int>(argv.size()), raw.data());
  g_object_unref(app);
  auto** arguments = probeSymbol<std::vector<std::string>*>("probe_arguments");
  if (arguments != nullptr && *arguments != nullptr) run.arguments = **arguments;
  auto* visible = probeSymbol<bool>("probe_window_was_visible");
  run.windowWasVisible = visible != nullptr && *visible;
  if (auto** header = probeSymbol<std::string*>("probe_header_bar_title"); header && *header) {
    run.headerBarTitle = **header;
  }
  run.headerBarHasClose = *probeSymbol<bool>("probe_header_bar_has_close");
  run.windowTitle = **probeSymbol<std::string*>("probe_window_title");
  return run;
}

TEST(Runner, HandsTheArgumentsWithoutTheProgramPathToTheApplication) {
  const RunResult withArguments = runWith({"/opt/sorvane_desktop", "--flag", "two words", "é"});
  EXPECT_EQ(withArguments.status, 0);
  EXPECT_EQ(withArguments.arguments, (std::vector<std::string>{"--flag", "two words", "é"}));
  EXPECT_TRUE(withArguments.windowWasVisible);
  EXPECT_TRUE(g_str_has_suffix(withArguments.applicationId.c_str(), ".sorvane_desktop"));
  EXPECT_STREQ(g_get_prgname(), withArguments.applicationId.c_str());
  EXPECT_EQ(withArguments.flags, G_APPLICATION_NON_UNIQUE);

  // Non-unique: a second start in the same session runs on its own.
  const RunResult bare = runWith({"/opt/sorvane_desktop"});
  EXPECT_EQ(bare.status, 0);
  EXPECT_TRUE(bare.arguments.empty());
}

// Each window manager case runs in a process of its own: GDK asks for the
// window manager's name once.
TEST(Runner, TitleBarFollowsTheWindowManager) {
  const char* wm = getenv("SORVANE_TEST_WM_NAME");
  if (wm == nullptr) GTEST_SKIP() << "run through ctest, which sets SORVANE_TEST_WM_NAME";
  if (strlen(wm) > 0) announceWindowManager(wm);
  const RunResult run = runWith({"/opt/sorvane_desktop"});
  if (std::string(wm) == "GNOME Shell") {
    EXPECT_EQ(run.headerBarTitle, "Sorvane");
    EXPECT_TRUE(run.headerBarHasClose);
  } else {
    EXPECT_FALSE(run.headerBarTitle) << wm;
    EXPECT_EQ(run.windowTitle, "Sorvane");
  }
}

}  // namespace
