// Where the engine finds the application library and its assets, and the
// arguments it hands to the application's entry point.
#pragma once

#include <string>
#include <vector>

namespace engine {

class EngineProject {
 public:
  // Locations relative to the running program: lib/libapp.so and
  // data/assets beside it (the same in the build tree and the bundle).
  EngineProject();

  [[nodiscard]] const std::vector<std::string>& entryPointArguments() const { return arguments_; }
  void setEntryPointArguments(std::vector<std::string> arguments) {
    arguments_ = std::move(arguments);
  }

  [[nodiscard]] const std::string& applicationLibraryPath() const { return libraryPath_; }
  // An empty path hosts no application: the caller drives the view itself
  // (tests of the application library do).
  void setApplicationLibraryPath(std::string path) { libraryPath_ = std::move(path); }
  void setAssetsPath(std::string path) { assetsPath_ = std::move(path); }
  [[nodiscard]] const std::string& assetsPath() const { return assetsPath_; }

 private:
  std::vector<std::string> arguments_;
  std::string libraryPath_;
  std::string assetsPath_;
};

// Directory of the running program (from /proc/self/exe).
std::string programDirectory();

}  // namespace engine
