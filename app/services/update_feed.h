// The release feed in the public object store, as the update checker reads
// it: the release it names and whether that is newer than the running client.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "models/record_fields.h"

namespace sorvane {

// A release named by the feed.
struct DesktopRelease {
  std::string version;
  // Markdown; empty when the feed has none.
  std::string notes;
  // Where the Linux download is.
  std::string linuxUrl;

  // None when "version" or "linux_url" is missing or null. Fails with
  // JsonTypeError when the feed is not an object or one of the three members
  // has another type than a string.
  static std::optional<DesktopRelease> fromFeed(const Json& feed);
};

// True when `remote` is a later version than `current`: dotted decimal
// segments compared in turn, a missing or unreadable segment counting as 0.
bool _isNewer(std::string_view remote, std::string_view current);

}  // namespace sorvane
