/*
 * Runs MyApplication inside the test process against the probe library and checks what it was
 * given and what its window looked like, then draws an EngineView into an image to check its
 * background. runWith blocks until the application's main loop ends, then copies the probe
 * library's globals into a RunResult for the tests to compare. Those globals and GDK's state
 * belong to the process, so a window manager must be announced before the first run.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_view.h"
#include "runner/my_application.h"

// Makes the X server report a window manager by that name (fake_wm.cc).
void announceWindowManager(const char* name);

namespace {

// T is the type of the global itself: for a global that is already a pointer, the result is a
// pointer to that pointer and takes two dereferences.
template <typename T>
T* probeSymbol(const char* name) {
  // RTLD_NOLOAD yields a handle only if the run has already loaded the library, so the globals
  // read are the ones it filled. The handle stays open, which keeps the returned address valid.
  void* probe = dlopen((std::string(PROBE_DIR) + "/lib/libapp.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  return probe != nullptr ? static_cast<T*>(dlsym(probe, name)) : nullptr;
}

struct RunResult {
  int status;
  std::vector<std::string> arguments;
  bool windowWasVisible;
  // Empty when no header bar title was recorded; a header bar without a title gives an empty
  // string instead.
  std::optional<std::string> headerBarTitle;
  bool headerBarHasClose;
  std::string windowTitle;
  std::string applicationId;
  GApplicationFlags flags;
};

RunResult runWith(std::vector<std::string> argv) {
  // These pointers lead into argv's own strings, which therefore have to outlive the run. The
  // closing null is not counted: one argument makes two entries but an argc of 1.
  std::vector<char*> raw;
  raw.reserve(argv.size() + 1);
  for (auto& arg : argv) raw.push_back(arg.data());
  raw.push_back(nullptr);
  MyApplication* app = my_application_new();
  RunResult run{};
  run.applicationId = g_application_get_application_id(G_APPLICATION(app));
  run.flags = g_application_get_flags(G_APPLICATION(app));
  // The window of this run must be first shown by the engine's first frame.
  run.status = g_application_run(G_APPLICATION(app), static_cast<int>(argv.size()), raw.data());
  g_object_unref(app);
  // Copied out, because the probe keeps a single static vector that the next run overwrites.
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
  // The empty list also shows that nothing from the first run's three arguments carries over.
  EXPECT_EQ(bare.status, 0);
  EXPECT_TRUE(bare.arguments.empty());
}

// Each window manager case runs in a process of its own: GDK asks for the
// window manager's name once.
TEST(Runner, TitleBarFollowsTheWindowManager) {
  const char* wm = getenv("SORVANE_TEST_WM_NAME");
  if (wm == nullptr) GTEST_SKIP() << "run through ctest, which sets SORVANE_TEST_WM_NAME";
  // An empty name announces nothing, which covers the case of no announcement. This has to precede
  // runWith, where GDK comes up.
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

// The clip a view is drawn with may reach beyond its allocation (into the
// window's client-side shadow on Wayland): only its own area gets the
// background.
TEST(EngineView, PaintsItsBackgroundInsideItsOwnAreaOnly) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  engine::EngineProject project;
  project.setApplicationLibraryPath("");
  GtkWidget* view = GTK_WIDGET(engine_view_new(&project));
  // The view has no parent to own it, so the test takes the floating reference; it outlasts
  // gtk_widget_destroy and is released by the final unref.
  g_object_ref_sink(view);
  const GdkRGBA red{1, 0, 0, 1};
  engine_view_set_background_color(ENGINE_VIEW(view), &red);
  gtk_widget_show(view);
  GtkAllocation allocation{0, 0, 40, 30};
  // Allocated by hand, since no window lays the view out. In the 60 by 50 image this leaves 20
  // pixels free on the right and 20 below, where stray paint would show.
  gtk_widget_size_allocate(view, &allocation);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 50);
  cairo_t* cr = cairo_create(surface);
  gboolean handled = FALSE;
  g_signal_emit_by_name(view, "draw", cr, &handled);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  auto argb = [&](int x, int y) {
    // The stride counts bytes, so the row is found on the byte pointer before the cast to 32-bit
    // pixels.
    const unsigned char* row =
        cairo_image_surface_get_data(surface) +
        static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const guint32*>(row)[x];
  };
  // Opaque red is alpha ff, red ff, then zeros; a new image surface starts at 0. For a 40 by 30
  // view, (39, 29) is the last pixel inside, while x = 40 and y = 30 are the first outside.
  EXPECT_EQ(argb(0, 0), 0xffff0000U);
  EXPECT_EQ(argb(39, 29), 0xffff0000U);
  EXPECT_EQ(argb(40, 10), 0U) << "right of the view";
  EXPECT_EQ(argb(10, 30), 0U) << "below the view";
  EXPECT_EQ(argb(59, 49), 0U);
  cairo_surface_destroy(surface);
  gtk_widget_destroy(view);
  g_object_unref(view);
}

}  // namespace
