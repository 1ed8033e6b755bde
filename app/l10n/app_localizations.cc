/*
 * Turns the desktop's locale names into one of the languages the client has texts for, and creates
 * the matching catalogue. resolveAppLocale() walks GLib's preference list, parses each name with
 * Locale::parse() and returns the first supported result, which can then go to
 * lookupAppLocalizations(). The language code alone decides support. A language has to be both in
 * supportedLanguageCodes() and among the branches of lookupAppLocalizations(): listed only in the
 * first, it passes isSupportedLocale() and then throws.
 */
#include "l10n/app_localizations.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_es.h"
#include "l10n/app_localizations_fr.h"
#include "l10n/app_localizations_vi.h"

namespace sorvane {

namespace {

// Changes ASCII letters only, so the result does not depend on the C locale in force, as
// std::tolower() would.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return out;
}

// ISO 639 codes that were withdrawn in favour of new ones.
std::string canonicalLanguage(std::string code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kReplaced{
      {{"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}, {"tl", "fil"}}};
  for (const auto& [old, current] : kReplaced) {
    if (code == old) return std::string(current);
  }
  return code;
}

}  // namespace

Locale Locale::parse(std::string_view name) {
  // Drop ".encoding" and "@modifier".
  name = name.substr(0, name.find_first_of(".@"));
  Locale locale;
  std::size_t index = 0;
  std::size_t start = 0;
  // The <= gives an empty name one pass, and "fr_" a second one whose empty part is ignored. After
  // the last part, start is size() + 1, which ends the loop.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find_first_of("_-", start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (index == 0) {
      locale.languageCode = canonicalLanguage(lower(part));
    } else if (part.size() == 4 && locale.scriptCode.empty() && locale.countryCode.empty()) {
      // Four characters before any region are taken as a script: "zh-hant-tw" gives "zh", "Hant"
      // and "TW". The size test also guarantees that the first character below exists.
      locale.scriptCode = lower(part);
      locale.scriptCode[0] = static_cast<char>(g_ascii_toupper(locale.scriptCode[0]));
    } else if (!part.empty() && locale.countryCode.empty()) {
      std::string region(part);
      std::transform(region.begin(), region.end(), region.begin(),
                     [](unsigned char c) { return static_cast<char>(g_ascii_toupper(c)); });
      locale.countryCode = region;
    }
    ++index;
    start = end + 1;
  }
  return locale;
}

std::string Locale::toString() const {
  std::string out = languageCode;
  for (const std::string* part : {&scriptCode, &countryCode}) {
    if (!part->empty()) out += "_" + *part;
  }
  return out;
}

const std::vector<std::string>& supportedLanguageCodes() {
  static const std::vector<std::string> codes{"en", "es", "fr", "vi"};
  return codes;
}

bool isSupportedLocale(const Locale& locale) {
  const auto& codes = supportedLanguageCodes();
  return std::find(codes.begin(), codes.end(), locale.languageCode) != codes.end();
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale& locale) {
  const std::string& code = locale.languageCode;
  if (code == "en") return std::make_unique<AppLocalizationsEn>();
  if (code == "es") return std::make_unique<AppLocalizationsEs>();
  if (code == "fr") return std::make_unique<AppLocalizationsFr>();
  if (code == "vi") return std::make_unique<AppLocalizationsVi>();
  throw std::invalid_argument(
      "AppLocalizations.delegate failed to load unsupported locale \"" + locale.toString() +
      "\". Either add a catalogue for this language under l10n/ or leave it out of the "
      "supported languages.");
}

Locale resolveAppLocale() {
  // GLib reads LANGUAGE, LC_ALL, LC_MESSAGES and LANG in that order, and
  // lists each preference followed by its less specific variants.
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    // These would parse to "c" and "posix", which have no catalogue, so skipping them only saves
    // the work.
    if (g_strcmp0(*name, "C") == 0 || g_strcmp0(*name, "POSIX") == 0) continue;
    Locale locale = Locale::parse(*name);
    // Script and region stay in the result: with "de" and then "fr_CA" preferred, this returns
    // "fr" with "CA".
    if (isSupportedLocale(locale)) return locale;
  }
  return Locale{"en", "", ""};
}

}  // namespace sorvane
