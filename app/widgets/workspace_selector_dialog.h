// The workspace dialog: the current organization, with a way to change it,
// and the list of its projects; a click on another project switches to it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/view_context.h"
#include "widgets/selector_dialog.h"

namespace sorvane::detail {

class WorkspaceSelectorDialog : public SelectorDialog {
 public:
  WorkspaceSelectorDialog(ViewContext& context, std::shared_ptr<OrgProvider> orgs);

 private:
  void build();
  void _openProject(const std::optional<std::string>& projectId);
  void changeOrganization();

  // Set once: the tick stays where it was while a switch runs.
  const std::optional<std::string> _selectedProjectId;
};

}  // namespace sorvane::detail
