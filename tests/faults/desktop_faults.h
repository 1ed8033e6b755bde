// What the desktop fault cases share: the client as the runner starts it,
// with every native facility over the real desktop services of the test's
// bus, and the checks that nothing secret reached a file.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/timer_source.h"
#include "engine/engine_project.h"
#include "engine/engine_view.h"
#include "facilities/fullscreen/fullscreen.h"
#include "facilities/screen_info/screen_info.h"
#include "facilities/secure_store/secure_store.h"
#include "facilities/tray/tray.h"
#include "facilities/url_launcher/url_launcher.h"
#include "facilities/web_view/web_view.h"
#include "facilities/window_manager/window_manager.h"
#include "main.h"
#include "platform.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"

// The application library's entry point, as the engine calls it.
extern "C" void sorvane_app_main(engine::EngineHost* host);

namespace sorvane::faults {

// Set by the test command for the cases that bring a session bus of their
// own, where no Secret Service can be activated.
inline bool onBareBus() { return g_getenv("SORVANE_BARE_BUS") != nullptr; }

// Every message logged through GLib since the program started, whatever its
// level (debug included), from any thread: recordGLibLog() is the log writer.
struct GLibLog {
  std::mutex mutex;
  std::vector<std::string> messages;
};
inline GLibLog& glibLog() {
  static auto* log = new GLibLog;
  return *log;
}
inline GLogWriterOutput recordGLibLog(GLogLevelFlags level, const GLogField* fields, gsize count,
                                      gpointer data) {
  for (gsize i = 0; i < count; ++i) {
    if (g_strcmp0(fields[i].key, "MESSAGE") != 0 || fields[i].value == nullptr) continue;
    const auto* text = static_cast<const char*>(fields[i].value);
    const std::lock_guard<std::mutex> lock(glibLog().mutex);
    glibLog().messages.emplace_back(
        fields[i].length < 0 ? std::string(text)
                             : std::string(text, static_cast<std::size_t>(fields[i].length)));
  }
  return g_log_writer_default(level, fields, count, data);
}

// The client's timers run on a clock the cases move. It lives as long as the
// process: one start's root is only replaced by the next start.
inline testing::ManualTimerSource& clock() {
  static auto* source = new testing::ManualTimerSource;
  return *source;
}

// A main window as the runner builds it, with the runner's facilities
// registered on its view, started through the library's entry point.
class RunningClient {
 public:
  RunningClient() {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    engine::EngineProject project;
    project.setApplicationLibraryPath("");
    project.setAssetsPath(SORVANE_TEST_ASSETS_DIR);
    view_ = engine_view_new(&project);
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect_swapped(view_, "first-frame", G_CALLBACK(gtk_widget_show), window_);
    gtk_widget_realize(GTK_WIDGET(view_));
    auto& registry = *engine_view_get_registry(view_);
    const struct {
      const char* name;
      void (*add)(engine::Registrar&);
    } all[] = {
        {facilities::kSecureStoreName, facilities::registerSecureStore},
        {facilities::kFullscreenName, facilities::registerFullscreen},
        {facilities::kScreenInfoName, facilities::registerScreenInfo},
        {facilities::kTrayName, facilities::registerTray},
        {facilities::kUrlLauncherName, facilities::registerUrlLauncher},
        {facilities::kWebViewName, facilities::registerWebView},
        {facilities::kWindowManagerName, facilities::registerWindowManager},
    };
    for (const auto& facility : all) facility.add(*registry.registrarFor(facility.name));
    host_ = std::make_unique<engine::EngineHost>(view_);
  }
  ~RunningClient() {
    if (GTK_IS_WIDGET(window_)) gtk_widget_destroy(GTK_WIDGET(window_));
    testing::drainMainLoop();
  }
  RunningClient(const RunningClient&) = delete;
  RunningClient& operator=(const RunningClient&) = delete;

  // Starts the client and waits until its window is shown and focused.
  ::testing::AssertionResult start() {
    sorvane_app_main(host_.get());
    auto shown = testing::iterateUntil([&] { return gtk_window_is_active(window_); });
    gdk_display_sync(gdk_display_get_default());
    testing::drainMainLoop();
    return shown;
  }

  GtkWindow* gtk() { return window_; }
  [[nodiscard]] bool visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
  // The widget the library put into the view, by name.
  GtkWidget* find(const char* name) { return findIn(GTK_WIDGET(view_), name); }

 private:
  static GtkWidget* findIn(GtkWidget* widget, const char* name) {
    if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* it = children; it != nullptr && found == nullptr; it = it->next) {
      found = findIn(GTK_WIDGET(it->data), name);
    }
    g_list_free(children);
    return found;
  }

  GtkWindow* window_;
  EngineView* view_;
  std::unique_ptr<engine::EngineHost> host_;
  ScopedTimerSource installed_{clock()};
};

// Every regular file under `root` whose content holds `secret`.
inline std::vector<std::string> filesHolding(const std::string& root, const std::string& secret) {
  std::vector<std::string> found;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    if (content.find(secret) != std::string::npos) found.push_back(it->path().string());
  }
  return found;
}

}  // namespace sorvane::faults
