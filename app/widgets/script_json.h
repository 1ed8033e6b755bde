// Chart and dashboard data handed to a page inside a script call.
#pragma once

#include <string>
#include <string_view>

namespace sorvane {

// `json` made fit to stand between single quotes in a script call: backslashes
// doubled, then single quotes escaped, then U+2028 and U+2029 written as \u
// escapes. The page receives the unchanged JSON text as a string.
std::string escapeJsonForJs(std::string_view json);

}  // namespace sorvane
