#include "theme/theme.h"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "core/debug.h"

namespace sorvane {

SvTheme buildSvTheme() { return SvTheme{}; }

namespace {

std::string textRule(const char* selector, const SvTextStyle& style) {
  char rule[256];
  std::snprintf(rule, sizeof rule, "%s { font-size: %gpx; font-weight: %d; color: %s; }\n",
                selector, style.size, style.weight, style.color);
  return rule;
}

}  // namespace

std::string themeCss(const SvTheme& t) {
  std::string css;
  css += std::string("* { font-family: \"") + t.fontFamily + "\", sans-serif; }\n";
  css += std::string("window, .sv-page { background-color: ") + t.pageBackground +
         "; color: " + t.onSurface + "; }\n";
  css += std::string(".sv-surface { background-color: ") + t.surface + "; color: " + t.onSurface +
         "; }\n";
  css += std::string(".sv-white { background-color: ") + t.background + "; }\n";
  css += std::string("separator { background-color: ") + t.divider + "; min-height: 1px; }\n";
  css += std::string(
             "button.suggested-action, button.sv-primary { background-image: none; "
             "background-color: ") +
         t.primary + "; color: " + t.onPrimary + "; border-color: " + t.primary + "; }\n";
  css += std::string(".sv-error { color: ") + t.error + "; }\n";
  // Cards and key/value tables.
  css += std::string(".sv-card { background-color: #FFFFFF; border: 1px solid ") + t.divider +
         "; border-radius: 10px; }\n";
  css += std::string(".sv-metadata-table { background-color: #FFFFFF; border: 1px solid ") +
         t.divider + "; border-radius: 8px; }\n";
  css += ".sv-metadata-cell { padding: 11px 14px; }\n";
  css += std::string(".sv-metadata-below { border-top: 1px solid ") + t.divider + "; }\n";
  css += std::string(".sv-metadata-key { border-right: 1px solid ") + t.divider + "; }\n";
  css += std::string(".sv-metadata-header { background-color: ") + palette::kPageBackground +
         "; font-size: 11px; font-weight: 500; color: " + palette::kSecondaryText + "; }\n";
  css += ".sv-metadata-header.sv-metadata-key { border-top-left-radius: 7px; }\n";
  css += ".sv-metadata-header:not(.sv-metadata-key) { border-top-right-radius: 7px; }\n";
  css += std::string(".sv-metadata-text { font-size: 12px; color: ") + palette::kText + "; }\n";
  css += ".sv-monospace { font-family: \"RobotoMono\", \"DejaVu Sans Mono\", monospace; }\n";
  // Square icon buttons and list rows.
  css += std::string(
             "button.sv-square-icon-button { background-image: none; background-color: #FFFFFF; "
             "padding: 0; min-width: 0; min-height: 0; border: 1px solid ") +
         t.divider + "; border-radius: 4px; box-shadow: 0 1px 2px rgba(0, 0, 0, 0.05); }\n";
  css += "button.sv-list-tile-row { padding: 0; border-radius: 0; }\n";
  css += std::string(".sv-list-tile-title { font-size: 13px; color: ") + palette::kText + "; }\n";
  css += ".sv-bold { font-weight: 600; }\n";
  css += std::string(".sv-list-tile-subtitle { font-size: 11px; color: ") + palette::kMutedGrey +
         "; }\n";
  // Modal dialogs: a card over a dimmed page.
  css += ".sv-barrier { background-color: rgba(0, 0, 0, 0.54); }\n";
  css += std::string(".sv-dialog { background-color: ") + t.surface +
         "; border-radius: 12px; padding: 24px; box-shadow: 0 8px 24px rgba(0, 0, 0, 0.25); }\n";
  // The organization and project switcher: the sidebar control, and the
  // workspace dialogs with their option rows, small buttons and text links.
  css +=
      "button.sv-org-project-switcher, button.sv-selector-option, "
      "button.sv-small-outline-button, button.sv-modal-text-link, "
      "button.sv-workspace-modal-close { background-image: none; box-shadow: none; "
      "text-shadow: none; -gtk-icon-shadow: none; min-width: 0; min-height: 0; }\n";
  css +=
      "button.sv-org-project-switcher { background-color: #FFF8FA; border: none; "
      "border-radius: 4px; padding: 16px; }\n";
  css += std::string(".sv-switcher-caption { font-size: 12px; font-weight: 400; color: ") +
         palette::kBrand + "; }\n";
  css += std::string(".sv-switcher-project { font-size: 13px; font-weight: 500; color: ") +
         palette::kText + "; }\n";
  css += ".sv-barrier.sv-workspace-modal { background-color: rgba(10, 11, 42, 0.302); }\n";
  css +=
      ".sv-dialog.sv-workspace-modal { background-color: #FFFFFF; border-radius: 6px; "
      "padding: 30px 30px 24px 30px; margin: 24px 40px; box-shadow: none; }\n";
  css += std::string(".sv-workspace-modal-title { font-size: 32px; font-weight: 300; color: ") +
         palette::kText + "; }\n";
  css +=
      "button.sv-workspace-modal-close { background-color: transparent; border: none; "
      "padding: 0; }\n";
  css += std::string("separator.sv-modal-hr { min-height: 1px; background-color: ") +
         palette::kEmojiBadge + "; }\n";
  css += std::string("button.sv-selector-option { padding: 15px; border: 1px solid ") +
         palette::kDivider + "; border-radius: 4px; background-color: #FFFFFF; }\n";
  css += std::string("button.sv-selector-option.sv-selected { border-color: ") + palette::kBrand +
         "; background-color: #FFF8FA; }\n";
  css += std::string(".sv-selector-option-name { font-size: 14px; font-weight: 400; color: ") +
         palette::kText + "; }\n";
  css += ".sv-selected .sv-selector-option-name { font-weight: 500; }\n";
  // 30 high with its border; the shadow is black at 5 %, 1 below, blur 2.
  css += std::string(
             "button.sv-small-outline-button { min-height: 28px; padding: 0 10px; "
             "border: 1px solid ") +
         palette::kDivider +
         "; border-radius: 4px; background-color: #FFFFFF; "
         "box-shadow: 0 1px 2px rgba(0, 0, 0, 0.05); font-size: 12px; color: " +
         palette::kText + "; }\n";
  css += "button.sv-modal-text-link { padding: 0; border: none; background-color: transparent; }\n";
  css += std::string("button.sv-modal-text-link label { font-size: 12px; color: ") +
         palette::kMutedGrey +
         "; text-decoration-line: underline; text-decoration-color: " + palette::kMutedGrey +
         "; }\n";
  css += std::string(".sv-workspace-caption { font-size: 14px; color: ") + palette::kMutedGrey +
         "; }\n";
  css += std::string(".sv-workspace-org-name { font-size: 14px; font-weight: 500; color: ") +
         palette::kText + "; }\n";
  css += std::string(".sv-workspace-heading { font-size: 20px; font-weight: 300; color: ") +
         palette::kText + "; }\n";
  css += std::string(".sv-workspace-empty { font-size: 14px; color: ") + palette::kSecondaryText +
         "; }\n";
  // A keyboard focus ring in the brand colour: inside the controls, clear of
  // a selected row's border so the two are not confused; just outside the
  // borderless links.
  css +=
      "button.sv-org-project-switcher:focus, button.sv-selector-option:focus, "
      "button.sv-small-outline-button:focus, button.sv-workspace-modal-close:focus, "
      "button.sv-modal-text-link:focus { outline-style: solid; outline-width: 2px; "
      "outline-color: rgba(223, 19, 92, 0.6); outline-offset: -4px; "
      "-gtk-outline-radius: 4px; }\n";
  css += "button.sv-modal-text-link:focus { outline-offset: 1px; -gtk-outline-radius: 2px; }\n";
  // Pull-to-refresh: the spinner on a raised white disc.
  css += std::string(
             ".sv-refresh-disc { background-color: #FFFFFF; border-radius: 50%; "
             "box-shadow: 0 3px 1px -2px rgba(0, 0, 0, 0.2), 0 2px 2px rgba(0, 0, 0, 0.14), "
             "0 1px 5px rgba(0, 0, 0, 0.12); }\n"
             ".sv-refresh-spinner { color: ") +
         t.primary + "; }\n";
  css += std::string("selection, *:selected { background-color: ") + t.primary +
         "; color: " + t.onPrimary + "; }\n";
  css += std::string("spinner { color: ") + t.primary + "; }\n";
  css += textRule(".title-large", t.titleLarge);
  css += textRule(".title-medium", t.titleMedium);
  css += textRule(".body-medium", t.bodyMedium);
  css += textRule(".body-small", t.bodySmall);
  css += textRule(".label-large", t.labelLarge);
  // Settings screen: texts, wide buttons, notification cards, rows and switches.
  css += std::string(".sv-settings-title { font-size: 16px; font-weight: 600; color: ") +
         palette::kText + "; }\n";
  css += std::string(".sv-settings-heading { font-size: 12px; font-weight: 600; color: ") +
         palette::kSecondaryText + "; }\n";
  css += std::string(".sv-settings-email { font-size: 13px; color: ") + palette::kText + "; }\n";
  css +=
      std::string(".sv-settings-note { font-size: 11px; color: ") + palette::kMutedGrey + "; }\n";
  css += std::string(".sv-settings-org-label { font-size: 12px; color: ") + palette::kMutedGrey +
         "; }\n";
  css += std::string(".sv-settings-org-name { font-size: 13px; font-weight: 500; color: ") +
         palette::kText + "; }\n";
  css += std::string(
             "button.sv-full-width-button { background-image: none; background-color: #FFFFFF; "
             "min-height: 42px; padding: 0 15px; border: 1px solid ") +
         t.divider + "; border-radius: 4px; box-shadow: 0 1px 2px rgba(0, 0, 0, 0.05); }\n";
  css += std::string("button.sv-full-width-button label { font-size: 13px; color: ") +
         palette::kText + "; }\n";
  css += std::string(".sv-notif-card { background-color: #FFFFFF; border: 1px solid ") + t.divider +
         "; border-radius: 8px; }\n";
  css += std::string(".sv-notif-project-name { font-size: 12px; font-weight: 500; color: ") +
         palette::kText + "; }\n";
  css += std::string(
             ".sv-notif-stream-name, .sv-notif-row:disabled .sv-notif-stream-name { "
             "font-size: 11px; font-weight: 400; color: ") +
         palette::kSecondaryText + "; }\n";
  css += std::string(".sv-notif-row { outline: 2px solid ") + t.primary +
         "; outline-offset: -2px; border-radius: 8px; }\n";
  // The switch at 70 % of its usual size, white thumbs, brand track when on.
  css += std::string(
             "switch.sv-notif-switch, switch.sv-notif-switch:disabled { min-width: 34px; "
             "min-height: 18px; font-size: 7px; color: transparent; border: none; "
             "box-shadow: none; text-shadow: none; background-image: none; "
             "background-color: ") +
         palette::kEmojiBadge + "; border-radius: 9px; }\n";
  css += std::string(
             "switch.sv-notif-switch:checked, switch.sv-notif-switch:checked:disabled { "
             "background-color: ") +
         t.primary + "; }\n";
  css +=
      "switch.sv-notif-switch slider, switch.sv-notif-switch:disabled slider { min-width: 16px; "
      "min-height: 16px; margin: 1px; border: none; border-radius: 50%; background-image: none; "
      "background-color: #FFFFFF; box-shadow: 0 1px 2px rgba(0, 0, 0, 0.2); }\n";
  return css;
}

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

// The spinner turns our own artwork rather than the icon theme's, which is
// an SVG: drawing it would load an SVG decoder with the first spinner. The
// artwork is tinted ahead, in the brand colour and in white for the brand
// button.
std::string spinnerCss(const std::string& assetsPath) {
  const auto source = [&](const char* name) {
    const auto uri = [&](int pixels) {
      const std::string path = assetsPath + "/" + name + "-" + std::to_string(pixels) + ".png";
      gchar* text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      std::string quoted = std::string("url(\"") + (text != nullptr ? text : "") + "\")";
      g_free(text);
      return quoted;
    };
    return "-gtk-icon-source: -gtk-scaled(" + uri(24) + ", " + uri(48) + "); ";
  };
  return "spinner { " + source("spinner") + "}\n" + "button.sv-login-button spinner { " +
         source("spinner-white") + "}\n";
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

  GtkCssProvider* provider = gtk_css_provider_new();
  const std::string css = themeCss(theme) + spinnerCss(assetsPath);
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()), nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

void installScreenStyle(const char* css) {
  static std::set<const char*> installed;
  if (!installed.insert(css).second) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_unref(provider);
}

}  // namespace sorvane
