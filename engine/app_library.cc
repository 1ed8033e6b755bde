#include "engine/app_library.h"

#include <dlfcn.h>
#include <glib.h>

namespace engine {

namespace {

// Whether the library's own dependencies may be searched before the
// program's when its symbols are bound. Loading the C++ bindings binds some
// 60 000 symbols; searched the usual way, each lookup first walks the ~90
// libraries of the program in vain, several milliseconds of start-up. The
// library's own dependencies hold the same definitions (the program's other
// libraries define nothing they use), so the result is the same, except
// where something preloaded replaces shared functions (an allocator, a
// debugging aid): those must stay shared, so then the usual order is kept.
// Sanitizers refuse the own-dependencies-first order outright.
bool ownDependenciesFirst() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#else
  const char* preloaded = g_getenv("LD_PRELOAD");
  return preloaded == nullptr || *preloaded == '\0';
#endif
}

}  // namespace

void* applicationLibrarySymbol(const std::string& path, const char* symbol, std::string& error) {
  // Lazy binding: resolving every function of the library and its bindings
  // up front would cost more start-up time still.
  int flags = RTLD_LAZY | RTLD_LOCAL;
  if (ownDependenciesFirst()) flags |= RTLD_DEEPBIND;
  void* handle = dlopen(path.c_str(), flags);
  if (handle == nullptr) {
    error = dlerror();
    return nullptr;
  }
  void* address = dlsym(handle, symbol);
  if (address == nullptr) error = std::string("no symbol ") + symbol;
  return address;
}

}  // namespace engine
