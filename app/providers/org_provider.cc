/*
 * Keeps the chosen organization and project ids and resolves them against the session's user
 * record. init and switchTo set the ids, from the store or from the caller, and notify once the
 * store calls are done; a session change notifies too and clears the ids when nobody is signed in.
 * Lookups all start from organizations(), which caches the parsed list, and narrow down through
 * currentOrg and currentProject to the query text.
 */
#include "providers/org_provider.h"

#include <algorithm>

#include "services/url_encoding.h"

namespace sorvane {

namespace {

const std::string kOrgKey = "selected_org_id";
const std::string kProjectKey = "selected_project_id";

}  // namespace

OrgProvider::OrgProvider(std::shared_ptr<AuthService> session,
                         std::shared_ptr<facilities::SecureStore> store)
    : session_(std::move(session)), store_(std::move(store)) {
  // The listener captures a bare this, so dispose, which the destructor also calls, has to end the
  // subscription. The handler then runs once by hand to take in the session's present state.
  sessionSubscription_ = session_->addListener([this] { _onAuthChanged(); });
  _onAuthChanged();
}

OrgProvider::~OrgProvider() { dispose(); }

void OrgProvider::dispose() { sessionSubscription_.reset(); }

Future<void> OrgProvider::init() { return keepAlive(shared_from_this(), load()); }

Future<void> OrgProvider::load() {
  _orgId = co_await store_->read(kOrgKey);
  _projectId = co_await store_->read(kProjectKey);
  notifyListeners();
}

Future<void> OrgProvider::switchTo(std::string orgId, std::string projectId,
                                   std::optional<std::string> stream,
                                   std::optional<EventModel> event) {
  // The ids are copied here before they are moved into store, so lookups see the new choice while
  // the writes are still running. The pending values are replaced even when none are given, which
  // drops those of an earlier switch.
  _orgId = orgId;
  _projectId = projectId;
  pendingStream = std::move(stream);
  pendingEvent = std::move(event);
  return keepAlive(shared_from_this(), store(std::move(orgId), std::move(projectId)));
}

Future<void> OrgProvider::store(std::string orgId, std::string projectId) {
  co_await store_->write(kOrgKey, orgId);
  co_await store_->write(kProjectKey, projectId);
  notifyListeners();
}

void OrgProvider::_onAuthChanged() {
  // Only the ids in memory are cleared; the stored ones stay as they are.
  if (!session_->user()) {
    _orgId.reset();
    _projectId.reset();
  }
  notifyListeners();
}

const std::vector<std::optional<Organization>>& OrgProvider::organizations() const {
  // An empty readAt_ differs from any revision, so the first call always reads. The returned
  // reference is to the cache, whose contents change when a later call finds a new revision.
  if (readAt_ != session_->userRevision()) {
    const auto& user = session_->user();
    organizations_ =
        user ? Organization::listOf(*user) : std::vector<std::optional<Organization>>{};
    readAt_ = session_->userRevision();
  }
  return organizations_;
}

std::vector<Organization> OrgProvider::allOrgs() const {
  std::vector<Organization> all;
  all.reserve(organizations().size());
  for (const auto& organization : organizations())
    all.push_back(organization.value_or(Organization{}));
  return all;
}

std::optional<Organization> OrgProvider::currentOrg() const {
  const auto& all = organizations();
  if (all.empty()) return std::nullopt;
  if (_orgId) {
    for (const auto& organization : all) {
      if (organization && organization->id() == _orgId) return organization;
    }
  }
  // With "b" chosen and only "a" and "c" in the record, this gives "a".
  return all.front();
}

std::optional<Project> OrgProvider::currentProject() const {
  const auto org = currentOrg();
  if (!org) return std::nullopt;
  return org->pick(_projectId);
}

bool OrgProvider::holds(const std::string& orgId, const std::string& projectId) const {
  // Both calls refer to the same vector, as the second finds the revision unchanged.
  return std::any_of(organizations().begin(), organizations().end(), [&](const auto& organization) {
    return organization && organization->id() == orgId && organization->holds(projectId);
  });
}

std::optional<std::string> OrgProvider::currentOrgId() const {
  const auto org = currentOrg();
  return org ? org->id() : std::nullopt;
}

std::optional<std::string> OrgProvider::currentProjectId() const {
  const auto project = currentProject();
  return project ? project->id() : std::nullopt;
}

// The ids go in as they are, but no id can add, end or change a member of
// the query: the service must see the selection the user made.
std::string OrgProvider::queryFor(const std::optional<std::string>& orgId,
                                  const std::optional<std::string>& projectId) {
  std::string query;
  // Organization 7 and project 9 give "org_id=7&project_id=9"; project 9 alone gives
  // "project_id=9" without a leading "&", and neither gives an empty string.
  if (orgId) query = "org_id=" + encodeQueryId(*orgId);
  if (projectId) {
    if (!query.empty()) query += "&";
    query += "project_id=" + encodeQueryId(*projectId);
  }
  return query;
}

std::string OrgProvider::queryParams() const {
  return queryFor(currentOrgId(), currentProjectId());
}

}  // namespace sorvane
