// One end user in detail, as both user panels show it: the user record, the
// streams the user has events in, the stream filter and the user's events, a
// page at a time, with what is loading and how the user fetch failed.
//
// The views follow it through addListener and only show it. Only the newest
// request of each kind lands: showing another user, or reloading, cancels
// the user and events requests of the one before on the wire; a stream
// change cancels the events requests only, and a further page asked for
// before the events were replaced never joins the new ones.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/newest_wins.h"
#include "core/observable.h"
#include "models/app_user_model.h"
#include "models/event_model.h"
#include "models/stream_model.h"
#include "services/event_service.h"
#include "services/user_service.h"

namespace sorvane {

class UserDetailModel : public Observable {
 public:
  // The most events of one page that are kept and listed: what a page is
  // asked to hold. A page of outside length gives its first ones and the
  // rest are only counted.
  static constexpr std::size_t kMaxPerPage = EventService::kPageSize;

  // `query` gives the organization and project of each request as it starts.
  UserDetailModel(std::shared_ptr<const UserService> users,
                  std::shared_ptr<const EventService> events, std::function<std::string()> query);

  // Another user, by its key: what was shown goes and every request for the
  // one before is cancelled. Loading until a fetch ends.
  void show(std::string key);
  // No user: requests are cancelled and the user, streams and events go.
  void clear();
  // Cancels every request; what is shown stays.
  void stop();

  // The user and the first page of events for the stream filter, landing
  // together. When either fails, `fallback` (if any) is the user shown and
  // the streams and events stay as they were.
  Future<void> fetchUserWithEvents(std::optional<AppUserModel> fallback);
  // The user, shown as soon as it arrives, then the first page of events.
  // A failed user fetch keeps its failure's text in error().
  Future<void> fetchUserThenEvents();
  Future<void> selectStream(std::optional<std::string> stream);
  // The next page, after the events shown; ignored while one is on its way.
  Future<void> loadMore();

  [[nodiscard]] const std::string& key() const { return _key; }
  [[nodiscard]] const std::optional<AppUserModel>& user() const { return _user; }
  [[nodiscard]] const std::vector<StreamModel>& streams() const { return _streams; }
  [[nodiscard]] const std::optional<std::string>& selectedStream() const { return _selectedStream; }
  [[nodiscard]] const std::vector<EventModel>& events() const { return _events; }
  // Events of the pages so far beyond kMaxPerPage each.
  [[nodiscard]] std::size_t eventsLeftOut() const { return eventsLeftOut_; }
  // Grows whenever the events are replaced rather than extended.
  [[nodiscard]] unsigned eventsVersion() const { return eventsVersion_; }
  // The next page to ask for.
  [[nodiscard]] int page() const { return _page; }
  [[nodiscard]] bool hasMore() const { return _hasMore; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool loadingMore() const { return _loadingMore; }
  [[nodiscard]] const std::optional<std::string>& error() const { return _error; }

 private:
  void clearEvents();
  void replaceEvents(EventsPage fetched);
  void appendEvents(EventsPage fetched);
  void changed() { notifyListeners(); }

  std::shared_ptr<const UserService> users_;
  std::shared_ptr<const EventService> eventService_;
  std::function<std::string()> query_;

  std::string _key;
  std::optional<AppUserModel> _user;
  std::vector<StreamModel> _streams;
  std::optional<std::string> _selectedStream;
  std::vector<EventModel> _events;
  std::size_t eventsLeftOut_ = 0;
  unsigned eventsVersion_ = 0;
  int _page = 1;
  bool _hasMore = false;
  bool _loading = false;
  bool _loadingMore = false;
  std::optional<std::string> _error;

  // Last, so they end first: nothing started here lands after the model.
  NewestWins userTurn_;
  NewestWins eventsTurn_;
};

}  // namespace sorvane
