/*
 * Fills the selector dialog with the current organization, a button to change it, and one tile for
 * each of its projects. The content is built once from what the provider holds at construction.
 * Clicking a tile either closes the dialog, when that project is already current, or starts a
 * switch through the base class; changing the organization closes this dialog and opens another.
 */
#include "widgets/workspace_selector_dialog.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <utility>
#include <vector>

#include "l10n/app_localizations.h"
#include "models/organization.h"
#include "providers/org_provider.h"
#include "ui/widget_style.h"
#include "widgets/modal_hr.h"
#include "widgets/modal_text_link.h"
#include "widgets/org_project_switcher.h"
#include "widgets/selector_names.h"
#include "widgets/selector_option_tile.h"
#include "widgets/small_outline_button.h"

namespace sorvane::detail {

WorkspaceSelectorDialog::WorkspaceSelectorDialog(ViewContext& context,
                                                 std::shared_ptr<OrgProvider> orgs)
    : SelectorDialog(context, context.localizations->workspace(), std::move(orgs)),
      _selectedProjectId(orgs_->currentProjectId()) {
  set_name("workspace-dialog");
  build();
  show_all();
}

void WorkspaceSelectorDialog::build() {
  const AppLocalizations& l10n = *context_.localizations;
  Gtk::Box& column = body();
  column.pack_start(*Gtk::manage(new ModalHr()), false, false);

  auto* orgRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* caption = Gtk::manage(new Gtk::Label(l10n.organizationLabel()));
  styled(*caption, "sv-workspace-caption");
  orgRow->pack_start(*caption, false, false);
  const std::optional<Organization> org = orgs_->currentOrg();
  const std::optional<std::string> orgName = org ? org->name() : std::nullopt;
  auto* name = Gtk::manage(new Gtk::Label());
  name->set_name("organization-name");
  setOneLineName(*name, orgName.value_or(l10n.noOrganizationsFound()));
  styled(*name, "sv-workspace-org-name");
  orgRow->pack_start(*name, true, true);
  auto* change = Gtk::manage(
      new SmallOutlineButton(l10n.changeOrganization(), [this] { changeOrganization(); }));
  change->set_name("change-organization");
  orgRow->pack_start(*change, false, false);
  column.pack_start(*orgRow, false, false);

  auto* rule = Gtk::manage(new ModalHr());
  rule->set_margin_top(20);
  column.pack_start(*rule, false, false);

  auto* headingRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  headingRow->set_margin_bottom(30);
  auto* heading = Gtk::manage(new Gtk::Label(l10n.project()));
  heading->set_xalign(0);
  styled(*heading, "sv-workspace-heading");
  headingRow->pack_start(*heading, true, true);
  auto* manageLink =
      Gtk::manage(new ModalTextLink(l10n.manageProjects(), [] { _launchSiteUrl("/my/projects"); }));
  manageLink->set_name("manage-projects");
  headingRow->pack_start(*manageLink, false, false);
  column.pack_start(*headingRow, false, false);

  // Without an organization the list is simply empty, and the name row above shows the "none
  // found" text.
  const std::vector<Project> projects = org ? org->projects() : std::vector<Project>{};
  for (const Project& project : projects) {
    const std::optional<std::string>& id = project.id();
    // The id is tested for presence first because two empty optionals compare equal: a project
    // without an id would otherwise be ticked whenever no project is current.
    const bool selected = id && id == _selectedProjectId;
    // The tile's callback holds its own copy of the id, since the project list is local to this
    // function and gone by the time of a click.
    addOption(*Gtk::manage(new SelectorOptionTile(project.name().value_or(kNoName), selected,
                                                  [this, id] { _openProject(id); })),
              selected);
  }
  column.pack_start(optionList(), true, true);
}

void WorkspaceSelectorDialog::_openProject(const std::optional<std::string>& projectId) {
  const std::optional<std::string> orgId = orgs_->currentOrgId();
  // Ignores clicks while a switch is running, and makes sure both ids are present before they are
  // dereferenced below.
  if (_switching || !orgId || !projectId) return;
  // Compared with the provider's project at the time of the click, not with the one ticked when
  // the dialog was built.
  if (projectId == orgs_->currentProjectId()) {
    closeDialog();
    return;
  }
  startSwitch(*orgId, *projectId);
}

void WorkspaceSelectorDialog::changeOrganization() {
  // The context reference and a share of the provider are taken into locals first, because
  // closeDialog() destroys this dialog and its members with it. After that call only the locals
  // may be used.
  ViewContext& context = context_;
  std::shared_ptr<OrgProvider> orgs = orgs_;
  // Only one dialog is ever open: this one goes first.
  closeDialog();
  detach(openOrgSwitchDialog(context, std::move(orgs)));
}

}  // namespace sorvane::detail
