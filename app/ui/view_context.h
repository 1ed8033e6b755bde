// What every view below the root can reach: the navigator for dialogs, the
// message catalogue of the interface language and the shared state objects.
#pragma once

namespace sorvane {

class AppLocalizations;
class Navigator;

struct ViewContext {
  Navigator* navigator = nullptr;
  const AppLocalizations* localizations = nullptr;
};

}  // namespace sorvane
