// Files the client caches for itself (emoji pictures, notification icons).
// They live in a directory of this user's alone, not the shared temporary
// directory, where another user could plant or read them, and are written
// whole or not at all, so a reader never sees half a picture.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/future.h"

namespace sorvane {

// $XDG_CACHE_HOME/<application id>, created (owner only) when missing; none
// when it cannot be made.
std::optional<std::string> privateCacheDirectory();

// Replaces `path` with `bytes` through a temporary file beside it and a
// rename; owner-only permissions. False when that failed.
bool writeCacheFile(const std::string& path, std::string_view bytes);

// The same on a worker thread, completing on the main loop: the write waits
// for the disk (the file is flushed before the rename), which must not hold
// the interface.
Future<bool> writeCacheFileInBackground(std::string path, std::string bytes);

// Whether `path` exists and was modified less than `maxAge` ago.
bool cacheFileFresh(const std::string& path, std::chrono::seconds maxAge);

}  // namespace sorvane
