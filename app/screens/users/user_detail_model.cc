/*
 * Fetches one user, the user's streams and pages of the user's events in coroutines, and notifies
 * listeners as the state changes. Each request takes a turn from userTurn_ or eventsTurn_ and
 * checks it after the await, before touching any member, so an overtaken reply is dropped. A
 * stream change takes only the events turn, which lets a user fetch under way still land. show()
 * has to come before a fetch, since the fetches read the key it sets.
 */
#include "screens/users/user_detail_model.h"

#include <exception>
#include <iterator>
#include <utility>

#include "services/api_exception.h"
#include "services/auth_service.h"
#include "services/user_records.h"

namespace sorvane {

namespace {

// How a failed request reads: the text form of the failure.
std::string failureText(const std::exception& error) {
  // The two known types bring their own text; any other failure gets a prefix, so a
  // std::runtime_error("timeout") reads "Exception: timeout".
  if (const auto* api = dynamic_cast<const ApiException*>(&error)) return api->toString();
  if (const auto* gone = dynamic_cast<const UnauthorizedException*>(&error)) {
    return gone->toString();
  }
  return std::string("Exception: ") + error.what();
}

// The first kMaxPerPage events of a page; the rest are counted in `leftOut`.
void keepPagesWorth(std::vector<EventModel>& page, std::size_t& leftOut) {
  if (page.size() <= UserDetailModel::kMaxPerPage) return;
  // Adds to the count rather than setting it, so the total runs across pages: one page of
  // kMaxPerPage + 3 events and another of kMaxPerPage + 2 give 5.
  leftOut += page.size() - UserDetailModel::kMaxPerPage;
  page.erase(page.begin() + static_cast<std::ptrdiff_t>(UserDetailModel::kMaxPerPage), page.end());
}

}  // namespace

UserDetailModel::UserDetailModel(std::shared_ptr<const UserService> users,
                                 std::shared_ptr<const EventService> events,
                                 std::function<std::string()> query)
    : users_(std::move(users)), eventService_(std::move(events)), query_(std::move(query)) {}

void UserDetailModel::show(std::string key) {
  // Both turns end before the key changes, so a late reply for the previous user can't land under
  // the new one.
  userTurn_.end();
  eventsTurn_.end();
  _key = std::move(key);
  _user.reset();
  _streams.clear();
  _selectedStream.reset();
  _error.reset();
  clearEvents();
  _loading = true;
  changed();
}

void UserDetailModel::clear() {
  userTurn_.end();
  eventsTurn_.end();
  _user.reset();
  _streams.clear();
  clearEvents();
  changed();
}

void UserDetailModel::stop() {
  userTurn_.end();
  eventsTurn_.end();
}

void UserDetailModel::clearEvents() {
  _events.clear();
  eventsLeftOut_ = 0;
  _page = 1;
  _hasMore = false;
  _loadingMore = false;
  // Emptying the list counts as a replacement too, so a stream change raises the version twice:
  // here, and again when its first page lands.
  ++eventsVersion_;
}

void UserDetailModel::replaceEvents(EventsPage fetched) {
  eventsLeftOut_ = 0;
  keepPagesWorth(fetched.events, eventsLeftOut_);
  _events = std::move(fetched.events);
  _hasMore = fetched.hasMore;
  // Page 1 has just landed, so loadMore() asks for 2 next; appendEvents() then moves it to 3.
  _page = 2;
  _loadingMore = false;
  ++eventsVersion_;
  // A further page asked for while this one was on its way follows the old
  // events.
  eventsTurn_.begin();
}

void UserDetailModel::appendEvents(EventsPage fetched) {
  keepPagesWorth(fetched.events, eventsLeftOut_);
  _events.insert(_events.end(), std::make_move_iterator(fetched.events.begin()),
                 std::make_move_iterator(fetched.events.end()));
  _hasMore = fetched.hasMore;
  ++_page;
  _loadingMore = false;
}

Future<void> UserDetailModel::fetchUserWithEvents(std::optional<AppUserModel> fallback) {
  const NewestWins::Turn userTurn = userTurn_.begin();
  const NewestWins::Turn eventsTurn = eventsTurn_.begin();
  // The key, query and stream are copied before the first await, so both requests ask about the
  // same user, project and filter whatever changes meanwhile.
  const std::string key = _key;
  const std::string query = query_();
  const std::optional<std::string> stream = _selectedStream;
  _loadingMore = false;
  _loading = true;
  changed();
  std::optional<UserDetail> fetched;
  try {
    fetched = co_await UserRecords::fetch(*users_, key, query, userTurn.cancellable());
  } catch (const std::exception&) {
    if (!userTurn) co_return;
    if (fallback) _user = std::move(fallback);
    // If a stream change holds the events turn, its own request is still running and will end the
    // loading state itself.
    if (eventsTurn) _loading = false;
    changed();
    co_return;
  }
  // An overtaken fetch asks for nothing more.
  if (!userTurn) co_return;
  std::optional<EventsPage> page;
  if (eventsTurn) {
    try {
      page = co_await eventService_->getEvents(query, 1, stream, key, eventsTurn.cancellable());
    } catch (const std::exception&) {
      // Told below, unless a newer fetch has taken over.
    }
    if (!userTurn) co_return;
  }
  if (!eventsTurn) {
    // A stream change took the events over: the user still lands.
    _user = std::move(fetched->user);
    _streams = std::move(fetched->streams);
    changed();
    co_return;
  }
  // A failed events request discards the freshly fetched user as well, so the user, streams and
  // events on show keep belonging together. The turns are not checked again below, because
  // replaceEvents() begins a new one and eventsTurn no longer holds.
  if (page) {
    _user = std::move(fetched->user);
    _streams = std::move(fetched->streams);
    replaceEvents(std::move(*page));
  } else if (fallback) {
    _user = std::move(fallback);
  }
  _loading = false;
  changed();
}

Future<void> UserDetailModel::fetchUserThenEvents() {
  const NewestWins::Turn userTurn = userTurn_.begin();
  const std::string key = _key;
  const std::string query = query_();
  std::optional<UserDetail> fetched;
  try {
    fetched = co_await UserRecords::fetch(*users_, key, query, userTurn.cancellable());
  } catch (const std::exception& error) {
    if (!userTurn) co_return;
    _error = failureText(error);
    _loading = false;
    changed();
    co_return;
  }
  if (!userTurn) co_return;
  _user = std::move(fetched->user);
  _streams = std::move(fetched->streams);
  // Begun only now, this overtakes any events request started during the user fetch. The filter is
  // read at the same point, so a stream picked in the meantime is the one asked for.
  const NewestWins::Turn eventsTurn = eventsTurn_.begin();
  _loadingMore = false;
  changed();
  try {
    EventsPage page =
        co_await eventService_->getEvents(query, 1, _selectedStream, key, eventsTurn.cancellable());
    if (!eventsTurn) co_return;
    replaceEvents(std::move(page));
  } catch (const std::exception&) {
    if (!eventsTurn) co_return;
  }
  // Reached after a failed events request too: the user stays on show and no error text is set.
  _loading = false;
  changed();
}

Future<void> UserDetailModel::selectStream(std::optional<std::string> stream) {
  // Picking the stream already shown, or all streams when there is no filter, sends nothing and
  // keeps the pages loaded so far.
  if (stream == _selectedStream) co_return;
  const NewestWins::Turn turn = eventsTurn_.begin();
  _selectedStream = stream;
  clearEvents();
  _loading = true;
  changed();
  try {
    EventsPage page =
        co_await eventService_->getEvents(query_(), 1, stream, _key, turn.cancellable());
    if (!turn) co_return;
    replaceEvents(std::move(page));
  } catch (const std::exception&) {
    if (!turn) co_return;
  }
  _loading = false;
  changed();
}

Future<void> UserDetailModel::loadMore() {
  if (_loadingMore) co_return;
  // A further page joins the events shown without overtaking their fetch.
  NewestWins::Turn turn = eventsTurn_.current();
  // After stop() there is no live turn to join, and without a new one the reply would be dropped
  // on arrival.
  if (!turn) turn = eventsTurn_.begin();
  _loadingMore = true;
  changed();
  try {
    EventsPage page = co_await eventService_->getEvents(query_(), _page, _selectedStream, _key,
                                                        turn.cancellable());
    if (!turn) co_return;
    appendEvents(std::move(page));
  } catch (const std::exception&) {
    // The same page is asked for again next time.
    if (!turn) co_return;
    _loadingMore = false;
  }
  changed();
}

}  // namespace sorvane
