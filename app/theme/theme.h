// The application's look: the palette, the text styles and the theme's style
// sheet (assets/styles/theme.css, in the palette's colours), with Inter loaded
// from the app's own assets so the interface looks the same where Inter is
// not installed.
#pragma once

#include <string>

#include "theme/palette.h"

namespace sorvane {

struct SvTextStyle {
  double size;
  int weight;  // CSS weight: 400 regular, 500 medium, 600 semibold
  const char* color;
};

struct SvTheme {
  const char* fontFamily = "Inter";
  const char* pageBackground = palette::kPageBackground;
  const char* primary = palette::kBrand;
  const char* onPrimary = palette::kWhite;
  const char* secondary = palette::kSecondary;
  const char* onSecondary = palette::kBlack;
  const char* error = palette::kError;
  const char* onError = palette::kWhite;
  const char* surface = palette::kWhite;
  const char* onSurface = palette::kText;
  const char* background = palette::kWhite;
  const char* onBackground = palette::kBlack;
  const char* divider = palette::kDivider;
  SvTextStyle titleLarge{20, 600, palette::kText};
  SvTextStyle titleMedium{15, 500, palette::kText};
  SvTextStyle bodyMedium{14, 400, palette::kText};
  SvTextStyle bodySmall{12, 400, palette::kSecondaryText};
  SvTextStyle labelLarge{14, 500, palette::kText};
};

// The theme's values. Its rules are the style sheet theme.css, where
// widgets opt into the text styles with the style classes "title-large",
// "title-medium", "body-medium", "body-small" and "label-large".
SvTheme buildSvTheme();

// Makes the font file usable by this process alone (no install needed).
// Returns false when the file cannot be loaded.
bool registerAppFont(const std::string& path);

// True when fontconfig knows the family (installed on the desktop or added
// by this process).
bool fontFamilyInstalled(const char* family);

// Registers Inter from `assetsPath`/fonts unless the desktop has it, and adds
// the theme's style sheet from `assetsPath`/styles for the default screen.
// Throws StyleSheetError when the sheet cannot be loaded.
void applySvTheme(const SvTheme& theme, const std::string& assetsPath);

}  // namespace sorvane
