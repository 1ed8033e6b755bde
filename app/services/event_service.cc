/*
 * Builds the paths for events and streams, sends them through ApiService and turns the JSON
 * answers into models. The operations share one course: put encoded identifiers, where there are
 * some, into the path, start the request, wait, and read the fields needed. The query goes in as
 * it is, so callers must have encoded it. Failure statuses come out as ApiService's exceptions,
 * not as empty results.
 */
#include "services/event_service.h"

#include "services/url_encoding.h"

namespace sorvane {

// The operations are coroutines that use `this` only before their first
// co_await: a screen may drop its service while a request is in flight.

namespace {

using namespace fields;

std::vector<EventModel> eventList(const Json& body) {
  return recordList<EventModel>(body, "events");
}

// An answer without "ok" counts as false, and so does an empty one, which delete_() hands over as
// an empty object.
bool okOf(const Json& body) { return optionalBool(body, "ok").value_or(false); }

}  // namespace

std::string EventService::eventsPath(const std::string& query, int page,
                                     const std::optional<std::string>& stream,
                                     const std::optional<std::string>& userUuid) {
  std::string path = "events?";
  // Each optional part brings its own trailing "&", so page and limit, which are always there, can
  // close the path. Query "org_id=1", page 2 and stream "a" give
  // "events?org_id=1&stream=a&page=2&limit=100"; page 1 alone gives "events?page=1&limit=100".
  if (!query.empty()) path += query + "&";
  if (stream) path += "stream=" + encodeQueryComponent(*stream) + "&";
  if (userUuid) path += "user=" + encodeQueryComponent(*userUuid) + "&";
  path += "page=" + std::to_string(page) + "&limit=" + std::to_string(kPageSize);
  return path;
}

Future<EventsPage> EventService::getEvents(std::string query, int page,
                                           std::optional<std::string> stream,
                                           std::optional<std::string> userUuid,
                                           GCancellable* cancellable) const {
  auto pending = get(eventsPath(query, page, stream, userUuid), cancellable);
  const Json body = co_await pending.taken();
  // Without "has_more" the page counts as the last.
  co_return EventsPage{eventList(body), optionalBool(body, "has_more").value_or(false)};
}

Future<std::optional<EventModel>> EventService::getEvent(std::string id, std::string query,
                                                         GCancellable* cancellable) const {
  auto pending = get("events/" + encodePathSegment(id) + "?" + query, cancellable);
  const Json body = co_await pending.taken();
  std::optional<EventModel> event;
  // None comes from a 200 answer with no event in it; a 404 fails the Future with an ApiException
  // instead.
  if (const Json* item = present(body, "event")) event = EventModel::fromJson(*item);
  co_return event;
}

Future<EventContext> EventService::getEventContext(std::string id, std::string query,
                                                   GCancellable* cancellable) const {
  auto pending = get("events/" + encodePathSegment(id) + "/context?" + query, cancellable);
  const Json body = co_await pending.taken();
  co_return EventContext::fromJson(body);
}

Future<EventChain> EventService::getEventChain(std::string id, std::string query,
                                               GCancellable* cancellable) const {
  auto pending = get("events/" + encodePathSegment(id) + "/chain?" + query, cancellable);
  const Json body = co_await pending.taken();
  // `id` is a by-value parameter kept in the coroutine's frame, so it is still valid after the
  // wait; it is used when the answer names no current event.
  co_return EventChain{optionalString(body, "current_id").value_or(id), eventList(body)};
}

Future<bool> EventService::deleteEvent(std::string id, std::string query,
                                       GCancellable* cancellable) const {
  auto pending = delete_("events/" + encodePathSegment(id) + "?" + query, cancellable);
  const Json body = co_await pending.taken();
  co_return okOf(body);
}

Future<std::vector<StreamModel>> EventService::getStreams(std::string query,
                                                          GCancellable* cancellable) const {
  auto pending = get("streams?" + query, cancellable);
  const Json body = co_await pending.taken();
  co_return recordList<StreamModel>(body, "streams");
}

Future<bool> EventService::deleteStream(std::string name, std::string query,
                                        GCancellable* cancellable) const {
  auto pending = delete_("streams/" + encodePathSegment(name) + "?" + query, cancellable);
  const Json body = co_await pending.taken();
  co_return okOf(body);
}

}  // namespace sorvane
