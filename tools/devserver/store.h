// The dev service's data: the seed files copied into memory at start. Every
// change (deletions, hidden guides, opt-outs, demo events) lives only here.
#pragma once

#include <glib.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "http.h"

namespace devserver {

// Text put in place of "${NAME}" inside every string of the seed files.
using Placeholders = std::map<std::string, std::string>;

// The organization and project a request is about. An empty project means the
// organization has none, so project data comes back empty.
struct Scope {
  std::string orgId;
  std::string projectId;
};

enum class Access { granted, foreignOrganization, foreignProject };

class Store {
 public:
  // Throws std::runtime_error naming the file that failed.
  void load(const std::string& dir, const Placeholders& placeholders);

  const Json& account() const { return account_; }
  Access resolve(const std::string* orgId, const std::string* projectId, Scope& scope) const;
  bool ownsProject(const std::string& projectId) const { return projectOrg_.count(projectId); }
  std::string organizationOf(const std::string& projectId) const;

  Json eventsPage(const Scope& scope, const std::string* stream, const std::string* user, int page,
                  int limit, bool& hasMore);
  std::optional<Json> event(const Scope& scope, const std::string& id);
  std::optional<Json> context(const Scope& scope, const std::string& id);
  std::optional<Json> chain(const Scope& scope, const std::string& id);
  bool deleteEvent(const Scope& scope, const std::string& id);
  bool deleteStream(const Scope& scope, const std::string& name);
  Json streams(const Scope& scope);

  // Puts a new event at the head of its project's feed and returns it as sent.
  // Pictures may carry "_later" like the seed files.
  Json addEvent(const std::string& projectId, Json event);
  const std::vector<Json>& endUsers(const std::string& projectId) const;

  Json widgets(const Scope& scope) const;
  Json dashboard(const Scope& scope);
  void hideGuide(const Scope& scope);
  std::optional<Json> chartData(const Scope& scope, const std::string& chartId) const;
  Json metrics(const Scope& scope) const;
  Json users(const Scope& scope, const std::string& search, int page, int limit) const;
  std::optional<Json> user(const Scope& scope, const std::string& key);

  Json optOuts(const std::string& orgId) const;
  void setProjectOptOut(const std::string& projectId, bool optedOut);
  void setStreamOptOut(const std::string& projectId, const std::string& stream, bool optedOut);
  bool wantsNotification(const std::string& projectId, const std::string& stream) const;

  // Whether the object store holds a picture under this key (pictures still
  // being processed are not there yet).
  bool holdsPicture(const std::string& key);

 private:
  struct LaterPicture {
    size_t index;
    gint64 dueUs;
    Json outcome;
  };
  struct StoredEvent {
    std::string id;
    std::string projectId;
    std::string stream;
    std::string chain;
    std::string userId;
    std::string userUuid;
    gint64 tsUs = 0;
    Json body;
    std::vector<LaterPicture> later;
  };
  using ChainCache = std::map<std::string, std::vector<const StoredEvent*>>;

  StoredEvent prepare(const std::string& projectId, Json event, gint64 originUs);
  void settlePictures();
  bool inScope(const StoredEvent& event, const Scope& scope) const;
  StoredEvent* find(const Scope& scope, const std::string& id);
  const std::vector<const StoredEvent*>& chainOf(const StoredEvent& event, ChainCache& cache) const;
  Json wire(const StoredEvent& event, ChainCache& cache) const;
  Json streamsOf(const std::vector<const StoredEvent*>& events) const;
  Json eventsLastWeek(const Scope& scope) const;

  Json account_;
  std::map<std::string, std::string> projectOrg_;
  std::vector<StoredEvent> events_;  // newest first
  std::map<std::string, std::vector<Json>> endUsers_;
  std::map<std::string, Json> dashboards_;
  std::map<std::string, Json> charts_;
  std::map<std::string, Json> metrics_;
  std::vector<std::string> optedOutProjects_;
  std::vector<std::pair<std::string, std::string>> optedOutStreams_;
  std::set<std::string> pictures_;
};

// Replaces every "${NAME}" inside the strings of `value`.
void fillPlaceholders(Json& value, const Placeholders& placeholders);

// Text form of an end-user identifier: numbers as digits, text unchanged.
std::string idText(const Json& id);

// ISO 8601 in UTC, with milliseconds when asked.
std::string isoTime(gint64 unixUs, bool millis = false);
std::optional<gint64> parseIsoTime(const std::string& text);

}  // namespace devserver
