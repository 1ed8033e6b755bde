/*
 * Works out which shortcuts are in effect, and finds or builds the window that shows exactly that
 * list. Each request makes a fresh listing from the application's current bindings, then compares
 * it and the title with the windows kept in built(); a match is reused, otherwise buildWindow
 * makes a new one that joins them. An action without a binding is left out, as is a group of bound
 * actions that would end up empty. Closing a window only hides it, so a returned reference stays
 * valid for the rest of the run.
 */
#include "shell/shortcuts_window.h"

#include <gtkmm/shortcutsgroup.h>
#include <gtkmm/shortcutssection.h>
#include <gtkmm/shortcutsshortcut.h>

#include <string>
#include <utility>
#include <vector>

#include "screens/main_screen.h"
#include "shell/app_shell.h"

namespace sorvane {

namespace {

struct Entry {
  std::string title;
  // GTK's accelerator notation, alternatives separated by spaces.
  std::string accelerators;
  // Compared member by member, order included, when shortcutsWindow looks for a window with the
  // same listing.
  bool operator==(const Entry&) const = default;
};

struct Group {
  std::string title;
  std::vector<Entry> entries;
  bool operator==(const Group&) const = default;
};

// The accelerators the application binds for `action`; empty while the
// action is not on offer.
std::string boundAccelerators(GtkApplication* application, const std::string& action) {
  if (application == nullptr) return {};
  gchar** accels = gtk_application_get_accels_for_action(application, action.c_str());
  std::string joined;
  // The list ends with a null pointer. With F1 and F5 bound, the loop gives "F1 F5", the spaced
  // form the shortcut widget takes as alternatives.
  for (gchar** accel = accels; accel != nullptr && *accel != nullptr; ++accel) {
    if (!joined.empty()) joined += ' ';
    joined += *accel;
  }
  g_strfreev(accels);
  return joined;
}

std::vector<Group> listedShortcuts(const AppLocalizations& texts, GtkApplication* application) {
  using Section = MainScreen::Section;
  const std::pair<Section, std::string> sections[] = {{Section::dashboard, texts.navDashboard()},
                                                      {Section::events, texts.navEvents()},
                                                      {Section::users, texts.navUsers()},
                                                      {Section::metrics, texts.navMetrics()},
                                                      {Section::settings, texts.settings()}};
  std::vector<Group> groups;
  Group sectionKeys{texts.shortcutsSections(), {}};
  for (const auto& [section, title] : sections) {
    std::string keys = boundAccelerators(application, MainScreen::sectionAction(section));
    if (!keys.empty()) sectionKeys.entries.push_back({title, std::move(keys)});
  }
  // The screens' own keys are fixed text, not looked up, so bound section keys serve as the sign
  // that those screens can be reached.
  if (!sectionKeys.entries.empty()) {
    groups.push_back(std::move(sectionKeys));
    // The screens' own keys, reached through the sections.
    groups.push_back({texts.shortcutsInSection(),
                      {{texts.shortcutSearchUsers(), "<Primary>f"},
                       {texts.shortcutRefresh(), "F5 <Primary>r"},
                       {texts.shortcutClosePanel(), "Escape"}}});
  }
  Group window{texts.shortcutsWindow(), {}};
  const std::pair<const char*, std::string> windowActions[] = {
      {AppShell::kShortcutsAction, texts.keyboardShortcuts()},
      {AppShell::kCloseAction, texts.shortcutCloseWindow()},
      {AppShell::kQuitAction, texts.trayQuit()}};
  for (const auto& [action, title] : windowActions) {
    std::string keys = boundAccelerators(application, action);
    if (!keys.empty()) window.entries.push_back({title, std::move(keys)});
  }
  if (!window.entries.empty()) groups.push_back(std::move(window));
  return groups;
}

Gtk::ShortcutsWindow* buildWindow(const std::string& title, const std::vector<Group>& groups) {
  auto* window = new Gtk::ShortcutsWindow();
  window->set_name("shortcuts-window");
  window->set_title(title);
  window->set_modal(true);
  // Returning true stops GTK's default handling, which would destroy a window that built() still
  // points to.
  window->signal_delete_event().connect([window](GdkEventAny*) {
    window->hide();
    return true;
  });
  auto* section = Gtk::manage(new Gtk::ShortcutsSection());
  section->property_section_name() = "shortcuts";
  section->property_max_height() = 12;
  for (const Group& group : groups) {
    auto* box = Gtk::manage(new Gtk::ShortcutsGroup());
    box->property_title() = group.title;
    for (const Entry& entry : group.entries) {
      auto* shortcut = Gtk::manage(new Gtk::ShortcutsShortcut());
      shortcut->property_title() = entry.title;
      shortcut->property_accelerator() = entry.accelerators;
      box->add(*shortcut);
    }
    section->add(*box);
  }
  section->show_all();
  window->add(*section);
  // Set once the section has been added, as the name selects one of the sections in the window.
  window->property_section_name() = "shortcuts";
  return window;
}

struct Built {
  std::string title;
  std::vector<Group> groups;
  // A plain pointer to the heap, so growth of the vector moves the entry but not the window.
  Gtk::ShortcutsWindow* window;
};

// Never destroyed (see the header).
std::vector<Built>& built() {
  static auto* windows = new std::vector<Built>();
  return *windows;
}

}  // namespace

Gtk::ShortcutsWindow& shortcutsWindow(const AppLocalizations& texts, GtkApplication* application) {
  std::string title = texts.keyboardShortcuts();
  std::vector<Group> groups = listedShortcuts(texts, application);
  for (const Built& window : built()) {
    if (window.title == title && window.groups == groups) return *window.window;
  }
  // No window shows this listing yet; a change of language or of the bound actions leads here.
  Gtk::ShortcutsWindow* window = buildWindow(title, groups);
  built().push_back({std::move(title), std::move(groups), window});
  return *window;
}

void hideShortcutsWindow() {
  for (const Built& window : built()) window.window->hide();
}

}  // namespace sorvane
