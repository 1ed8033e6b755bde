/*
 * Builds a new label on each call with the count already worked into its text, so a changed count
 * needs a new note.
 */
#include "widgets/left_out_note.h"

#include "l10n/app_localizations.h"
#include "ui/style_sheet.h"
#include "ui/widget_style.h"

namespace sorvane {

Gtk::Label* leftOutNote(const AppLocalizations& localizations, std::size_t leftOut) {
  useStyleSheet("left_out_note");
  auto* note = Gtk::manage(new Gtk::Label(localizations.moreNotShown(leftOut)));
  note->set_name("left-out-note");
  note->set_xalign(0);
  styled(*note, "sv-left-out-note");
  return note;
}

}  // namespace sorvane
