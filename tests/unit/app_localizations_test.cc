#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace sorvane {
namespace {

// Sets the locale variables for one case and restores them afterwards.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* language, const char* lcAll, const char* lcMessages,
                    const char* lang) {
    set("LANGUAGE", language);
    set("LC_ALL", lcAll);
    set("LC_MESSAGES", lcMessages);
    set("LANG", lang);
  }
  ~LocaleEnvironment() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
  }

 private:
  static void set(const char* name, const char* value) {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
};

TEST(AppLocalizations, DesktopLanguageChoosesTheCatalogue) {
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
      {nullptr, nullptr, nullptr, "es_MX.UTF-8", "es"},
      {nullptr, nullptr, nullptr, "fr_CA.UTF-8", "fr"},
      {nullptr, nullptr, nullptr, "vi_VN.UTF-8", "vi"},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", "en"},
      {nullptr, nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, nullptr, "C.UTF-8", "en"},
      // The first supported preference wins, in the desktop's order.
      {"de:vi:fr", nullptr, nullptr, "es_ES.UTF-8", "vi"},
      {nullptr, "fr_FR.UTF-8", "es_ES.UTF-8", "vi_VN.UTF-8", "fr"},
      {nullptr, nullptr, "es_AR.UTF-8", "fr_FR.UTF-8", "es"},
  };
  for (const auto& c : cases) {
    LocaleEnvironment environment(c.language, c.lcAll, c.lcMessages, c.lang);
    const Locale locale = resolveAppLocale();
    EXPECT_EQ(locale.languageCode, c.expected)
        << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
    EXPECT_EQ(lookupAppLocalizations(locale)->localeName(), c.expected);
  }
}

TEST(AppLocalizations, CataloguesSpeakTheirLanguage) {
  EXPECT_EQ(lookupAppLocalizations(Locale::parse("en"))->retry(), "Retry");
  EXPECT_EQ(lookupAppLocalizations(Locale::parse("es_ES"))->loadMore(), "Cargar más");
  EXPECT_EQ(lookupAppLocalizations(Locale::parse("fr_CA"))->organizationLabel(), "Organisation :");
  EXPECT_EQ(lookupAppLocalizations(Locale::parse("vi"))->cancel(), "Hủy");
  EXPECT_EQ(lookupAppLocalizations(Locale::parse("en"))->trayCheckForUpdates(),
            "Check for updates\u2026");
  EXPECT_EQ(lookupAppLocalizations(Locale::parse("en"))->upToDateMessage("1.4.2"),
            "Sorvane 1.4.2 is the latest version.");
}

TEST(AppLocalizations, UnsupportedLocaleNamesItselfInTheError) {
  try {
    lookupAppLocalizations(Locale::parse("de_Latn_CH"));
    FAIL();
  } catch (const std::invalid_argument& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind(
                  "AppLocalizations.delegate failed to load unsupported locale \"de_Latn_CH\".", 0),
              0u)
        << message;
  }
}

TEST(Locale, ParsesPosixNamesAndTags) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"fr_CA.UTF-8", "fr_CA"}, {"sr_RS@latin", "sr_RS"}, {"zh-Hant-TW", "zh_Hant_TW"},
      {"pt-br", "pt_BR"},       {"iw_IL", "he_IL"},       {"VI", "vi"},
  };
  for (const auto& c : cases) EXPECT_EQ(Locale::parse(c.name).toString(), c.expected) << c.name;
}

}  // namespace
}  // namespace sorvane
