/*
 * Holds the service's data in memory and answers queries on it; changes are not written back to
 * the JSON files. load reads those files, fills placeholders and shifts the seeded times so that
 * the anchor falls at about the present. prepare splits an event into the body clients see and the
 * fields used for filtering, and wire adds the ids of its chain neighbours on the way out. Delayed
 * picture outcomes have no timer: settlePictures applies those that are due when events or
 * pictures are looked up. events_ is kept newest first, which paging relies on.
 */
#include "store.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace devserver {

namespace {

constexpr gint64 kSecond = G_USEC_PER_SEC;
constexpr gint64 kMinute = 60 * kSecond;
constexpr gint64 kDay = 24 * (60 * kMinute);

Json readFile(const std::string& dir, const char* name) {
  std::string path = dir + "/" + name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  try {
    return Json::parse(in);
  } catch (const std::exception& e) {
    // Parser messages do not name the file, so the path is put in front.
    throw std::runtime_error(path + ": " + e.what());
  }
}

// Moves a seeded time forward by `shift`; text that is not a time stays as it is
// (the data holds a deliberately malformed one).
void shiftTime(Json& object, const char* key, gint64 shift) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return;
  std::string text = it->get<std::string>();
  // The result is written in UTC, with milliseconds only when the text had a dot, so a seeded time
  // keeps its precision.
  if (auto us = parseIsoTime(text)) {
    *it = isoTime(*us + shift, text.find('.') != std::string::npos);
  }
}

std::string casefold(const std::string& text) {
  char* folded = g_utf8_casefold(text.c_str(), -1);
  std::string out(folded);
  g_free(folded);
  return out;
}

// `needle` has to be casefolded already; only the user's side is folded here. A match anywhere
// inside a value counts.
bool matchesSearch(const Json& user, const std::string& needle) {
  auto holds = [&](const Json& value) {
    return value.is_string() &&
           casefold(value.get<std::string>()).find(needle) != std::string::npos;
  };
  // idText lets a numeric id be searched as well: 4 finds the user with id 142.
  if (casefold(idText(user.value("id", Json()))).find(needle) != std::string::npos) return true;
  for (const char* key : {"uuid", "display_as", "country_code"}) {
    if (user.contains(key) && holds(user[key])) return true;
  }
  if (auto meta = user.find("metadata"); meta != user.end() && meta->is_object()) {
    for (const auto& value : *meta) {
      if (holds(value)) return true;
    }
  }
  return false;
}

// A short form of an event for its neighbours in a chain. Only string values are copied, and an
// event without a title or ts falls back to event_name or created_at.
Json neighbour(const Json& event) {
  Json out = Json::object();
  for (const char* key : {"id", "title", "emoji", "icon_image", "icon_bg", "ts"}) {
    if (auto it = event.find(key); it != event.end() && it->is_string()) out[key] = *it;
  }
  if (!out.contains("title") && event.contains("event_name")) out["title"] = event["event_name"];
  if (!out.contains("ts") && event.contains("created_at")) out["ts"] = event["created_at"];
  return out;
}

// Starts again from id and position, so a field of the pending image, such as its status, survives
// only if the outcome names it.
Json imageWith(const Json& image, const Json& outcome) {
  Json out = {{"id", image["id"]}, {"position", image["position"]}};
  for (const auto& [key, value] : outcome.items()) out[key] = value;
  return out;
}

}  // namespace

// Walks arrays and objects recursively and rewrites string values in place; object keys stay as
// they are, and so do markers with an unknown name.
void fillPlaceholders(Json& value, const Placeholders& placeholders) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    if (text.find("${") == std::string::npos) return;
    for (const auto& [name, replacement] : placeholders) {
      std::string marker = "${" + name + "}";
      // The search continues after the replacement, so a value that contains its own marker does
      // not loop.
      for (size_t at = text.find(marker); at != std::string::npos;
           at = text.find(marker, at + replacement.size())) {
        text.replace(at, marker.size(), replacement);
      }
    }
    value = text;
  } else if (value.is_structured()) {
    for (auto& child : value) fillPlaceholders(child, placeholders);
  }
}

// Makes numeric and string ids comparable: 42 and "42" both give 42. A plain dump would leave the
// quotes around the string.
std::string idText(const Json& id) {
  if (id.is_string()) return id.get<std::string>();
  if (id.is_null()) return "";
  return id.dump();
}

// With `millis`, 1,500,000 µs gives 1970-01-01T00:00:01.500Z; smaller fractions are cut off, not
// rounded. The split into seconds and remainder is meant for times from 1970 on.
std::string isoTime(gint64 unixUs, bool millis) {
  std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> time(
      g_date_time_new_from_unix_utc(unixUs / kSecond), g_date_time_unref);
  char* text = g_date_time_format(time.get(), "%Y-%m-%dT%H:%M:%S");
  std::string out(text);
  g_free(text);
  if (millis) {
    char fraction[8];
    g_snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>((unixUs % kSecond) / 1000));
    out += fraction;
  }
  return out + "Z";
}

// The UTC zone applies only to text without an offset of its own. Text GLib cannot read gives
// nullopt, which callers use to leave a time alone or to fall back.
std::optional<gint64> parseIsoTime(const std::string& text) {
  GTimeZone* utc = g_time_zone_new_utc();
  GDateTime* time = g_date_time_new_from_iso8601(text.c_str(), utc);
  g_time_zone_unref(utc);
  if (!time) return std::nullopt;
  gint64 us = g_date_time_to_unix(time) * kSecond + g_date_time_get_microsecond(time);
  g_date_time_unref(time);
  return us;
}

void Store::load(const std::string& dir, const Placeholders& placeholders) {
  auto read = [&](const char* name) {
    Json data = readFile(dir, name);
    fillPlaceholders(data, placeholders);
    return data;
  };

  account_ = read("account.json").at("user");
  // Turns the nested account into a project-to-organization map, which resolve and organizationOf
  // use for their checks.
  for (const auto& org : account_.at("organizations")) {
    for (const auto& project : org.at("projects")) {
      projectOrg_[project.at("id")] = org.at("id");
    }
  }

  Json events = read("events.json");
  auto anchor = parseIsoTime(events.at("anchor").get<std::string>());
  if (!anchor) throw std::runtime_error("events.json: \"anchor\" is not a time");
  // One clock reading serves both the shift and the start of picture delays. With the anchor at
  // 12:00:00 and now at 12:07:42 the shift is 7 minutes, so an event of 11:58:13 moves to
  // 12:05:13.
  gint64 now = g_get_real_time();
  // Whole minutes keep the seeded seconds as they were written.
  gint64 shift = (now - *anchor) / kMinute * kMinute;

  for (const auto& [projectId, list] : events.at("projects").items()) {
    for (Json event : list) {
      shiftTime(event, "ts", shift);
      shiftTime(event, "created_at", shift);
      events_.push_back(prepare(projectId, std::move(event), now));
    }
  }
  // Newest first across projects; events with equal times keep the order of the file.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const StoredEvent& a, const StoredEvent& b) { return a.tsUs > b.tsUs; });

  // Named, not temporary: items() only refers into the document.
  Json endUsers = read("end_users.json");
  for (auto& [projectId, list] : endUsers.at("projects").items()) {
    auto& users = endUsers_[projectId];
    for (Json user : list) {
      shiftTime(user, "created_at", shift);
      shiftTime(user, "updated_at", shift);
      users.push_back(std::move(user));
    }
    // Recently active customers first, as the service lists them.
    std::stable_sort(users.begin(), users.end(), [](const Json& a, const Json& b) {
      // Compares the ISO texts directly, which gives time order as long as they share one format.
      // A user without updated_at sorts last.
      return a.value("updated_at", std::string()) > b.value("updated_at", std::string());
    });
  }

  Json dashboards = read("dashboards.json");
  for (auto& [projectId, dashboard] : dashboards.at("projects").items()) {
    dashboards_[projectId] = dashboard;
  }
  Json charts = read("charts.json");
  for (auto& [chartId, chart] : charts.at("charts").items()) charts_[chartId] = chart;
  Json metrics = read("metrics.json");
  for (auto& [projectId, list] : metrics.at("projects").items()) {
    for (auto& metric : list) shiftTime(metric, "updated_at", shift);
    metrics_[projectId] = list;
  }

  Json preferences = read("preferences.json");
  for (const auto& id : preferences.at("opted_out_project_ids")) optedOutProjects_.push_back(id);
  for (const auto& entry : preferences.at("opted_out_streams")) {
    optedOutStreams_.emplace_back(entry.at("project_id"), entry.at("stream"));
  }
}

// `originUs` is both the time of an event whose own cannot be read and the moment its picture
// delays count from. An event without an id throws.
Store::StoredEvent Store::prepare(const std::string& projectId, Json event, gint64 originUs) {
  StoredEvent stored;
  stored.projectId = projectId;
  stored.id = event.at("id").get<std::string>();
  stored.stream = event.value("stream", std::string());
  // "_chain" is internal: it moves to its own field and leaves the body, so clients do not see it.
  if (auto it = event.find("_chain"); it != event.end()) {
    stored.chain = it->get<std::string>();
    event.erase(it);
  }
  if (event.contains("user_id")) stored.userId = idText(event["user_id"]);
  if (auto it = event.find("user_uuid"); it != event.end() && it->is_string()) {
    stored.userUuid = it->get<std::string>();
  }
  std::string ts = event.contains("ts") ? event["ts"].get<std::string>()
                                        : event.value("created_at", std::string());
  // An unreadable time ranks as `originUs`, while the body keeps the text as it was.
  stored.tsUs = parseIsoTime(ts).value_or(originUs);

  if (auto images = event.find("event_images"); images != event.end() && images->is_array()) {
    for (size_t i = 0; i < images->size(); ++i) {
      Json& image = (*images)[i];
      if (auto later = image.find("_later"); later != image.end()) {
        // Copied, because `later` points into the image and is erased below.
        Json outcome = *later;
        // Multiplied before the cast so that fractions count: 0.5 seconds become 500,000 µs.
        gint64 due = originUs + static_cast<gint64>(outcome.value("after_seconds", 0.0) * kSecond);
        outcome.erase("after_seconds");
        // The index refers to the place in event_images, so that array must not be reordered while
        // an outcome is waiting.
        stored.later.push_back({i, due, outcome});
        image.erase(later);
      }
      for (const char* key : {"key_jpg", "key_webp"}) {
        // Keys of pictures that are not ready stay out of the set, so holdsPicture denies them
        // until settlePictures adds them.
        if (image.value("status", "") == "ready" && image.contains(key)) {
          pictures_.insert(image[key].get<std::string>());
        }
      }
    }
  }
  stored.body = std::move(event);
  return stored;
}

// Safe to repeat: an outcome is removed once it is applied, and those not yet due are left for a
// later call.
void Store::settlePictures() {
  gint64 now = g_get_real_time();
  for (auto& event : events_) {
    for (auto it = event.later.begin(); it != event.later.end();) {
      if (it->dueUs > now) {
        ++it;
        continue;
      }
      Json& image = event.body["event_images"][it->index];
      image = imageWith(image, it->outcome);
      if (image.value("status", "") == "ready") {
        for (const char* key : {"key_jpg", "key_webp"}) {
          if (image.contains(key)) pictures_.insert(image[key].get<std::string>());
        }
      }
      it = event.later.erase(it);
    }
  }
}

// Null and empty ids both mean no restriction. A project alone also fills in its organization;
// when both are given they have to belong together. `scope` is reset first and counts only when
// the result is granted.
Access Store::resolve(const std::string* orgId, const std::string* projectId, Scope& scope) const {
  scope = {};
  if (orgId && !orgId->empty()) {
    bool member = false;
    for (const auto& org : account_["organizations"]) member |= org["id"] == *orgId;
    if (!member) return Access::foreignOrganization;
    scope.orgId = *orgId;
  }
  if (projectId && !projectId->empty()) {
    auto it = projectOrg_.find(*projectId);
    if (it == projectOrg_.end() || (!scope.orgId.empty() && it->second != scope.orgId)) {
      return Access::foreignProject;
    }
    scope.orgId = it->second;
    scope.projectId = *projectId;
  }
  return Access::granted;
}

std::string Store::organizationOf(const std::string& projectId) const {
  auto it = projectOrg_.find(projectId);
  return it == projectOrg_.end() ? std::string() : it->second;
}

bool Store::inScope(const StoredEvent& event, const Scope& scope) const {
  // The narrowest limit decides: project first, then organization, and an empty scope lets each
  // event through.
  if (!scope.projectId.empty()) return event.projectId == scope.projectId;
  if (!scope.orgId.empty()) return organizationOf(event.projectId) == scope.orgId;
  return true;
}

// Settles pictures first, so the body is up to date. An id outside the scope gives null just like
// an unknown one. The pointer leads into events_, so use it before events are added or removed.
Store::StoredEvent* Store::find(const Scope& scope, const std::string& id) {
  settlePictures();
  for (auto& event : events_) {
    if (event.id == id) return inScope(event, scope) ? &event : nullptr;
  }
  return nullptr;
}

// Lists a chain oldest first, the reverse of events_. The cache saves a scan of the events for
// each member on a page; it holds pointers into events_ and must not outlive the call that made
// it.
const std::vector<const Store::StoredEvent*>& Store::chainOf(const StoredEvent& event,
                                                             ChainCache& cache) const {
  // The separator keeps pairs apart: project a with chain bc would otherwise share a key with
  // project ab and chain c.
  std::string key = event.projectId + "\n" + event.chain;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::vector<const StoredEvent*> members;
  for (const auto& other : events_) {
    if (other.projectId == event.projectId && other.chain == event.chain) {
      members.push_back(&other);
    }
  }
  std::stable_sort(members.begin(), members.end(),
                   [](const StoredEvent* a, const StoredEvent* b) { return a->tsUs < b->tsUs; });
  return cache.emplace(key, std::move(members)).first->second;
}

Json Store::wire(const StoredEvent& event, ChainCache& cache) const {
  Json out = event.body;
  if (event.chain.empty()) return out;
  const auto& members = chainOf(event, cache);
  // Compares addresses, so `event` has to be the element of events_ itself; a copy would not be
  // found among the members.
  auto at = std::find(members.begin(), members.end(), &event);
  if (at != members.begin()) out["before"] = (*(at - 1))->id;
  if (at + 1 != members.end()) out["after"] = (*(at + 1))->id;
  return out;
}

Json Store::eventsPage(const Scope& scope, const std::string* stream, const std::string* user,
                       int page, int limit, bool& hasMore) {
  settlePictures();
  ChainCache cache;
  Json list = Json::array();
  // Pages count from 1: page 3 with a limit of 20 skips 40 matches.
  size_t skip = static_cast<size_t>(page - 1) * limit;
  size_t matched = 0;
  hasMore = false;
  for (const auto& event : events_) {
    if (!inScope(event, scope)) continue;
    if (stream && event.stream != *stream) continue;
    if (user && event.userUuid != *user && event.userId != *user) continue;
    // Counted after the filters, so that skipping goes by matching events and not by stored ones.
    if (matched++ < skip) continue;
    // Reached only by a match beyond a full page, which proves there is more without counting the
    // rest.
    if (list.size() == static_cast<size_t>(limit)) {
      hasMore = true;
      break;
    }
    list.push_back(wire(event, cache));
  }
  return list;
}

std::optional<Json> Store::event(const Scope& scope, const std::string& id) {
  StoredEvent* event = find(scope, id);
  if (!event) return std::nullopt;
  ChainCache cache;
  return wire(*event, cache);
}

std::optional<Json> Store::context(const Scope& scope, const std::string& id) {
  StoredEvent* event = find(scope, id);
  if (!event) return std::nullopt;
  // Both keys are present even without a neighbour, as null, whereas wire leaves them out.
  Json out = {{"before", nullptr}, {"after", nullptr}};
  if (event->chain.empty()) return out;
  ChainCache cache;
  const auto& members = chainOf(*event, cache);
  auto at = std::find(members.begin(), members.end(), event);
  if (at != members.begin()) out["before"] = neighbour((*(at - 1))->body);
  if (at + 1 != members.end()) out["after"] = neighbour((*(at + 1))->body);
  return out;
}

std::optional<Json> Store::chain(const Scope& scope, const std::string& id) {
  StoredEvent* event = find(scope, id);
  if (!event) return std::nullopt;
  ChainCache cache;
  Json list = Json::array();
  // An event outside a chain is answered as a chain of one.
  if (event->chain.empty()) {
    list.push_back(wire(*event, cache));
  } else {
    // wire asks for the same chain, which is cached by now, so the list being walked does not
    // change.
    for (const StoredEvent* member : chainOf(*event, cache)) list.push_back(wire(*member, cache));
  }
  return Json{{"current_id", id}, {"events", list}};
}

bool Store::deleteEvent(const Scope& scope, const std::string& id) {
  auto it = std::find_if(events_.begin(), events_.end(), [&](const StoredEvent& event) {
    return event.id == id && inScope(event, scope);
  });
  if (it == events_.end()) return false;
  events_.erase(it);
  return true;
}

bool Store::deleteStream(const Scope& scope, const std::string& name) {
  size_t before = events_.size();
  std::erase_if(events_, [&](const StoredEvent& event) {
    return event.stream == name && inScope(event, scope);
  });
  return events_.size() != before;
}

Json Store::streamsOf(const std::vector<const StoredEvent*>& events) const {
  struct Tally {
    std::string name;
    int count = 0;
    gint64 lastUs = 0;
  };
  std::map<std::string, Tally> byName;  // keyed by folded name: the order people expect
  for (const StoredEvent* event : events) {
    // Folding groups names regardless of case, and the original name behind it keeps different
    // spellings apart: beta, alpha and Alpha come out as Alpha, alpha, beta.
    Tally& tally = byName[casefold(event->stream) + '\n' + event->stream];
    tally.name = event->stream;
    tally.count++;
    tally.lastUs = std::max(tally.lastUs, event->tsUs);
  }
  Json list = Json::array();
  for (const auto& [key, tally] : byName) {
    list.push_back({{"stream", tally.name},
                    {"event_count", tally.count},
                    {"last_event_at", isoTime(tally.lastUs)}});
  }
  return list;
}

// Streams are derived from the events, so one disappears when its last event in scope is deleted.
Json Store::streams(const Scope& scope) {
  std::vector<const StoredEvent*> events;
  for (const auto& event : events_) {
    if (inScope(event, scope)) events.push_back(&event);
  }
  return streamsOf(events);
}

Json Store::addEvent(const std::string& projectId, Json event) {
  // Goes to the front without sorting, so the event should be no older than the newest one stored.
  events_.insert(events_.begin(), prepare(projectId, std::move(event), g_get_real_time()));
  ChainCache cache;
  return wire(events_.front(), cache);
}

const std::vector<Json>& Store::endUsers(const std::string& projectId) const {
  // Static, so the returned reference stays valid for a project without users.
  static const std::vector<Json> none;
  auto it = endUsers_.find(projectId);
  return it == endUsers_.end() ? none : it->second;
}

Json Store::widgets(const Scope& scope) const {
  auto it = dashboards_.find(scope.projectId);
  if (it == dashboards_.end()) return Json::array();
  return it->second.value("widgets", Json::array());
}

Json Store::eventsLastWeek(const Scope& scope) const {
  // Days are whole UTC days since 1970, so the week breaks at UTC midnight.
  gint64 today = g_get_real_time() / kDay;
  std::vector<int> counts(7, 0);
  for (const auto& event : events_) {
    if (!inScope(event, scope)) continue;
    gint64 daysAgo = today - event.tsUs / kDay;
    // Today lands in slot 6 and six days ago in slot 0; older events and those dated after today
    // are left out.
    if (daysAgo >= 0 && daysAgo < 7) counts[6 - daysAgo]++;
  }
  Json rows = Json::array();
  for (int i = 0; i < 7; ++i) {
    std::string date = isoTime((today - 6 + i) * kDay).substr(0, 10);
    rows.push_back({{"date", date}, {"count", counts[i]}});
  }
  return rows;
}

Json Store::dashboard(const Scope& scope) {
  Json out = {{"events_7d", scope.projectId.empty() ? Json::array() : eventsLastWeek(scope)}};
  auto it = dashboards_.find(scope.projectId);
  Json stats = it == dashboards_.end() ? Json::object() : it->second.value("stats", Json::object());
  // Missing statistics get neutral defaults, so these keys are always in the answer; "onboarding"
  // is there only when the data has it.
  out["online_users"] = stats.value("online_users", Json(0));
  out["top_countries"] = stats.value("top_countries", Json::array());
  out["world_map"] = stats.value("world_map", Json::array());
  out["guide_hidden"] = stats.value("guide_hidden", false);
  if (stats.contains("onboarding")) out["onboarding"] = stats["onboarding"];
  return out;
}

void Store::hideGuide(const Scope& scope) {
  // Creates the dashboard and its stats when the project has none, and lasts until the process
  // ends.
  dashboards_[scope.projectId]["stats"]["guide_hidden"] = true;
}

std::optional<Json> Store::chartData(const Scope& scope, const std::string& chartId) const {
  auto it = charts_.find(chartId);
  if (it == charts_.end()) return std::nullopt;
  const std::string owner = it->second.value("project_id", "");
  // A chart of another project or organization gives the same nullopt as an unknown id.
  bool visible = !scope.projectId.empty() ? owner == scope.projectId
                 : !scope.orgId.empty()   ? organizationOf(owner) == scope.orgId
                                          : ownsProject(owner);
  if (!visible) return std::nullopt;
  return it->second.at("data");
}

Json Store::metrics(const Scope& scope) const {
  auto it = metrics_.find(scope.projectId);
  return it == metrics_.end() ? Json::array() : it->second;
}

Json Store::users(const Scope& scope, const std::string& search, int page, int limit) const {
  Json list = Json::array();
  std::string needle = casefold(search);
  size_t skip = static_cast<size_t>(page - 1) * limit;
  size_t matched = 0;
  for (const Json& user : endUsers(scope.projectId)) {
    // An empty search skips the matching and lists each user.
    if (!needle.empty() && !matchesSearch(user, needle)) continue;
    if (matched++ < skip) continue;
    if (list.size() == static_cast<size_t>(limit)) break;
    list.push_back(user);
  }
  return list;
}

std::optional<Json> Store::user(const Scope& scope, const std::string& key) {
  const Json* found = nullptr;
  for (const Json& user : endUsers(scope.projectId)) {
    // The uuid is tried on the whole list before ids, so a uuid match wins over another user's
    // equal id.
    if (user.value("uuid", "") == key) found = &user;
  }
  for (const Json& user : endUsers(scope.projectId)) {
    if (!found && idText(user.value("id", Json())) == key) found = &user;
  }
  if (!found) return std::nullopt;
  std::string uuid = found->value("uuid", "");
  std::string id = idText(found->value("id", Json()));
  std::vector<const StoredEvent*> theirs;
  for (const auto& event : events_) {
    if (event.projectId != scope.projectId) continue;
    // The checks for empty matter: without them a user lacking a uuid would claim the events that
    // carry none.
    if ((!uuid.empty() && event.userUuid == uuid) || (!id.empty() && event.userId == id)) {
      theirs.push_back(&event);
    }
  }
  return Json{{"user", *found}, {"streams", streamsOf(theirs)}};
}

Json Store::optOuts(const std::string& orgId) const {
  Json projects = Json::array();
  Json streams = Json::array();
  auto wanted = [&](const std::string& projectId) {
    return orgId.empty() || organizationOf(projectId) == orgId;
  };
  for (const auto& id : optedOutProjects_) {
    if (wanted(id)) projects.push_back(id);
  }
  for (const auto& [projectId, stream] : optedOutStreams_) {
    if (wanted(projectId)) streams.push_back({{"project_id", projectId}, {"stream", stream}});
  }
  return {{"opted_out_project_ids", projects}, {"opted_out_streams", streams}};
}

void Store::setProjectOptOut(const std::string& projectId, bool optedOut) {
  // Removed first in either case, so opting out twice leaves one entry.
  std::erase(optedOutProjects_, projectId);
  if (optedOut) optedOutProjects_.push_back(projectId);
}

void Store::setStreamOptOut(const std::string& projectId, const std::string& stream,
                            bool optedOut) {
  std::pair<std::string, std::string> entry{projectId, stream};
  std::erase(optedOutStreams_, entry);
  if (optedOut) optedOutStreams_.push_back(entry);
}

// The lists hold exceptions, so an unlisted project or stream is wanted. A project's opt-out
// covers its streams, whatever the stream list says.
bool Store::wantsNotification(const std::string& projectId, const std::string& stream) const {
  if (std::find(optedOutProjects_.begin(), optedOutProjects_.end(), projectId) !=
      optedOutProjects_.end()) {
    return false;
  }
  std::pair<std::string, std::string> entry{projectId, stream};
  return std::find(optedOutStreams_.begin(), optedOutStreams_.end(), entry) ==
         optedOutStreams_.end();
}

bool Store::holdsPicture(const std::string& key) {
  // Without this, a picture whose delay has just passed would be denied until something else
  // settled it.
  settlePictures();
  return pictures_.count(key) > 0;
}

}  // namespace devserver
