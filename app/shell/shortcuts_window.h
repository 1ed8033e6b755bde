// The window that lists the keyboard shortcuts (Ctrl+? and F1).
//
// It lists what works at the time it is opened: the window's actions with
// the accelerators the application binds for them now (the sections only
// while they are on show), and, beside the sections, the keys their screens
// take themselves.
//
// There is one for the process, hidden when closed and filled afresh for
// each opening: GTK leaves handlers of a destroyed shortcuts window behind,
// which then fail on every later change of style.
#pragma once

#include <gtk/gtk.h>
#include <gtkmm/shortcutswindow.h>

#include "l10n/app_localizations.h"

namespace sorvane {

// The window, filled with what works now, as yet unshown.
Gtk::ShortcutsWindow& shortcutsWindow(const AppLocalizations& texts, GtkApplication* application);

// Hides the window if it was ever made.
void hideShortcutsWindow();

}  // namespace sorvane
