/*
 * Builds the runner's GTK application, from the command line to a window that appears only once it
 * has something to draw. The local command line handler stores the arguments, registers the
 * application, which runs startup, and then activates it. Activation creates the window, hands the
 * stored arguments to the engine project, puts the engine view in the window and registers the
 * facilities on it. The window stays hidden until the view's first-frame signal. The argument copy
 * lives in the application object until dispose, so it must be stored before activation reads it.
 */
#include "runner/my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <string>
#include <vector>

#include "engine/engine_project.h"
#include "engine/engine_view.h"
#include "facilities/fullscreen/fullscreen.h"
#include "facilities/screen_info/screen_info.h"
#include "facilities/secure_store/secure_store.h"
#include "facilities/tray/tray.h"
#include "facilities/url_launcher/url_launcher.h"
#include "facilities/web_view/web_view.h"
#include "facilities/window_manager/window_manager.h"
#include "runner/runner_config.h"

// GObject zero-fills the instance, so entryPointArguments is null until the command line handler
// sets it.
struct _MyApplication {
  GtkApplication parent_instance;
  gchar** entryPointArguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

constexpr char kTitle[] = "Sorvane";

// Connected with the swapped form, which is why the application comes first and the emitting view
// last.
void firstFrameCallback(MyApplication* self, EngineView* view) {
  gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

// Registered in this order; the application library looks them up by name.
void registerFacilities(EngineView* view) {
  engine::FacilityRegistry* registry = engine_view_get_registry(view);
  const struct {
    const char* name;
    void (*registerFacility)(engine::Registrar&);
  } facilities[] = {
      {facilities::kSecureStoreName, facilities::registerSecureStore},
      {facilities::kFullscreenName, facilities::registerFullscreen},
      {facilities::kScreenInfoName, facilities::registerScreenInfo},
      {facilities::kTrayName, facilities::registerTray},
      {facilities::kUrlLauncherName, facilities::registerUrlLauncher},
      {facilities::kWebViewName, facilities::registerWebView},
      {facilities::kWindowManagerName, facilities::registerWindowManager},
  };
  for (const auto& facility : facilities) {
    auto registrar = registry->registrarFor(facility.name);
    facility.registerFacility(*registrar);
  }
}

// GNOME Shell draws client-side title bars well; other X11 window managers get
// their own decoration, and Wayland compositors expect the header bar.
bool useHeaderBar(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    const gchar* wmName = gdk_x11_screen_get_window_manager_name(screen);
    // g_strcmp0 accepts a null name, which then counts as another window manager.
    return g_strcmp0(wmName, "GNOME Shell") == 0;
  }
#endif
  return true;
}

void myApplicationActivate(GApplication* application) {
  auto* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  if (useHeaderBar(window)) {
    GtkHeaderBar* headerBar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(headerBar));
    gtk_header_bar_set_title(headerBar, kTitle);
    gtk_header_bar_set_show_close_button(headerBar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(headerBar));
  } else {
    gtk_window_set_title(window, kTitle);
  }

  gtk_window_set_default_size(window, 1280, 720);

  // Owned by this function and deleted at its end, so the view must not need it after activation.
  auto* project = new engine::EngineProject();
  std::vector<std::string> arguments;
  for (gchar** arg = self->entryPointArguments; arg != nullptr && *arg != nullptr; ++arg) {
    arguments.emplace_back(*arg);
  }
  project->setEntryPointArguments(std::move(arguments));

  EngineView* view = engine_view_new(project);
  GdkRGBA background;
  gdk_rgba_parse(&background, "#000000");
  engine_view_set_background_color(view, &background);
  // Only marks the view visible; its toplevel is still hidden, so nothing appears yet.
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(firstFrameCallback), self);
  // Realizing also realizes the parents, so the view must already be in the window. The
  // first-frame handler is connected before this so that no early frame is missed.
  gtk_widget_realize(GTK_WIDGET(view));

  registerFacilities(view);

  gtk_widget_grab_focus(GTK_WIDGET(view));
  delete project;
}

// Returning TRUE tells GApplication that the command line is dealt with, and g_application_run
// then uses exitStatus.
gboolean myApplicationLocalCommandLine(GApplication* application, gchar*** arguments,
                                       int* exitStatus) {
  auto* self = MY_APPLICATION(application);
  // The application library receives the arguments without the program path.
  self->entryPointArguments = g_strdupv(*arguments + 1);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exitStatus = 1;
    return TRUE;
  }

  // Runs myApplicationActivate; the window it adds keeps the main loop alive afterwards.
  g_application_activate(application);
  *exitStatus = 0;
  return TRUE;
}

// The parent's startup initializes GTK, so this must chain up before any widget is made.
void myApplicationStartup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

void myApplicationShutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

void myApplicationDispose(GObject* object) {
  auto* self = MY_APPLICATION(object);
  // Dispose may run more than once; clearing the pointer prevents a second free.
  g_clear_pointer(&self->entryPointArguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

}  // namespace

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = myApplicationActivate;
  G_APPLICATION_CLASS(klass)->local_command_line = myApplicationLocalCommandLine;
  G_APPLICATION_CLASS(klass)->startup = myApplicationStartup;
  G_APPLICATION_CLASS(klass)->shutdown = myApplicationShutdown;
  G_OBJECT_CLASS(klass)->dispose = myApplicationDispose;
}

static void my_application_init(MyApplication* self) {}

MyApplication* my_application_new() {
  g_set_prgname(kApplicationId);
  // Non-unique: each launch is its own instance and never hands its activation to a running one.
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", kApplicationId,
                                     "flags", G_APPLICATION_NON_UNIQUE, nullptr));
}

// The array still belongs to the application; callers must not free it.
gchar** my_application_get_entry_point_arguments(MyApplication* self) {
  return self->entryPointArguments;
}
