// Tests of real widgets on a real display (Xvfb in the test command).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include "platform.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "These tests need a display (run them through the test command).\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  return RUN_ALL_TESTS();
}
