// What both selector dialogs share: the selection they change, the list of
// option rows, and the one switch that may run at a time.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/liveness.h"
#include "ui/list_focus.h"
#include "ui/view_context.h"
#include "widgets/workspace_modal_shell.h"

namespace sorvane {

class OrgProvider;

namespace detail {

class SelectorDialog : public WorkspaceModalShell {
 public:
  SelectorDialog(ViewContext& context, const std::string& title, std::shared_ptr<OrgProvider> orgs);

  // Where the keyboard starts: the row of what is current.
  Gtk::Widget* selectedRow() { return selectedRow_; }

  // All options are in: they become one stop in the Tab order, on the row
  // of what is current (else the first), with the arrow keys between them.
  void optionsAdded();

 protected:
  // Starts the one switch; a second click meanwhile does nothing. The dialog
  // closes once the choice is stored. A failure goes on to the debug output
  // and leaves the dialog open for another try; the user is not told.
  void startSwitch(std::string orgId, std::string projectId);

  // The rows, for the dialog to place in its body.
  Gtk::Widget& optionList() { return scroller_; }
  void addOption(Gtk::Widget& row, bool selected);

  std::shared_ptr<OrgProvider> orgs_;
  bool _switching = false;

 private:
  Future<void> runSwitch(std::shared_ptr<OrgProvider> orgs, std::string orgId,
                         std::string projectId);

  Gtk::ScrolledWindow scroller_;
  Gtk::Box options_{Gtk::ORIENTATION_VERTICAL};
  RovingFocus focus_{options_};
  std::vector<RovingFocus::Row> focusable_;
  Gtk::Widget* selectedRow_ = nullptr;
  std::string selectedKey_;
  RequestScope scope_;
};

}  // namespace detail

}  // namespace sorvane
