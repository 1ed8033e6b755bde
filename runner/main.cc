#include "facilities/secure_store/secure_store.h"
#include "facilities/web_view/web_view.h"
#include "runner/my_application.h"

int main(int argc, char** argv) {
  // The store reads its items ahead while the toolkit starts: start-up's
  // reads of the saved geometry and the session are answered from them.
  facilities::connectSecureStore();
  facilities::prepareWebProcesses();
  g_autoptr(MyApplication) app = my_application_new();
  return g_application_run(G_APPLICATION(app), argc, argv);
}
