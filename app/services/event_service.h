// Listing, fetching and deleting events and streams. Every call takes the
// selection query ("org_id=…&project_id=…", possibly empty), which is
// appended to the path unchanged.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/event_model.h"
#include "models/stream_model.h"
#include "services/api_service.h"

namespace sorvane {

struct EventsPage {
  // In the service's order.
  std::vector<EventModel> events;
  bool hasMore = false;
};

struct EventChain {
  // The event the chain was asked for.
  std::string currentId;
  // In chain order.
  std::vector<EventModel> events;
};

class EventService : public ApiService {
 public:
  using ApiService::ApiService;

  static constexpr int kPageSize = 100;

  // One page (1-based) of the selection's events, optionally of one stream or
  // one end user (the service's user identifier).
  Future<EventsPage> getEvents(std::string query, int page,
                               std::optional<std::string> stream = std::nullopt,
                               std::optional<std::string> userUuid = std::nullopt,
                               GCancellable* cancellable = nullptr) const;
  // None when the service has no such event.
  Future<std::optional<EventModel>> getEvent(std::string id, std::string query,
                                             GCancellable* cancellable = nullptr) const;
  Future<EventContext> getEventContext(std::string id, std::string query,
                                       GCancellable* cancellable = nullptr) const;
  Future<EventChain> getEventChain(std::string id, std::string query,
                                   GCancellable* cancellable = nullptr) const;
  // The service's "ok".
  Future<bool> deleteEvent(std::string id, std::string query,
                           GCancellable* cancellable = nullptr) const;
  Future<std::vector<StreamModel>> getStreams(std::string query,
                                              GCancellable* cancellable = nullptr) const;
  // Removes the stream with all its events; the service's "ok".
  Future<bool> deleteStream(std::string name, std::string query,
                            GCancellable* cancellable = nullptr) const;

  // The path of getEvents: "events?" and the non-empty parts joined by "&".
  static std::string eventsPath(const std::string& query, int page,
                                const std::optional<std::string>& stream,
                                const std::optional<std::string>& userUuid);
};

}  // namespace sorvane
