// Escaping of data (identifiers, stream names, search texts) before it goes
// into a request address, so that no value can add a path segment, end the
// query or smuggle in another parameter.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvane {

// One path segment: everything but letters, digits and "-._~" becomes
// %XX of its UTF-8 bytes (upper-case hex). Throws std::invalid_argument for
// "", "." and "..": no escaping can carry those (addresses treat "%2E%2E" as
// ".."), and sent anyway they would name another resource, such as the
// parent collection.
std::string encodePathSegment(std::string_view segment);

// A query value in the same way: a space becomes %20.
std::string encodeQueryComponent(std::string_view value);

// Text that goes into a query as it is, with only the characters that cannot
// appear in a URL query escaped as %XX of their UTF-8 bytes: blanks, control
// characters, non-ASCII, "#", a "%" that does not start an escape, and the
// other characters RFC 3986 leaves out ("\"", "<", ">", "[", "\\", "]",
// "^", "`", "{", "|", "}"). Separators such as "&" and "=" stay.
std::string escapeForQuery(std::string_view text);

// A form-urlencoded query value: like encodeQueryComponent, but a space
// becomes "+".
std::string encodeFormComponent(std::string_view value);

}  // namespace sorvane
