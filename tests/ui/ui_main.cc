// Tests of real widgets on a real display (Xvfb in the test command).
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include "facilities/web_view/web_view.h"
#include "platform.h"
#include "services/update_service.h"
#include "support/test_http_server.h"

int main(int argc, char** argv) {
  // Web views run as in the client.
  facilities::prepareWebProcesses();
  ::testing::InitGoogleTest(&argc, argv);
  // ctest asks for the list of tests where there may be no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "These tests need a display (run them through the test command).\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  // Shells started here check for updates: at an address where nothing
  // answers, not at a dev service someone may be running.
  sorvane::UpdateService::setFeedUrl(
      "http://127.0.0.1:" + std::to_string(sorvane::testing::closedLoopbackPort()) +
      "/desktop/p/latest.json");
  // A fresh, empty working folder however the program was started (from the
  // checkout, the build tree or anywhere): an installed client is started
  // from anywhere, so a view that opens its files relative to the working
  // folder must fail here.
  gchar* folder = g_dir_make_tmp("sorvane-ui-tests-XXXXXX", nullptr);
  if (folder == nullptr || g_chdir(folder) != 0) {
    fprintf(stderr, "Cannot enter a working folder of its own.\n");
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  if (g_chdir("/") == 0) g_rmdir(folder);
  g_free(folder);
  return result;
}
