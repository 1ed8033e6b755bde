// The yardstick: a bare GTK 3 window with one label, the least any GTK
// program pays to put a window on screen.
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Sorvane");
  gtk_window_set_default_size(GTK_WINDOW(window), 1512, 895);
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("Sorvane"));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
