// The offer of a newer release: its notes, and the choice to install it now
// (the download opens in the browser) or later (the periodic check leaves
// this release alone from then on). Dismissing it decides nothing: the next
// periodic check offers the release again.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>

#include "services/update_service.h"
#include "ui/alert_dialog.h"
#include "ui/markdown_view.h"
#include "ui/view_context.h"

namespace sorvane {

class UpdateAvailableDialog : public AlertDialog {
 public:
  // The content's largest size; longer notes scroll. In a window too short
  // for that the notes shrink, down to kMinContentHeight, so the dialog stays
  // within the window. Page Up/Down, the up and down arrows, Home and End
  // scroll the notes wherever the keyboard is in the dialog.
  static constexpr int kMaxContentWidth = 420;
  static constexpr int kMaxContentHeight = 320;
  static constexpr int kMinContentHeight = 60;

  // `context` gives the texts and the navigator the dialog closes through.
  UpdateAvailableDialog(ViewContext& context, DesktopRelease release);
  ~UpdateAvailableDialog() override;

  Gtk::Button& laterButton() { return later_; }
  Gtk::Button& installButton() { return install_; }
  Gtk::ScrolledWindow& notesArea();
  // Shown when the release has notes.
  MarkdownView& notes() { return notes_; }
  // Shown instead when it has none.
  Gtk::Label& defaultText() { return defaultText_; }

 private:
  bool onKeyPress(GdkEventKey* event);
  void _later();
  void _install();

  ViewContext& context_;
  const DesktopRelease release_;
  std::unique_ptr<Gtk::ScrolledWindow> scroller_;
  MarkdownView notes_;
  Gtk::Label defaultText_;
  Gtk::Button later_;
  Gtk::Button install_;
};

// Opens the dialog over the navigator of `context` and returns at once; the
// dialog closes on its own.
void showUpdateAvailableDialog(ViewContext& context, const DesktopRelease& release);

}  // namespace sorvane
