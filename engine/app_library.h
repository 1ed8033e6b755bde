// Opening the application library and finding its entry point.
#pragma once

#include <string>

namespace engine {

// The address of `symbol` in the library at `path`, or null with the reason
// in `error`. The library stays loaded for the life of the process.
void* applicationLibrarySymbol(const std::string& path, const char* symbol, std::string& error);

}  // namespace engine
