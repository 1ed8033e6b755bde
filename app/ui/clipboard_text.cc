#include "ui/clipboard_text.h"

#include <gtk/gtk.h>

namespace sorvane {

void copyText(Gtk::Widget& source, const std::string& text) {
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gtk_widget_get_display(source.gobj()), GDK_SELECTION_CLIPBOARD);
  // Setting text also marks it for keeping in all its forms; the store
  // itself is left to the application's shutdown.
  gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
}

}  // namespace sorvane
