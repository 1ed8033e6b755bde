// Keyboard shortcuts in tests: the application of windows whose shortcuts a
// test presses (the keys of window actions are its accelerators), and what
// a shortcuts window lists.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sorvane::testing {

// One for the program, registered and never run; non-unique, so it owns no
// name on the bus.
inline GtkApplication* testApplication() {
  static GtkApplication* application = [] {
    GtkApplication* created = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(created), nullptr, &error)) {
      throw std::runtime_error(std::string("cannot register the application: ") + error->message);
    }
    return created;
  }();
  return application;
}

// One group of a shortcuts window: its title, and each shortcut's title and
// accelerators.
struct ListedGroup {
  std::string title;
  std::vector<std::pair<std::string, std::string>> shortcuts;
  bool operator==(const ListedGroup&) const = default;
  friend void PrintTo(const ListedGroup& group, std::ostream* out) {
    *out << group.title << " {";
    for (const auto& [title, accelerators] : group.shortcuts) {
      *out << " " << title << ": " << accelerators << ";";
    }
    *out << " }";
  }
};

// The groups of a shortcuts window in the order they are laid out. The
// window keeps them among internal children, beside copies of the shortcuts
// for its search page, which belong to no group.
inline std::vector<ListedGroup> listedShortcuts(GtkWidget* window) {
  std::vector<ListedGroup> groups;
  std::vector<GtkWidget*> groupWidgets;
  std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
    if (GTK_IS_SHORTCUTS_GROUP(widget)) {
      groupWidgets.push_back(widget);
      gchar* title = nullptr;
      g_object_get(widget, "title", &title, nullptr);
      groups.push_back({title != nullptr ? title : "", {}});
      g_free(title);
    } else if (GTK_IS_SHORTCUTS_SHORTCUT(widget) && !groupWidgets.empty() &&
               gtk_widget_get_ancestor(widget, GTK_TYPE_SHORTCUTS_GROUP) == groupWidgets.back()) {
      gchar* title = nullptr;
      gchar* accelerator = nullptr;
      g_object_get(widget, "title", &title, "accelerator", &accelerator, nullptr);
      groups.back().shortcuts.emplace_back(title != nullptr ? title : "",
                                           accelerator != nullptr ? accelerator : "");
      g_free(title);
      g_free(accelerator);
    }
    if (GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(
          GTK_CONTAINER(widget),
          [](GtkWidget* child, gpointer next) {
            (*static_cast<std::function<void(GtkWidget*)>*>(next))(child);
          },
          &visit);
    }
  };
  visit(window);
  return groups;
}

}  // namespace sorvane::testing
