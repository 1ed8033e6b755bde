/*
 * Prepares an owner-only cache directory, replaces files whole and judges their age. Failures come
 * back as an empty optional or false, without a reason. The background write owns its path and
 * bytes, so the caller's strings may go before the worker runs.
 */
#include "utils/cache_files.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "build_config.h"
#include "core/worker.h"

namespace sorvane {

std::optional<std::string> privateCacheDirectory() {
  gchar* directory = g_build_filename(g_get_user_cache_dir(), kApplicationId, nullptr);
  std::string path(directory);
  g_free(directory);
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return std::nullopt;
  // A directory left by someone else, or opened up since, is not ours to use.
  GStatBuf info;
  // Creation also succeeds for an existing directory, whatever its mode, hence this check: 0700
  // passes, while 0750 fails because 0750 & 0077 is 0050.
  if (g_stat(path.c_str(), &info) != 0 || info.st_uid != getuid() || (info.st_mode & 0077) != 0) {
    return std::nullopt;
  }
  return path;
}

bool writeCacheFile(const std::string& path, std::string_view bytes) {
  return g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr) != FALSE;
}

Future<bool> writeCacheFileInBackground(std::string path, std::string bytes) {
  return onWorker<bool>(
      [path = std::move(path), bytes = std::move(bytes)] { return writeCacheFile(path, bytes); });
}

bool cacheFileFresh(const std::string& path, std::chrono::seconds maxAge) {
  GStatBuf info;
  if (g_stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const auto modified = std::chrono::system_clock::from_time_t(info.st_mtime);
  // The limit is exclusive: with a maxAge of 60, an age of 59 seconds is fresh and 60 is not.
  return std::chrono::system_clock::now() - modified < maxAge;
}

}  // namespace sorvane
