#include "config.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "services/url_encoding.h"

// The build passes each setting as a string literal, e.g.
// -DSORVANE_SITE_BASE_URL="https://example.org".
#if !defined(SORVANE_SITE_BASE_URL) || !defined(SORVANE_OBJECTS_BASE_URL) ||          \
    !defined(SORVANE_REALTIME_TICKET_URL) || !defined(SORVANE_REALTIME_SOCKET_URL) || \
    !defined(SORVANE_VERSION) || !defined(SORVANE_BUILD_NUMBER)
#error "config.cc needs the service addresses and the version as compile definitions"
#endif

namespace sorvane {

const std::string_view siteBaseUrl = SORVANE_SITE_BASE_URL;
const std::string_view apiBaseUrl = SORVANE_SITE_BASE_URL "/api/v1/app";
const std::string_view realtimeTicketUrl = SORVANE_REALTIME_TICKET_URL;
const std::string_view realtimeSocketUrl = SORVANE_REALTIME_SOCKET_URL;
const std::string_view objectsBaseUrl = SORVANE_OBJECTS_BASE_URL;
const std::string_view appVersion = SORVANE_VERSION;
const std::string_view appBuildNumber = SORVANE_BUILD_NUMBER;

namespace detail {

std::string siteLanguage(const char* const* localeNames) {
  static constexpr std::array<std::string_view, 4> kSiteLanguages = {"en", "fr", "es", "vi"};
  if (localeNames == nullptr || localeNames[0] == nullptr) return "en";
  // "fr_CA.UTF-8@euro", "pt-BR": the language is what comes before the first
  // region, encoding or modifier separator.
  const std::string_view name = localeNames[0];
  std::string language(name.substr(0, name.find_first_of("_-.@")));
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool served =
      std::find(kSiteLanguages.begin(), kSiteLanguages.end(), language) != kSiteLanguages.end();
  return served ? language : "en";
}

}  // namespace detail

std::string prodSiteUrl(std::string_view path) {
  std::string url(siteBaseUrl);
  url += '/';
  url += detail::siteLanguage(g_get_language_names());
  url += path;
  return url;
}

std::string prodSiteDashboardCustomizeUrl(const std::optional<std::string>& projectId) {
  // An empty identifier names no project; sending "project_id=" would ask
  // the site for a project that cannot exist.
  if (!projectId || projectId->empty()) return prodSiteUrl("/my/home?customize");
  return prodSiteUrl("/my/home?customize&project_id=" + encodeQueryComponent(*projectId));
}

}  // namespace sorvane
