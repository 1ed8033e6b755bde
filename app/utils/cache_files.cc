#include "utils/cache_files.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "build_config.h"

namespace sorvane {

std::optional<std::string> privateCacheDirectory() {
  gchar* directory = g_build_filename(g_get_user_cache_dir(), kApplicationId, nullptr);
  std::string path(directory);
  g_free(directory);
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return std::nullopt;
  // A directory left by someone else, or opened up since, is not ours to use.
  GStatBuf info;
  if (g_stat(path.c_str(), &info) != 0 || info.st_uid != getuid() || (info.st_mode & 0077) != 0) {
    return std::nullopt;
  }
  return path;
}

bool writeCacheFile(const std::string& path, std::string_view bytes) {
  return g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr) != FALSE;
}

namespace {

struct PendingWrite {
  std::string path;
  std::string bytes;
  Completer<bool> done;
};

}  // namespace

Future<bool> writeCacheFileInBackground(std::string path, std::string bytes) {
  auto* pending = new PendingWrite{std::move(path), std::move(bytes), {}};
  Future<bool> done = pending->done.future();
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* finished = static_cast<PendingWrite*>(data);
        const bool written = g_task_propagate_boolean(G_TASK(result), nullptr) != FALSE;
        finished->done.complete(written);
        delete finished;
      },
      pending);
  g_task_set_task_data(task, pending, nullptr);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    const auto* write = static_cast<const PendingWrite*>(data);
    g_task_return_boolean(running, writeCacheFile(write->path, write->bytes) ? TRUE : FALSE);
  });
  g_object_unref(task);
  return done;
}

bool cacheFileFresh(const std::string& path, std::chrono::seconds maxAge) {
  GStatBuf info;
  if (g_stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto modified = std::chrono::system_clock::from_time_t(info.st_mtime);
  return std::chrono::system_clock::now() - modified < maxAge;
}

}  // namespace sorvane
