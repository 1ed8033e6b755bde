/*
 * Turns named CSS files into GTK style providers and hands them out in two ways: added to the
 * whole default display, or returned for a widget's own style context. Both ways add the palette
 * to the display first and go through one strict parse, which throws on the first problem found.
 * Each keeps its own process-wide record keyed by file path, written only after a successful
 * parse, so a failed sheet is parsed again on the next request.
 */
#include "ui/style_sheet.h"

#include <gtk/gtk.h>

#include <map>
#include <set>
#include <utility>

#include "platform.h"

namespace sorvane {

namespace {

constexpr std::string_view kPalette = "palette";

std::string sheetPath(const std::string& assetsPath, std::string_view name) {
  return assetsPath + "/styles/" + std::string(name) + ".css";
}

// A higher priority wins in GTK whatever the order of adding: theme sheets get 600, screen sheets
// 601.
int priorityOf(StyleLayer layer) {
  return layer == StyleLayer::theme ? GTK_STYLE_PROVIDER_PRIORITY_APPLICATION
                                    : GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1;
}

// GTK reports a file it cannot read, and each rule it cannot parse, as a
// parsing error (and, with no handler, only as a warning). The first is kept.
void keepFirstError(GtkCssProvider* /*provider*/, GtkCssSection* section, GError* error,
                    gpointer data) {
  auto& first = *static_cast<std::string*>(data);
  if (!first.empty()) return;
  first = error->message;
  if (section != nullptr) {
    first = "line " + std::to_string(gtk_css_section_get_start_line(section) + 1) + ": " + first;
  }
}

Glib::RefPtr<Gtk::CssProvider> parse(const std::string& path) {
  GtkCssProvider* provider = gtk_css_provider_new();
  std::string problem;
  const gulong handler =
      g_signal_connect(provider, "parsing-error", G_CALLBACK(keepFirstError), &problem);
  GError* error = nullptr;
  gtk_css_provider_load_from_path(provider, path.c_str(), &error);
  // The handler points at the local `problem`, so it must not outlive this call.
  g_signal_handler_disconnect(provider, handler);
  if (error != nullptr) {
    // The handler's message is preferred because it can carry the line number.
    if (problem.empty()) problem = error->message;
    g_error_free(error);
  }
  if (!problem.empty()) {
    g_object_unref(provider);
    throw StyleSheetError("Cannot load the style sheet " + path + ": " + problem);
  }
  // The wrapper takes over the reference from gtk_css_provider_new, so only the failing path above
  // unrefs.
  return Glib::wrap(provider);
}

// What has been added to which display, by file path. Never destroyed: the
// sheets stay for the process, as the displays do.
std::set<std::pair<GdkScreen*, std::string>>& added() {
  static auto* sheets = new std::set<std::pair<GdkScreen*, std::string>>();
  return *sheets;
}

void addToDisplay(const std::string& path, StyleLayer layer) {
  GdkScreen* screen = gdk_screen_get_default();
  // The layer is not part of the key: a path keeps the priority it was first added with.
  auto key = std::make_pair(screen, path);
  if (added().contains(key)) return;
  const auto provider = parse(path);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider->gobj()),
                                            priorityOf(layer));
  added().insert(std::move(key));
}

}  // namespace

void useStyleSheet(const std::string& assetsPath, std::string_view name, StyleLayer layer) {
  if (assetsPath.empty()) return;
  addToDisplay(sheetPath(assetsPath, kPalette), StyleLayer::theme);
  addToDisplay(sheetPath(assetsPath, name), layer);
}

void useStyleSheet(std::string_view name, StyleLayer layer) {
  useStyleSheet(platform().assetsPath, name, layer);
}

Glib::RefPtr<Gtk::CssProvider> widgetStyleSheet(std::string_view name) {
  const std::string& assetsPath = platform().assetsPath;
  if (assetsPath.empty()) return Gtk::CssProvider::create();
  addToDisplay(sheetPath(assetsPath, kPalette), StyleLayer::theme);
  static auto* parsed = new std::map<std::string, Glib::RefPtr<Gtk::CssProvider>>();
  const std::string path = sheetPath(assetsPath, name);
  auto found = parsed->find(path);
  // Every caller gets the same provider, so changing it would restyle all widgets using it.
  if (found == parsed->end()) found = parsed->emplace(path, parse(path)).first;
  return found->second;
}

}  // namespace sorvane
