// The application's look: the palette, the text styles and the GTK style
// sheet built from them, with Inter loaded from the app's own assets so the
// interface looks the same where Inter is not installed.
#pragma once

#include <string>

namespace sorvane {

namespace palette {
inline constexpr char kBrand[] = "#DF135C";
inline constexpr char kText[] = "#18121C";
inline constexpr char kSecondaryText[] = "#494949";
inline constexpr char kMutedGrey[] = "#ACACAC";
inline constexpr char kPageBackground[] = "#F9FBFC";
inline constexpr char kDivider[] = "#EEEEEE";
inline constexpr char kSuccess[] = "#138857";
inline constexpr char kEmojiBadge[] = "#EEF2F4";
}  // namespace palette

struct SvTextStyle {
  double size;
  int weight;  // CSS weight: 400 regular, 500 medium, 600 semibold
  const char* color;
};

struct SvTheme {
  const char* fontFamily = "Inter";
  const char* pageBackground = palette::kPageBackground;
  const char* primary = palette::kBrand;
  const char* onPrimary = "#FFFFFF";
  const char* secondary = "#03DAC6";
  const char* onSecondary = "#000000";
  const char* error = "#B00020";
  const char* onError = "#FFFFFF";
  const char* surface = "#FFFFFF";
  const char* onSurface = palette::kText;
  const char* background = "#FFFFFF";
  const char* onBackground = "#000000";
  const char* divider = palette::kDivider;
  SvTextStyle titleLarge{20, 600, palette::kText};
  SvTextStyle titleMedium{15, 500, palette::kText};
  SvTextStyle bodyMedium{14, 400, palette::kText};
  SvTextStyle bodySmall{12, 400, palette::kSecondaryText};
  SvTextStyle labelLarge{14, 500, palette::kText};
};

SvTheme buildSvTheme();

// The GTK style sheet of a theme. Widgets opt into the text styles with the
// style classes "title-large", "title-medium", "body-medium", "body-small"
// and "label-large".
std::string themeCss(const SvTheme& theme);

// Makes the font file usable by this process alone (no install needed).
// Returns false when the file cannot be loaded.
bool registerAppFont(const std::string& path);

// True when fontconfig knows the family (installed on the desktop or added
// by this process).
bool fontFamilyInstalled(const char* family);

// Registers Inter from `assetsPath`/fonts unless the desktop has it, and installs the theme's style
// sheet for the default screen.
void applySvTheme(const SvTheme& theme, const std::string& assetsPath);

// A screen's own style sheet, added for the whole display the first time the
// screen is built; above the theme's rules. `css` must live for the process.
void installScreenStyle(const char* css);

}  // namespace sorvane
