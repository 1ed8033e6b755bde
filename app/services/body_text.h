// Turning a response body into text.
#pragma once

#include <string>
#include <string_view>

namespace sorvane {

// A body as UTF-8 text by the charset named in `contentType`: that charset
// when it names one this system can convert, UTF-8 for application/json
// without one, Latin-1 otherwise. Never fails: bytes that are invalid in a
// named charset fall back to Latin-1, invalid UTF-8 becomes U+FFFD.
std::string decodeBodyText(std::string_view contentType, std::string_view bytes);

}  // namespace sorvane
