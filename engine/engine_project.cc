/*
 * Derives paths from the executable's location, or from the working directory when the link cannot
 * be read.
 */
#include "engine/engine_project.h"

#include <glib.h>

#include <memory>

namespace engine {

std::string programDirectory() {
  std::unique_ptr<gchar, decltype(&g_free)> exe(g_file_read_link("/proc/self/exe", nullptr),
                                                &g_free);
  if (!exe) return ".";
  std::unique_ptr<gchar, decltype(&g_free)> dir(g_path_get_dirname(exe.get()), &g_free);
  return dir.get();
}

EngineProject::EngineProject() {
  const std::string dir = programDirectory();
  // A program at /opt/demo/run gets /opt/demo/lib/libapp.so.
  libraryPath_ = dir + "/lib/libapp.so";
  assetsPath_ = dir + "/data/assets";
}

}  // namespace engine
