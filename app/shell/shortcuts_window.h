// The window that lists the keyboard shortcuts (Ctrl+? and F1).
//
// It lists what works at the time it is opened: the window's actions with
// the accelerators the application binds for them now (the sections only
// while they are on show), and, beside the sections, the keys their screens
// take themselves.
//
// Each different listing gets a window of its own, kept for the rest of the
// run and hidden when closed: GTK leaves handlers of a destroyed shortcuts
// window behind, which then fail on every later change of style, and keeps
// the search entries of a section taken out of one. A run has only a few
// listings (signed in or not).
#pragma once

#include <gtk/gtk.h>
#include <gtkmm/shortcutswindow.h>

#include "l10n/app_localizations.h"

namespace sorvane {

// The window that lists what works now, hidden until shown.
Gtk::ShortcutsWindow& shortcutsWindow(const AppLocalizations& texts, GtkApplication* application);

// Hides any of them that is on show.
void hideShortcutsWindow();

}  // namespace sorvane
