#include "engine/engine_project.h"
#include "runner/my_application.h"

int main(int argc, char** argv) {
  // Overlaps loading the application library with the toolkit's start-up.
  engine::preloadApplicationLibrary();
  g_autoptr(MyApplication) app = my_application_new();
  return g_application_run(G_APPLICATION(app), argc, argv);
}
