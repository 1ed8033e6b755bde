#include "theme/theme.h"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <string>
#include <string_view>

#include "core/debug.h"
#include "ui/style_sheet.h"

namespace sorvane {

SvTheme buildSvTheme() { return SvTheme{}; }

bool registerAppFont(const std::string& path) {
  if (FcConfigAppFontAddFile(FcConfigGetCurrent(),
                             reinterpret_cast<const FcChar8*>(path.c_str())) == FcFalse) {
    return false;
  }
  // Pango caches its view of fontconfig; tell it the set has grown.
  PangoFontMap* fontMap = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(fontMap)) {
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fontMap));
  }
  return true;
}

bool fontFamilyInstalled(const char* family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  const bool installed = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return installed;
}

namespace {

bool endsWithDark(const std::string& name) {
  constexpr std::string_view suffix = "-dark";
  if (name.size() < suffix.size()) return false;
  return g_ascii_strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.data()) == 0;
}

// The palette is light. A desktop set to a dark theme would paint entries,
// switches, scroll bars, tooltips and menus dark around it, so the client
// takes the light variant of the desktop's theme.
void forceLightVariant() {
  GtkSettings* settings = gtk_settings_get_default();
  // Setting it, even to the value it has, reloads the whole theme.
  gboolean preferDark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, nullptr);
  if (preferDark) g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  if (const char* forced = g_getenv("GTK_THEME"); forced != nullptr && *forced != '\0') {
    // The variable outranks the settings: lay the light variant over it.
    std::string name = forced;
    const auto colon = name.find(':');
    const bool dark = (colon != std::string::npos && name.substr(colon + 1) == "dark") ||
                      endsWithDark(name.substr(0, colon));
    if (!dark) return;
    name = name.substr(0, colon);
    if (endsWithDark(name)) name.resize(name.size() - 5);
    // GTK keeps the desktop's theme at the settings' priority: just above it,
    // and still below the client's own rules.
    GtkCssProvider* light = gtk_css_provider_get_named(name.c_str(), nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(light),
                                              GTK_STYLE_PROVIDER_PRIORITY_SETTINGS + 1);
    return;
  }
  gchar* current = nullptr;
  g_object_get(settings, "gtk-theme-name", &current, nullptr);
  std::string name = current != nullptr ? current : "";
  g_free(current);
  if (endsWithDark(name)) {
    name.resize(name.size() - 5);
    g_object_set(settings, "gtk-theme-name", name.c_str(), nullptr);
  }
}

}  // namespace

void applySvTheme(const SvTheme& theme, const std::string& assetsPath) {
  forceLightVariant();

  // Adding a font makes Pango rebuild its font list before the first frame
  // (over 100 ms); the copy in the assets is for desktops without Inter.
  if (!fontFamilyInstalled(theme.fontFamily)) {
    const std::string font = assetsPath + "/fonts/InterVariable.ttf";
    if (!registerAppFont(font)) debugPrint("Cannot load the font " + font);
  }

  // Read-only texts are selectable; one that takes the keyboard focus must
  // not come up with all its text selected.
  g_object_set(gtk_settings_get_default(), "gtk-label-select-on-focus", FALSE, nullptr);

  useStyleSheet(assetsPath, "theme", StyleLayer::theme);
}

}  // namespace sorvane
