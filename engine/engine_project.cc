#include "engine/engine_project.h"

#include <glib.h>
#include <gmodule.h>

#include <memory>

namespace engine {

std::string programDirectory() {
  std::unique_ptr<gchar, decltype(&g_free)> exe(g_file_read_link("/proc/self/exe", nullptr),
                                                &g_free);
  if (!exe) return ".";
  std::unique_ptr<gchar, decltype(&g_free)> dir(g_path_get_dirname(exe.get()), &g_free);
  return dir.get();
}

void preloadApplicationLibrary() {
  static bool started = false;
  if (started) return;
  started = true;
  // The module handle is kept for the life of the process: the library stays
  // loaded anyway once the engine has opened it.
  GThread* thread = g_thread_try_new(
      "app-preload",
      [](gpointer) -> gpointer {
        const std::string path = EngineProject().applicationLibraryPath();
        return g_module_open(path.c_str(),
                             static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
      },
      nullptr, nullptr);
  if (thread != nullptr) g_thread_unref(thread);
}

EngineProject::EngineProject() {
  const std::string dir = programDirectory();
  libraryPath_ = dir + "/lib/libapp.so";
  assetsPath_ = dir + "/data/assets";
}

}  // namespace engine
