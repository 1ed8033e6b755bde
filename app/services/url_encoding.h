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

// An identifier that goes into a query as it is, except for the characters
// that would change the query it is in or that an address cannot hold,
// which become %XX of their UTF-8 bytes: "&", "=", ";", "+", "#", every "%"
// (an id that looks escaped reaches the service as written, not decoded),
// blanks, control characters, non-ASCII, and the other characters RFC 3986
// leaves out of a query ("\"", "<", ">", "[", "\\", "]", "^", "`", "{", "|",
// "}"). Whatever the id holds, it stays the value of its one member.
std::string encodeQueryId(std::string_view id);

// A form-urlencoded query value: like encodeQueryComponent, but a space
// becomes "+".
std::string encodeFormComponent(std::string_view value);

}  // namespace sorvane
