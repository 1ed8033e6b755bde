// What every view below the root can reach: the navigator for dialogs, the
// message catalogue of the interface language and the shared state objects.
#pragma once

#include <functional>
#include <memory>

namespace sorvane {

class AppLocalizations;
class AuthService;
class Navigator;
class OrgProvider;
class RealtimeService;

struct ViewContext {
  Navigator* navigator = nullptr;
  const AppLocalizations* localizations = nullptr;
  // The session, for the life of the process.
  std::shared_ptr<AuthService> auth;
  // The realtime client, for the life of the process.
  std::shared_ptr<RealtimeService> realtime;
  // The selection, created the first time a view asks for it.
  std::function<std::shared_ptr<OrgProvider>()> orgProvider;
};

}  // namespace sorvane
