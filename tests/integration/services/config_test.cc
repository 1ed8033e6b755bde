/*
 * Checks which language a site link carries and how text is encoded for the parts of a URL. The
 * first test hands locale lists straight to the chooser; the second goes through the LANGUAGE
 * variable to whole links, so it changes state of the process and must put it back. The encoding
 * test is independent of both.
 */
#include "config.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/url_encoding.h"

namespace sorvane {
namespace {

TEST(SiteLinksTest, LanguageSegmentComesFromThePrimaryLocale) {
  struct Case {
    std::vector<const char*> names;
    const char* language;
  };
  for (auto& c : std::vector<Case>{
           {{"fr_CA.UTF-8", "fr_CA", "fr", "C"}, "fr"},
           {{"vi", "C"}, "vi"},
           {{"es-MX"}, "es"},
           {{"EN_us"}, "en"},
           {{"de_DE.UTF-8", "de", "C"}, "en"},
           {{"C.UTF-8", "C"}, "en"},
           {{"pt_BR", "es", "C"}, "en"},  // only the primary locale counts
           {{}, "en"},
       }) {
    // The list is read up to a null pointer, so the empty case is a lone terminator, not an empty
    // array.
    c.names.push_back(nullptr);
    EXPECT_EQ(detail::siteLanguage(c.names.data()), c.language) << c.names.size();
  }
}

TEST(SiteLinksTest, LinksFollowTheDesktopLocale) {
  const char* saved = g_getenv("LANGUAGE");
  // Copied, because g_setenv may invalidate the pointer g_getenv returned.
  const std::string previous = saved != nullptr ? saved : "";
  const std::string site(siteBaseUrl);

  // German has no segment here and falls back to "en".
  g_setenv("LANGUAGE", "de_DE", TRUE);
  EXPECT_EQ(prodSiteUrl("/my/account"), site + "/en/my/account");
  g_setenv("LANGUAGE", "fr_FR", TRUE);
  EXPECT_EQ(prodSiteUrl("/docs#metrics"), site + "/fr/docs#metrics");
  EXPECT_EQ(prodSiteDashboardCustomizeUrl(std::nullopt), site + "/fr/my/home?customize");
  EXPECT_EQ(prodSiteDashboardCustomizeUrl(""), site + "/fr/my/home?customize");
  EXPECT_EQ(prodSiteDashboardCustomizeUrl("p 1&x=#"),
            site + "/fr/my/home?customize&project_id=p%201%26x%3D%23");

  if (saved != nullptr) {
    g_setenv("LANGUAGE", previous.c_str(), TRUE);
  } else {
    g_unsetenv("LANGUAGE");
  }
}

// A space becomes %20 in a path or query value but "+" in a form value, so a literal plus must
// turn into %2B. Empty, "." and ".." throw, since escaping cannot make them usable as a segment.
TEST(UrlEncodingTest, ValuesCannotChangeTheAddressTheyAreIn) {
  EXPECT_EQ(encodePathSegment("a b&c"), "a%20b%26c");
  EXPECT_EQ(encodePathSegment("../x/y?z#w%"), "..%2Fx%2Fy%3Fz%23w%25");
  EXPECT_EQ(encodePathSegment("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(encodePathSegment("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(encodePathSegment("..."), "...");
  for (const char* unusable : {"", ".", ".."}) {
    EXPECT_THROW(encodePathSegment(unusable), std::invalid_argument) << unusable;
  }
  EXPECT_EQ(encodeQueryComponent("a b&c=d+e"), "a%20b%26c%3Dd%2Be");
  EXPECT_EQ(encodeFormComponent("a b&c=d+e"), "a+b%26c%3Dd%2Be");
}

}  // namespace
}  // namespace sorvane
