// The GTK application of the runner: one hidden main window holding the
// engine view, shown when the engine has drawn its first frame.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// A new application object with the program's application id; the program
// name is set to the same id first.
MyApplication* my_application_new();

// The arguments handed to the application library: the command line without
// the program path (null before the command line was handled).
gchar** my_application_get_entry_point_arguments(MyApplication* self);

G_END_DECLS
