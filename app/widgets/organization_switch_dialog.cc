/*
 * Lists organizations as option rows and turns a click into a switch, a close or nothing. The
 * constructor notes the current organization, then build() fills the body once from the provider's
 * list. The switch itself and the closing after it are left to the base class.
 */
#include "widgets/organization_switch_dialog.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <utility>
#include <vector>

#include "l10n/app_localizations.h"
#include "providers/org_provider.h"
#include "ui/widget_style.h"
#include "widgets/modal_text_link.h"
#include "widgets/org_project_switcher.h"
#include "widgets/selector_names.h"
#include "widgets/selector_option_tile.h"

namespace sorvane::detail {

// The id is read through the base's orgs_, because the orgs parameter has already been moved from
// by then.
OrganizationSwitchDialog::OrganizationSwitchDialog(ViewContext& context,
                                                   std::shared_ptr<OrgProvider> orgs)
    : SelectorDialog(context, context.localizations->organization(), std::move(orgs)),
      _selectedOrgId(orgs_->currentOrgId()) {
  set_name("organization-dialog");
  build();
  show_all();
}

void OrganizationSwitchDialog::build() {
  const AppLocalizations& l10n = *context_.localizations;
  Gtk::Box& column = body();
  const std::vector<Organization> all = orgs_->allOrgs();
  if (all.empty()) {
    auto* none = Gtk::manage(new Gtk::Label(l10n.noOrganizationsFound()));
    none->set_name("no-organizations");
    none->set_xalign(0);
    styled(*none, "sv-workspace-empty");
    column.pack_start(*none, false, false);
  }
  for (const Organization& org : all) {
    // Two missing ids would compare equal, so an organization without an id must not count as
    // selected.
    const bool selected = org.id() && org.id() == _selectedOrgId;
    // The row's action holds its own copy of the organization, since the list is gone once build()
    // returns.
    addOption(*Gtk::manage(new SelectorOptionTile(org.name().value_or(kNoName), selected,
                                                  [this, org] { _openOrganization(org); })),
              selected);
  }
  column.pack_start(optionList(), true, true);
  auto* create = Gtk::manage(
      new ModalTextLink(l10n.newOrganization(), [] { _launchSiteUrl("/my/organization/create"); }));
  create->set_name("new-organization");
  create->set_halign(Gtk::ALIGN_END);
  create->set_margin_top(20);
  column.pack_start(*create, false, false);
}

void OrganizationSwitchDialog::_openOrganization(const Organization& organization) {
  const std::optional<std::string>& id = organization.id();
  // Clicks during a running switch stop here; startSwitch() does not check the flag itself.
  if (_switching || !id) return;
  // The provider is asked again, as _selectedOrgId still holds the id from construction.
  if (id == orgs_->currentOrgId()) {
    closeDialog();
    return;
  }
  // This check must precede front(), which is undefined on an empty list.
  if (organization.projects().empty()) return;
  // A first project without an id names nothing to switch to.
  const std::optional<std::string>& projectId = organization.projects().front().id();
  if (!projectId) return;
  startSwitch(*id, *projectId);
}

}  // namespace sorvane::detail
