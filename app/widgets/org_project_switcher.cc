/*
 * Shows the current project's name on a button and opens both selector dialogs through one shared
 * template. The button rewrites its name whenever the provider notifies it. A click passes that
 * same provider to the dialog, so both work on one selection.
 */
#include "widgets/org_project_switcher.h"

#include <gtkmm/box.h>

#include <optional>
#include <string>
#include <utility>

#include "config.h"
#include "l10n/app_localizations.h"
#include "models/project.h"
#include "open_in_browser.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "theme/theme.h"
#include "ui/navigator.h"
#include "ui/style_sheet.h"
#include "ui/widget_style.h"
#include "widgets/organization_switch_dialog.h"
#include "widgets/selector_names.h"
#include "widgets/workspace_selector_dialog.h"

namespace sorvane {

namespace {

constexpr char kModalStyle[] = "sv-workspace-modal";

// Without a navigator or provider nothing opens and the returned future is already complete, so a
// caller that awaits it simply goes on.
template <typename Dialog>
Future<void> openDialog(ViewContext& context, std::shared_ptr<OrgProvider> orgs) {
  if (context.navigator == nullptr || !orgs) return Future<void>::ready();
  auto dialog = std::make_unique<Dialog>(context, std::move(orgs));
  // The navigator takes over the pointer below, so this reference is kept to reach the selected
  // row afterwards.
  Dialog& shown = *dialog;
  shown.optionsAdded();
  Future<void> closed = context.navigator->showDialog(std::move(dialog), true, kModalStyle);
  // A widget can take the focus only inside a window, hence after showDialog(); with no row
  // selected the focus is left alone.
  if (Gtk::Widget* row = shown.selectedRow()) row->grab_focus();
  return closed;
}

}  // namespace

OrgProjectSwitcher::OrgProjectSwitcher(ViewContext& context)
    : context_(context),
      orgs_(context.orgProvider ? context.orgProvider() : nullptr),
      chevron_(platform().asset("assets/icons/chevron-selector-vertical.svg"), 18,
               palette::kMutedGrey) {
  useStyleSheet("org_project_switcher", StyleLayer::theme);
  set_name("org-project-switcher");
  styled(*this, "sv-org-project-switcher");
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  caption_.set_text(context.localizations->project());
  caption_.set_xalign(0);
  styled(caption_, "sv-switcher-caption");
  texts->pack_start(caption_, false, false);
  styled(name_, "sv-switcher-project");
  texts->pack_start(name_, false, false);
  row->pack_start(*texts, true, true);
  row->pack_start(chevron_, false, false);
  add(*row);
  signal_clicked().connect([this] {
    if (orgs_) detach(_openWorkspaceDialog(context_, orgs_));
  });
  // The listener captures this. As the last member declared, subscription_ is destroyed first,
  // before the labels that rebuild() writes to.
  if (orgs_) subscription_ = orgs_->addListener([this] { rebuild(); });
  rebuild();
  show_all();
}

OrgProjectSwitcher::~OrgProjectSwitcher() = default;

void OrgProjectSwitcher::rebuild() {
  const std::optional<Project> project = orgs_ ? orgs_->currentProject() : std::nullopt;
  // A missing provider, no current project and a project without a name all end at kNoName.
  const std::string name = (project ? project->name() : std::nullopt).value_or(detail::kNoName);
  detail::setOneLineName(name_, name);
  // Caption and name are read out as one text: a project called Shop gives "Project, Shop".
  get_accessible()->set_name(caption_.get_text() + ", " + name);
}

Future<void> _openWorkspaceDialog(ViewContext& context, std::shared_ptr<OrgProvider> orgs) {
  return openDialog<detail::WorkspaceSelectorDialog>(context, std::move(orgs));
}

Future<void> openOrgSwitchDialog(ViewContext& context, std::shared_ptr<OrgProvider> orgs) {
  return openDialog<detail::OrganizationSwitchDialog>(context, std::move(orgs));
}

void _launchSiteUrl(std::string_view path) { detach(openInBrowser(prodSiteUrl(path))); }

}  // namespace sorvane
