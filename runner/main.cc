#include "facilities/secure_store/secure_store.h"
#include "facilities/web_view/web_view.h"
#include "runner/my_application.h"

int main(int argc, char** argv) {
  facilities::prepareWebProcesses();
  // The Secret Service handshake overlaps the toolkit's start-up, before
  // start-up reads the saved geometry.
  facilities::connectSecureStore();
  g_autoptr(MyApplication) app = my_application_new();
  return g_application_run(G_APPLICATION(app), argc, argv);
}
