#include "widgets/left_out_note.h"

#include "l10n/app_localizations.h"
#include "theme/theme.h"
#include "ui/widget_style.h"

namespace sorvane {

namespace {

constexpr char kStyle[] = ".sv-left-out-note { font-size: 12px; color: #ACACAC; }\n";

}  // namespace

Gtk::Label* leftOutNote(const AppLocalizations& localizations, std::size_t leftOut) {
  installScreenStyle(kStyle);
  auto* note = Gtk::manage(new Gtk::Label(localizations.moreNotShown(leftOut)));
  note->set_name("left-out-note");
  note->set_xalign(0);
  styled(*note, "sv-left-out-note");
  return note;
}

}  // namespace sorvane
