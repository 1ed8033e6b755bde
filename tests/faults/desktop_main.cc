// The client against desktop peers that misbehave: the Secret Service, the
// notification server, the tray host, the cache directory, WebKit's
// processes. Real widgets on the test display; the program's own bus.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include "desktop_faults.h"
#include "facilities/web_view/web_view.h"
#include "services/update_service.h"
#include "support/keyring.h"
#include "support/test_http_server.h"

int main(int argc, char** argv) {
  facilities::prepareWebProcesses();
  ::testing::InitGoogleTest(&argc, argv);
  // ctest asks for the list of tests where there may be no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // The Secret Service cases bring the bus they misbehave on; the others get
  // a private bus with a keyring of their own before anything connects.
  if (!sorvane::faults::onBareBus()) sorvane::testing::usePrivateKeyring();
  // Before anything logs: the cases look for secrets in every line.
  g_log_set_writer_func(&sorvane::faults::recordGLibLog, nullptr, nullptr);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "These tests need a display (run them through the test command).\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  // Shells started here check for updates where nothing answers.
  sorvane::UpdateService::setFeedUrl(
      "http://127.0.0.1:" + std::to_string(sorvane::testing::closedLoopbackPort()) +
      "/desktop/p/latest.json");
  gchar* folder = g_dir_make_tmp("sorvane-fault-tests-XXXXXX", nullptr);
  if (folder == nullptr || g_chdir(folder) != 0) {
    fprintf(stderr, "Cannot enter a working folder of its own.\n");
    return 1;
  }
  const int result = RUN_ALL_TESTS();
  if (g_chdir("/") == 0) g_rmdir(folder);
  g_free(folder);
  return result;
}
