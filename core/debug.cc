#include "core/debug.h"

#include <cstdio>

namespace sorvane {

void debugPrint(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace sorvane
