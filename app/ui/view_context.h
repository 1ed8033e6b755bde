// What every view below the root can reach: the navigator for dialogs, the
// message catalogue of the interface language, the shared state objects and
// the services of the REST interface.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace sorvane {

class AppLocalizations;
class AuthService;
class Navigator;
class OrgProvider;
class RealtimeService;
class Session;

struct ViewContext {
  Navigator* navigator = nullptr;
  const AppLocalizations* localizations = nullptr;
  // The session, for the life of the process.
  std::shared_ptr<AuthService> auth;
  // The realtime client, for the life of the process.
  std::shared_ptr<RealtimeService> realtime;
  // The selection, created the first time a view asks for it.
  std::function<std::shared_ptr<OrgProvider>()> orgProvider;

  // The one way a view gets a service of the REST interface (EventService,
  // OrgService, …): a new one on the session, against the session's address.
  // Services hold no state of their own, so a view may keep one or make one
  // per request. Needs `auth`.
  template <typename Service>
  [[nodiscard]] std::shared_ptr<Service> service() const {
    return std::make_shared<Service>(serviceSession(), serviceBaseUrl());
  }

 private:
  [[nodiscard]] std::shared_ptr<Session> serviceSession() const;
  [[nodiscard]] const std::string& serviceBaseUrl() const;
};

}  // namespace sorvane
