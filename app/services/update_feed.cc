/*
 * Turns the feed's JSON into a release record and decides whether a version it names is later than
 * another.
 */
#include "services/update_feed.h"

#include <utility>

#include "services/force_update_state.h"

namespace sorvane {

std::optional<DesktopRelease> DesktopRelease::fromFeed(const Json& feed) {
  fields::requireObject(feed, "the update feed");
  // Every member's type is vouched for before any is missed.
  auto version = fields::optionalString(feed, "version");
  auto linuxUrl = fields::optionalString(feed, "linux_url");
  auto notes = fields::optionalString(feed, "notes");
  if (!version || !linuxUrl) return std::nullopt;
  return DesktopRelease{std::move(*version), notes.value_or(""), std::move(*linuxUrl)};
}

bool _isNewer(std::string_view remote, std::string_view current) {
  // Segments compare as numbers, not text: 1.10.0 is newer than 1.9.0, while 1.2 and 1.2.0 are
  // equal.
  return compareSegments(dottedSegments(remote), dottedSegments(current)) > 0;
}

}  // namespace sorvane
