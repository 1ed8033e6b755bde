// The minimum client version the service may announce on any response. While
// the running client is below it, the shell shows only the forced-update
// screen; a later response naming a version the client meets lifts it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/future.h"
#include "core/observable.h"

namespace sorvane {

// Response headers with lower-case names.
using HttpHeaders = std::map<std::string, std::string>;

// The version the client must at least have, or none; never persisted.
ObservableValue<std::optional<std::string>>& forceUpdateMinVersion();

// Reads "x-min-app-version-desktop" from a response's headers. Without the
// header (or with an empty value) the requirement stays as it was.
Future<void> checkForceUpdateHeaders(HttpHeaders headers);

// The dotted decimal pieces of a version, one that is not a number counting
// as 0: "1.6.0-beta" gives 1, 6, 0. The update checker compares these too.
std::vector<std::int64_t> dottedSegments(std::string_view version);
// Below zero, zero or above as `a` is older than, the same as or newer than
// `b`, segment by segment, a missing segment counting as 0.
int compareSegments(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b);

// "1.4.2+37" gives 1, 4, 2, 37; "1.5.0" gives 1, 5, 0, 0. A piece that is not
// a decimal number counts as 0.
std::vector<std::int64_t> _versionSegments(std::string_view version);

// Compares segment by segment, a missing segment counting as 0.
bool _isBelowMinVersion(std::string_view current, std::string_view minimum);

// The running version with its build number, "1.4.2+37"; read once.
const std::string& _currentVersion();

namespace detail {

// The rule behind checkForceUpdateHeaders, for a given running version.
void applyMinVersionHeader(const HttpHeaders& headers, const std::string& currentVersion);

}  // namespace detail

}  // namespace sorvane
