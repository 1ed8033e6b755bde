// The organization dialog: the user's organizations; a click on another one
// switches to its first project.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "models/organization.h"
#include "ui/view_context.h"
#include "widgets/selector_dialog.h"

namespace sorvane::detail {

class OrganizationSwitchDialog : public SelectorDialog {
 public:
  OrganizationSwitchDialog(ViewContext& context, std::shared_ptr<OrgProvider> orgs);

 private:
  void build();
  void _openOrganization(const Organization& organization);

  // Set once: the tick stays where it was while a switch runs.
  const std::optional<std::string> _selectedOrgId;
};

}  // namespace sorvane::detail
