// Stands in for the application library: records what the engine hands to
// the entry point, draws one frame, and closes the window once it is shown.
#include <gtk/gtk.h>

#include "engine/engine_view.h"

extern "C" {

// Filled by the entry point; read by the test through the process.
__attribute__((visibility("default"))) std::vector<std::string>* probe_arguments = nullptr;
__attribute__((visibility("default"))) bool probe_window_was_visible = false;

__attribute__((visibility("default"))) void sorvane_app_main(engine::EngineHost* host) {
  static std::vector<std::string> received;
  received = host->arguments();
  probe_arguments = &received;
  host->setContent(gtk_label_new("probe"));
  host->whenFirstFrameRasterized([host] {
    GtkWidget* window = gtk_widget_get_toplevel(host->view());
    probe_window_was_visible = gtk_widget_get_visible(window);
    gtk_widget_destroy(window);
  });
}
}
