// Choosing the organization and project that every screen shows: a control
// at the bottom of the sidebar that names the current project, and the two
// dialogs it leads to, one listing the current organization's projects
// (workspace_selector_dialog) and one listing the user's organizations
// (organization_switch_dialog). Both change the selection through
// OrgProvider::switchTo and link to the web site for what the client cannot
// do itself (managing projects, creating organizations).
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <string_view>

#include "core/future.h"
#include "core/subscription.h"
#include "ui/tinted_icon.h"
#include "ui/view_context.h"

namespace sorvane {

class OrgProvider;

// The current project's name under a "Project" caption; activating it opens
// the workspace dialog. Follows every change of the selection.
class OrgProjectSwitcher : public Gtk::Button {
 public:
  explicit OrgProjectSwitcher(ViewContext& context);
  ~OrgProjectSwitcher() override;
  OrgProjectSwitcher(const OrgProjectSwitcher&) = delete;
  OrgProjectSwitcher& operator=(const OrgProjectSwitcher&) = delete;

  [[nodiscard]] const Gtk::Label& projectName() const { return name_; }

 private:
  void rebuild();

  ViewContext& context_;
  std::shared_ptr<OrgProvider> orgs_;
  Gtk::Label caption_;
  Gtk::Label name_;
  TintedIcon chevron_;
  Subscription subscription_;
};

// Each completes when its dialog closes (and fails with Cancelled when the
// navigator goes first).
Future<void> _openWorkspaceDialog(ViewContext& context, std::shared_ptr<OrgProvider> orgs);
Future<void> openOrgSwitchDialog(ViewContext& context, std::shared_ptr<OrgProvider> orgs);

// Opens a page of the service's web site in the default browser, under the
// desktop's language segment; an address no browser takes is ignored.
void _launchSiteUrl(std::string_view path);

}  // namespace sorvane
