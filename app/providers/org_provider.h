// The organization and project the screens show. The chosen ids are a wish:
// the effective organization and project are looked up in the signed-in
// user's record on every call and fall back to the first ones (the records
// themselves are read once each time the session replaces the user's
// record). The choice is remembered in the secure store across restarts; a
// switch may also carry a stream and an event for the main screen to open
// next.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/observable.h"
#include "facilities/secure_store/secure_store.h"
#include "models/event_model.h"
#include "models/organization.h"
#include "models/project.h"
#include "services/auth_service.h"

namespace sorvane {

class OrgProvider : public Observable, public std::enable_shared_from_this<OrgProvider> {
 public:
  OrgProvider(std::shared_ptr<AuthService> session, std::shared_ptr<facilities::SecureStore> store);
  ~OrgProvider() override;

  // Loads the stored choice. Like switchTo, it holds the provider until it
  // is done, so the provider must be owned by a shared_ptr.
  Future<void> init();
  // Chooses an organization and project (and what to open next); completes
  // once the choice is stored and listeners are told. Store failures reach
  // the caller after the choice has already taken effect in memory.
  Future<void> switchTo(std::string orgId, std::string projectId,
                        std::optional<std::string> stream = std::nullopt,
                        std::optional<EventModel> event = std::nullopt);
  // Stops following the session.
  void dispose();

  // Every entry of the user's "organizations"; one that is not an object is
  // listed as an organization without id, name or projects.
  [[nodiscard]] std::vector<Organization> allOrgs() const;
  // None also when the entry that would be current is not an object.
  [[nodiscard]] std::optional<Organization> currentOrg() const;
  [[nodiscard]] std::optional<Project> currentProject() const;
  [[nodiscard]] std::optional<std::string> currentOrgId() const;
  [[nodiscard]] std::optional<std::string> currentProjectId() const;
  // True when the signed-in user's record holds organization `orgId` with
  // project `projectId` among its projects.
  [[nodiscard]] bool holds(const std::string& orgId, const std::string& projectId) const;
  // "org_id=…&project_id=…", either left out when missing; ids as they are,
  // but for characters that would change the query (see encodeQueryId).
  [[nodiscard]] std::string queryParams() const;
  // The same text for any organization and project.
  static std::string queryFor(const std::optional<std::string>& orgId,
                              const std::optional<std::string>& projectId);

  std::optional<std::string> pendingStream;
  std::optional<EventModel> pendingEvent;

 private:
  Future<void> load();
  Future<void> store(std::string orgId, std::string projectId);
  void _onAuthChanged();
  // The user record's organizations, read again when the session has
  // replaced the record since.
  const std::vector<std::optional<Organization>>& organizations() const;

  std::shared_ptr<AuthService> session_;
  std::shared_ptr<facilities::SecureStore> store_;
  Subscription sessionSubscription_;
  std::optional<std::string> _orgId;
  std::optional<std::string> _projectId;
  mutable std::vector<std::optional<Organization>> organizations_;
  // The session's user revision `organizations_` was read at.
  mutable std::optional<std::uint64_t> readAt_;
};

}  // namespace sorvane
