// The debug output: diagnostics for developers, never shown to users.
#pragma once

#include <string_view>

namespace sorvane {

// Writes one line to standard error.
void debugPrint(std::string_view message);

}  // namespace sorvane
