// Where the service lives, fixed when the client is built, and the links into
// its web site that screens open in the browser. Nothing here is read from
// files or the environment at run time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane {

// Web site, https, without a trailing slash.
extern const std::string_view siteBaseUrl;
// REST interface: siteBaseUrl + "/api/v1/app".
extern const std::string_view apiBaseUrl;
extern const std::string_view realtimeTicketUrl;
extern const std::string_view realtimeSocketUrl;
// Public object store: update feed, emoji pictures, event pictures.
extern const std::string_view objectsBaseUrl;

// The package version ("1.4.2") and build number ("37") of this build.
extern const std::string_view appVersion;
extern const std::string_view appBuildNumber;

// Address in the web site for `path` (starting with "/", may carry a query or
// fragment), under the language segment of the desktop's primary locale.
std::string prodSiteUrl(std::string_view path);

// The dashboard customization page, opened on `projectId` when one is given.
std::string prodSiteDashboardCustomizeUrl(const std::optional<std::string>& projectId);

namespace detail {

// The site's language segment for a list of locale names, most preferred
// first, as g_get_language_names() gives them: "en", "fr", "es" or "vi" when
// the first name has that language, else "en".
std::string siteLanguage(const char* const* localeNames);

}  // namespace detail

}  // namespace sorvane
