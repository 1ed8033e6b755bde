// Stands in for the application library: records what the engine hands to
// the entry point, draws one frame, and closes the window once it is shown.
#include <gtk/gtk.h>

#include "engine/engine_view.h"

extern "C" {

// Filled by the entry point; read by the test through the process.
__attribute__((visibility("default"))) std::vector<std::string>* probe_arguments = nullptr;
__attribute__((visibility("default"))) bool probe_window_was_visible = false;
__attribute__((visibility("default"))) std::string* probe_header_bar_title = nullptr;
__attribute__((visibility("default"))) bool probe_header_bar_has_close = false;
__attribute__((visibility("default"))) std::string* probe_window_title = nullptr;

__attribute__((visibility("default"))) void sorvane_app_main(engine::EngineHost* host) {
  static std::vector<std::string> received;
  received = host->arguments();
  probe_arguments = &received;
  host->setContent(gtk_label_new("probe"));
  host->whenFirstFrameRasterized([host] {
    GtkWidget* window = gtk_widget_get_toplevel(host->view());
    probe_window_was_visible = gtk_widget_get_visible(window);
    static std::string headerTitle, windowTitle;
    GtkWidget* titlebar = gtk_window_get_titlebar(GTK_WINDOW(window));
    if (titlebar != nullptr && GTK_IS_HEADER_BAR(titlebar)) {
      const char* title = gtk_header_bar_get_title(GTK_HEADER_BAR(titlebar));
      headerTitle = title != nullptr ? title : "";
      probe_header_bar_title = &headerTitle;
      probe_header_bar_has_close = gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(titlebar));
    }
    const char* title = gtk_window_get_title(GTK_WINDOW(window));
    windowTitle = title != nullptr ? title : "";
    probe_window_title = &windowTitle;
    gtk_widget_destroy(window);
  });
}
}
