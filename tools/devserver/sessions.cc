/*
 * Keeps the known tokens in a set and mirrors them to a file, one per line, when a token is added
 * or removed; with an empty file name they live in memory only.
 */
#include "sessions.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <sstream>

#include "http.h"

namespace devserver {

Sessions::Sessions(std::string file) : file_(std::move(file)) {
  if (file_.empty()) return;
  gchar* contents = nullptr;
  // An unreadable file, as on a first start, leaves the set empty.
  if (!g_file_get_contents(file_.c_str(), &contents, nullptr, nullptr)) return;
  std::istringstream lines(contents);
  g_free(contents);
  for (std::string token; std::getline(lines, token);) {
    if (!token.empty()) tokens_.insert(token);
  }
}

std::string Sessions::open() {
  std::string token = *tokens_.insert(randomToken()).first;
  save();
  return token;
}

void Sessions::close(const std::string& token) {
  if (tokens_.erase(token) > 0) save();
}

std::string Sessions::defaultFile() {
  gchar* path = g_build_filename(g_get_user_cache_dir(), "sorvane-devserver", "sessions", nullptr);
  std::string file(path);
  g_free(path);
  return file;
}

void Sessions::save() const {
  if (file_.empty()) return;
  gchar* directory = g_path_get_dirname(file_.c_str());
  g_mkdir_with_parents(directory, 0700);
  g_free(directory);
  std::string text;
  for (const std::string& token : tokens_) text += token + "\n";
  GError* error = nullptr;
  // The file is replaced as a whole, so an interrupted write does not leave half a list. A failure
  // is only reported: the tokens stay valid until the process ends.
  if (!g_file_set_contents_full(file_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    std::fprintf(stderr, "sorvane-devserver: cannot keep the sessions in %s: %s\n", file_.c_str(),
                 error->message);
    g_error_free(error);
  }
}

}  // namespace devserver
