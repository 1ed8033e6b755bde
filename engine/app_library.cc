#include "engine/app_library.h"

#include <dlfcn.h>

namespace engine {

void* applicationLibrarySymbol(const std::string& path, const char* symbol, std::string& error) {
  // A plain, local open: the library shares the program's copies of every
  // library (one std::cerr, one allocator, one type registry). Its toolkit
  // bindings bind their functions lazily, as they would in any program; the
  // library itself is linked to bind all of its own symbols on load, so a
  // missing one fails here, with the loader's message, rather than in the
  // middle of a session.
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    error = dlerror();
    return nullptr;
  }
  void* address = dlsym(handle, symbol);
  if (address == nullptr) error = std::string("no symbol ") + symbol;
  return address;
}

}  // namespace engine
