/*
 * Exercises the cache helpers on real files under the user's cache directory. Both tests obtain
 * the directory from the helper itself, then check permission bits, whole-file replacement,
 * background writes and age limits. They share that one directory on disk, so a test that changes
 * its mode has to restore it.
 */
#include "utils/cache_files.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "support/main_loop.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;

// Reads in binary mode so embedded NUL bytes survive; a file that cannot be opened yields an empty
// string.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CacheFiles, LiveInAPrivateDirectoryAndAreReplacedWhole) {
  const auto directory = privateCacheDirectory();
  ASSERT_TRUE(directory);
  EXPECT_EQ(directory->rfind(g_get_user_cache_dir(), 0), 0u) << *directory;
  GStatBuf info;
  ASSERT_EQ(g_stat(directory->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const std::string path = *directory + "/picture.png";
  // The explicit length of 11 (5 + 1 + 5) keeps the bytes after the NUL, which a plain C string
  // would lose.
  ASSERT_TRUE(writeCacheFile(path, std::string("first\0bytes", 11)));
  EXPECT_EQ(contents(path), std::string("first\0bytes", 11));
  ASSERT_TRUE(writeCacheFile(path, "second"));
  EXPECT_EQ(contents(path), "second");
  ASSERT_EQ(g_stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(writeCacheFile(*directory + "/missing/dir/file", "x"));

  // Off the main loop, the same.
  EXPECT_TRUE(testing::runUntilComplete(writeCacheFileInBackground(path, "third")));
  EXPECT_EQ(contents(path), "third");
  EXPECT_FALSE(
      testing::runUntilComplete(writeCacheFileInBackground(*directory + "/missing/dir/file", "x")));

  // Fresh for a day after it was written, stale after.
  EXPECT_TRUE(cacheFileFresh(path, 24h));
  utimbuf old{};
  // Backdates the file to five seconds past the 24-hour limit, so the test need not wait.
  old.actime = old.modtime = std::time(nullptr) - 24 * 3600 - 5;
  ASSERT_EQ(utime(path.c_str(), &old), 0);
  EXPECT_FALSE(cacheFileFresh(path, 24h));
  EXPECT_FALSE(cacheFileFresh(*directory + "/never-written.png", 24h));
  EXPECT_FALSE(cacheFileFresh(*directory, 24h)) << "a directory is no cached file";
}

TEST(CacheFiles, ADirectoryOthersCanReachIsNotUsed) {
  const auto directory = privateCacheDirectory();
  ASSERT_TRUE(directory);
  ASSERT_EQ(g_chmod(directory->c_str(), 0777), 0);
  EXPECT_FALSE(privateCacheDirectory());
  // Without this restore, later users of the directory would be refused too.
  ASSERT_EQ(g_chmod(directory->c_str(), 0700), 0);
  EXPECT_TRUE(privateCacheDirectory());
}

}  // namespace
}  // namespace sorvane
