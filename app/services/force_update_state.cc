/*
 * Turns the minimum version announced in response headers into one process-wide value that
 * listeners observe. The headers and the running version meet in applyMinVersionHeader, which sets
 * or clears that value. Both versions are cut into numbers, the build number last, and compared
 * from the left.
 */
#include "services/force_update_state.h"

#include <algorithm>

#include "config.h"
#include "models/record_fields.h"

namespace sorvane {

namespace {

// Lower-case because the map lookup is exact and the names are stored lower-cased.
constexpr const char* kMinVersionHeader = "x-min-app-version-desktop";

// Empty pieces are kept and empty text still yields one piece, so _versionSegments can call
// front() unchecked.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

}  // namespace

ObservableValue<std::optional<std::string>>& forceUpdateMinVersion() {
  // Never destroyed: listeners may unsubscribe during teardown at exit.
  static auto* value = new ObservableValue<std::optional<std::string>>();
  return *value;
}

std::vector<std::int64_t> dottedSegments(std::string_view version) {
  std::vector<std::int64_t> segments;
  for (const auto piece : split(version, '.')) {
    // A piece that does not parse keeps its place as 0, so later pieces do not shift.
    segments.push_back(fields::parseDecimalInt(piece).value_or(0));
  }
  return segments;
}

int compareSegments(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::int64_t left = i < a.size() ? a[i] : 0;
    const std::int64_t right = i < b.size() ? b[i] : 0;
    if (left != right) return left < right ? -1 : 1;
  }
  return 0;
}

std::vector<std::int64_t> _versionSegments(std::string_view version) {
  const auto plusPieces = split(version, '+');
  std::vector<std::int64_t> segments = dottedSegments(plusPieces.front());
  segments.push_back(plusPieces.size() > 1 ? fields::parseDecimalInt(plusPieces[1]).value_or(0)
                                           : 0);
  return segments;
}

// 1.4.2+37 is below 1.5.0, as 4 < 5 decides, but not below 1.4.2, where 37 meets 0. Equal versions
// are not below.
bool _isBelowMinVersion(std::string_view current, std::string_view minimum) {
  return compareSegments(_versionSegments(current), _versionSegments(minimum)) < 0;
}

const std::string& _currentVersion() {
  // Every response passes here, so the version is put together only once.
  static const std::string version = std::string(appVersion) + "+" + std::string(appBuildNumber);
  return version;
}

namespace detail {

void applyMinVersionHeader(const HttpHeaders& headers, const std::string& currentVersion) {
  const auto it = headers.find(kMinVersionHeader);
  if (it == headers.end() || it->second.empty()) return;
  std::optional<std::string> required;
  if (_isBelowMinVersion(currentVersion, it->second)) required = it->second;
  // `required` is still empty when the version is met, so this call also lifts an earlier
  // requirement.
  forceUpdateMinVersion().set(std::move(required));
}

}  // namespace detail

// The check has already run when this returns.
Future<void> checkForceUpdateHeaders(HttpHeaders headers) {
  detail::applyMinVersionHeader(headers, _currentVersion());
  return Future<void>::ready();
}

}  // namespace sorvane
