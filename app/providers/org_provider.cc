#include "providers/org_provider.h"

#include "services/url_encoding.h"

namespace sorvane {

namespace {

const std::string kOrgKey = "selected_org_id";
const std::string kProjectKey = "selected_project_id";

std::optional<std::string> idOf(const std::optional<nlohmann::json>& record) {
  if (!record || !record->is_object()) return std::nullopt;
  auto id = record->find("id");
  if (id == record->end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

// The record whose "id" is `wanted`, else the first one.
std::optional<nlohmann::json> pick(const nlohmann::json& list,
                                   const std::optional<std::string>& wanted) {
  if (!list.is_array() || list.empty()) return std::nullopt;
  if (wanted) {
    for (const auto& record : list) {
      if (idOf(record) == wanted) return record;
    }
  }
  return list.front();
}

}  // namespace

OrgProvider::OrgProvider(std::shared_ptr<AuthService> session,
                         std::shared_ptr<facilities::SecureStore> store)
    : session_(std::move(session)), store_(std::move(store)) {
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
  if (!session_->user()) {
    _orgId.reset();
    _projectId.reset();
  }
  notifyListeners();
}

std::vector<nlohmann::json> OrgProvider::allOrgs() const {
  const auto& user = session_->user();
  if (!user || !user->is_object()) return {};
  auto orgs = user->find("organizations");
  if (orgs == user->end() || !orgs->is_array()) return {};
  return {orgs->begin(), orgs->end()};
}

std::optional<nlohmann::json> OrgProvider::currentOrg() const {
  const auto& user = session_->user();
  if (!user || !user->is_object()) return std::nullopt;
  auto orgs = user->find("organizations");
  if (orgs == user->end()) return std::nullopt;
  return pick(*orgs, _orgId);
}

std::optional<nlohmann::json> OrgProvider::currentProject() const {
  const auto org = currentOrg();
  if (!org || !org->is_object()) return std::nullopt;
  auto projects = org->find("projects");
  if (projects == org->end()) return std::nullopt;
  return pick(*projects, _projectId);
}

bool OrgProvider::holds(const std::string& orgId, const std::string& projectId) const {
  for (const auto& org : allOrgs()) {
    if (!org.is_object() || idOf(org) != orgId) continue;
    const auto projects = org.find("projects");
    if (projects == org.end() || !projects->is_array()) continue;
    for (const auto& project : *projects) {
      if (idOf(project) == projectId) return true;
    }
  }
  return false;
}

std::optional<std::string> OrgProvider::currentOrgId() const { return idOf(currentOrg()); }

std::optional<std::string> OrgProvider::currentProjectId() const { return idOf(currentProject()); }

// The ids go in as they are, but no id can add, end or change a member of
// the query: the service must see the selection the user made.
std::string OrgProvider::queryFor(const std::optional<std::string>& orgId,
                                  const std::optional<std::string>& projectId) {
  std::string query;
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
