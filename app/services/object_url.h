// Where a stored object is fetched from, given the key the service names it by.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

// The address of a stored object: base + "/" + the key's segments, each
// percent-encoded; none for a key that is not a plain relative path.
std::optional<std::string> objectUrl(std::string_view base, std::string_view key);

}  // namespace sorvane
