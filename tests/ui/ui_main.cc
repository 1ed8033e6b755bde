// Tests of real widgets on a real display (Xvfb in the test command).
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
  return RUN_ALL_TESTS();
}
