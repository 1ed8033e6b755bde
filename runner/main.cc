#include <fontconfig/fontconfig.h>
#include <glib.h>

#include "facilities/secure_store/secure_store.h"
#include "facilities/web_view/web_view.h"
#include "runner/my_application.h"

int main(int argc, char** argv) {
  // The store reads its items ahead while the toolkit starts: start-up's
  // reads of the saved geometry and the session are answered from them.
  facilities::connectSecureStore();
  // Fontconfig's first use loads its configuration and font caches; done
  // here on a thread of its own, it is ready when the theme's font check and
  // the first text layout need it.
  g_thread_unref(g_thread_new(
      "fontconfig", [](gpointer) -> gpointer { return GINT_TO_POINTER(FcInit()); }, nullptr));
  facilities::prepareWebProcesses();
  g_autoptr(MyApplication) app = my_application_new();
  return g_application_run(G_APPLICATION(app), argc, argv);
}
