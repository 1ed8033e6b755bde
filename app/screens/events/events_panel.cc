#include "screens/events/events_panel.h"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/cancelled.h"
#include "l10n/app_localizations.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "screens/events/event_card.h"
#include "screens/events/event_detail_panel.h"
#include "screens/users/user_detail_panel.h"
#include "services/realtime_service.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/clipboard_text.h"
#include "ui/list_focus.h"
#include "ui/style_sheet.h"
#include "ui/tinted_icon.h"
#include "widgets/content_refresh_indicator.h"
#include "widgets/delete_confirmation.h"

namespace sorvane {

namespace {

constexpr int kFeedInset = 24;
constexpr int kCardGap = 12;
constexpr int kMessageTop = 120;

bool hasPendingImage(const EventModel& event) {
  return std::any_of(event.images().begin(), event.images().end(),
                     [](const EventImage& image) { return image.status() == "pending"; });
}

}  // namespace

RecyclingList::Delegate EventsPanel::cardRows() {
  return {
      .createRow = [] { return static_cast<Gtk::Widget*>(Gtk::make_managed<EventCard>()); },
      .bindRow =
          [this](Gtk::Widget& row, std::size_t index) {
            const EventModel& event = _events[index];
            static_cast<EventCard&>(row).bind(event, _selected && _selected->id() == event.id());
          },
      .rowHeight = [this](std::size_t index,
                          int /*width*/) { return EventCard::heightFor(_events[index]); },
      .accessibleText =
          [this](std::size_t index) { return EventCard::accessibleText(_events[index]); },
      .activate =
          [this](std::size_t index) {
            if (index < _events.size()) detach(_openEvent(_events[index]));
          },
      .recordId = [this](std::size_t index) { return _events[index].id(); },
      .showMenu = [this](std::size_t index, Gtk::Widget& row,
                         const GdkEvent* trigger) { showCardMenu(index, row, trigger); },
  };
}

EventsPanel::EventsPanel(ViewContext& context, Config config)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      config_(std::move(config)),
      orgs_(context.orgProvider ? context.orgProvider() : nullptr),
      _realtime(context.realtime),
      states_({.onRefresh = [this] { return _refresh(); },
               .maxContentWidth = 100000,
               .horizontalInset = kFeedInset,
               .fadeMilliseconds = static_cast<guint>(kStateFade.count())}),
      list_(cardRows()) {
  useStyleSheet("events_panel");
  useStyleSheet("buttons");
  set_name("events-feed");
  set_can_focus(true);
  buildHeader();
  buildStates();
  rebuild();
  // The first page is the first load's.
  _loadGeneration.begin();
  detach(_loadMore());
  if (_realtime) realtimeSubscription_ = _realtime->addListener([this] { _onRealtimeEvent(); });
  // Built before it is shown: the event opens over the feed's first painted
  // frame, not before the feed is on screen.
  if (config_.initialEvent) {
    afterFrame_.requestWhenShown(
        *this, [this, event = *config_.initialEvent] { detach(_openEvent(event)); });
  }
  // The feed has the keyboard when it is shown, so Escape reaches it.
  takeFocusWhenShown(*this);
}

EventsPanel::~EventsPanel() = default;

std::string EventsPanel::query() const { return orgs_ ? orgs_->queryParams() : std::string(); }

void EventsPanel::buildHeader() {
  header_.get_style_context()->add_class("sv-feed-header");
  header_.set_size_request(-1, 48);
  title_.set_name("feed-title");
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_margin_start(kFeedInset);
  title_.get_style_context()->add_class("sv-feed-title");
  title_.set_selectable(false);
  header_.pack_start(title_, true, true);
  pack_start(header_, false, false);
}

void EventsPanel::buildStates() {
  const AppLocalizations& l10n = *context_.localizations;
  page_.get_style_context()->add_class("sv-feed-body");
  states_.set_hexpand(true);
  states_.set_vexpand(true);

  // Error: the message and a retry.
  const PageSkeleton::Message message{.textClass = "sv-feed-message", .top = kMessageTop};
  PageSkeleton::Message error = message;
  error.text = l10n.somethingWentWrongTapToRetry();
  error.textName = "feed-error";
  error.actionLabel = l10n.retry();
  error.actionName = "feed-retry";
  error.actionClass = "sv-outline-button";
  error.onAction = [this] { detach(_loadMore()); };
  states_.setError(error);

  // Content: the cards, and "Load more" below them while there is more.
  loadMore_.set_label(l10n.loadMore());
  loadMore_.set_name("feed-load-more");
  loadMore_.get_style_context()->add_class("sv-text-button");
  loadMore_.signal_clicked().connect([this] {
    // One further page at a time: a second click would ask for it again.
    if (!_loading) detach(_loadMore());
  });
  auto* footer = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  footer->set_halign(Gtk::ALIGN_CENTER);
  footer->pack_start(loadMore_, false, false);
  loadMoreSpinner_.set_size_request(16, 16);
  loadMoreSpinner_.set_margin_top(8);
  loadMoreSpinner_.set_margin_bottom(8);
  loadMoreSpinner_.set_no_show_all(true);
  footer->pack_start(loadMoreSpinner_, false, false);

  list_.setSpacing(kCardGap);
  list_.setPadding({16, kFeedInset, 16, kFeedInset});
  list_.setFooter(footer);
  list_.set_name("feed-list");
  contentPage_.add(states_.pulled(list_));
  newEvents_.set_name("feed-new-events");
  newEvents_.get_style_context()->add_class("sv-new-events");
  newEvents_.set_halign(Gtk::ALIGN_CENTER);
  newEvents_.set_valign(Gtk::ALIGN_START);
  newEvents_.set_margin_top(12);
  newEvents_.set_no_show_all(true);
  // A click leaves the keyboard where it was; Enter on it takes it along.
  newEvents_.set_focus_on_click(false);
  newEvents_.signal_clicked().connect([this] { showNewest(); });
  contentPage_.add_overlay(newEvents_);
  // Read from the top: the button above the cards comes first.
  contentPage_.signal_focus().connect(
      [this](Gtk::DirectionType direction) {
        return focusInOrder(contentPage_, {&newEvents_, states_.contentRefresh()}, direction);
      },
      false);
  list_.get_vadjustment()->signal_value_changed().connect([this] {
    if (newAbove_ > 0 && listAtTop()) setNewAbove(0);
  });
  states_.setContent(contentPage_);

  // Empty.
  PageSkeleton::Message empty = message;
  empty.text = l10n.noEventsYet();
  empty.textName = "feed-empty";
  states_.setEmpty(empty);

  page_.add(states_);
  panel_.attachTo(page_);
  panel_.get_style_context()->add_class("sv-event-detail-slot");
  pack_start(page_, true, true);
  show_all();
  panel_.hide();
}

void EventsPanel::reconfigure(Config config) {
  Config old = std::exchange(config_, std::move(config));
  if (config_.stream != old.stream) {
    if (_selected) detach(_closePanel());
    rebuild();
    detach(_refresh());
    return;
  }
  rebuild();
  if (config_.initialEvent && config_.initialEvent != old.initialEvent) {
    openOnNextFrame(*config_.initialEvent, !_loading);
  }
}

void EventsPanel::openOnNextFrame(EventModel event, bool refresh) {
  afterFrame_.request(*this, [this, event = std::move(event)] { detach(_openEvent(event)); });
  if (refresh) detach(_refresh());
}

void EventsPanel::rebuild() {
  setOneLine(title_, config_.stream ? "#" + *config_.stream : context_.localizations->feed());

  if (config_.onDeleteStream && !deleteStream_) {
    deleteStream_ = std::make_unique<Gtk::Button>();
    deleteStream_->set_name("delete-stream");
    deleteStream_->get_style_context()->add_class("sv-icon-button");
    deleteStream_->set_tooltip_text(context_.localizations->deleteStreamTooltip());
    deleteStream_->get_accessible()->set_name(context_.localizations->deleteStreamTooltip());
    deleteStream_->set_valign(Gtk::ALIGN_CENTER);
    deleteStream_->set_margin_end(kFeedInset - 6);
    deleteIcon_ = std::make_unique<TintedIcon>(platform().asset("assets/icons/trash-01.svg"), 16,
                                               palette::kMutedGrey);
    deleteStream_->add(*deleteIcon_);
    deleteStream_->signal_clicked().connect([this] {
      if (config_.onDeleteStream) config_.onDeleteStream();
    });
    header_.pack_end(*deleteStream_, false, false);
    deleteStream_->show_all();
  } else if (!config_.onDeleteStream && deleteStream_) {
    header_.remove(*deleteStream_);
    deleteStream_.reset();
    deleteIcon_.reset();
  }

  PageState state = PageState::content;
  if (_events.empty()) {
    state = _loading ? PageState::loading : _error ? PageState::error : PageState::empty;
  }
  states_.show(state);

  // Only what changed reaches the list: appends keep the scroll position.
  if (_events.size() > shownRows_ && shownRows_ > 0) {
    list_.appendRows(_events.size() - shownRows_);
  } else if (_events.size() != shownRows_) {
    list_.setRowCount(_events.size());
  } else {
    list_.rebindVisible();
  }
  shownRows_ = _events.size();
  const bool loadingMore = _loading && !_events.empty() && !reloadingInPlace_;
  loadMore_.set_visible(_hasMore && !loadingMore);
  loadMoreSpinner_.set_visible(loadingMore);
  if (loadingMore) {
    loadMoreSpinner_.start();
  } else {
    loadMoreSpinner_.stop();
  }
  rebuildPanel();
}

void EventsPanel::rebuildPanel() {
  if (!_selected) {
    if (panel_.content() != nullptr) {
      panel_.setContent(nullptr);
      detail_ = nullptr;
      userPanel_ = nullptr;
    }
    return;
  }
  if (_openUserUuid) {
    if (userPanel_ != nullptr && userPanel_->userUuid() == *_openUserUuid) return;
    UserDetailPanel::Config config;
    config.userUuid = *_openUserUuid;
    config.onClose = [this] { detach(_closePanel()); };
    config.onBack = [this] { detach(_backToEvent()); };
    config.onOpenEvent = [this](const EventModel& event) { detach(_openEvent(event)); };
    auto user = std::make_unique<UserDetailPanel>(context_, std::move(config));
    userPanel_ = user.get();
    detail_ = nullptr;
    panel_.setContent(std::move(user));
    return;
  }
  // The panel follows the open event, not every change of the feed.
  if (detail_ != nullptr && panelVersion_ == selectedVersion_) return;
  panelVersion_ = selectedVersion_;
  EventDetailPanel::Config config;
  config.event = *_selected;
  config.eventService = config_.eventService;
  config.queryParams = query();
  config.onClose = [this] { detach(_closePanel()); };
  config.onDelete = [this] {
    if (_selected) detach(_deleteEvent(*_selected));
  };
  config.fromUser = false;
  config.onOpenEvent = [this](const EventModel& event) { detach(_openEvent(event)); };
  config.onOpenUser = [this](const std::string& uuid) { detach(_openUser(uuid)); };
  if (detail_ != nullptr) {
    detail_->reconfigure(std::move(config));
    return;
  }
  auto detail = std::make_unique<EventDetailPanel>(context_, std::move(config));
  detail_ = detail.get();
  userPanel_ = nullptr;
  panel_.setContent(std::move(detail));
}

Future<void> EventsPanel::_refresh() {
  _loadGeneration.begin();
  _page = 1;
  _hasMore = false;
  _events.clear();
  reloadingInPlace_ = false;
  insertedAbove_ = 0;
  setNewAbove(0);
  co_await _loadMore();
}

Future<void> EventsPanel::_loadMore() {
  // Joins the load under way: a page belongs to the list it extends.
  const NewestWins::Turn turn = _loadGeneration.current();
  _loading = true;
  _error = false;
  rebuild();
  try {
    EventsPage page = co_await config_.eventService->getEvents(query(), _page, config_.stream,
                                                               std::nullopt, turn.cancellable());
    if (!turn) co_return;
    if (insertedAbove_ > 0) {
      // The events put above since page 1 pushed as many of the shown ones
      // onto this page: they are shown already.
      std::unordered_set<std::string> pushedDown;
      const std::size_t from = _events.size() - std::min(insertedAbove_, _events.size());
      for (std::size_t i = from; i < _events.size(); ++i) pushedDown.insert(_events[i].id());
      std::erase_if(page.events,
                    [&](const EventModel& event) { return pushedDown.contains(event.id()); });
    }
    _events.insert(_events.end(), std::make_move_iterator(page.events.begin()),
                   std::make_move_iterator(page.events.end()));
    _hasMore = page.hasMore;
    ++_page;
    _loading = false;
    rebuild();
  } catch (const std::exception&) {
    if (!turn) co_return;
    _loading = false;
    _error = true;
    rebuild();
  }
  _runQueuedReload();
}

void EventsPanel::_onRealtimeEvent() {
  // Already queued: the reload to come covers this event too.
  if (!_realtime || _reloadQueued) return;
  const std::vector<RealtimeEvent> recent = _realtime->recentEvents();
  if (recent.empty()) return;
  if (config_.stream && recent.front().stream() != *config_.stream) return;
  // A burst of events must not turn into a reload each: while one is in
  // flight the rest wait behind it as one.
  if (_loading) {
    _reloadQueued = true;
    return;
  }
  reloadForRealtime();
}

void EventsPanel::_runQueuedReload() {
  if (!_reloadQueued || _loading) return;
  _reloadQueued = false;
  reloadForRealtime();
}

bool EventsPanel::listAtTop() { return list_.get_vadjustment()->get_value() <= 0; }

void EventsPanel::reloadForRealtime() {
  // The cards stay still under a pointer that may be aiming at one, and in
  // a list the user has scrolled down.
  if (!_events.empty() && (!listAtTop() || list_.pointerInside())) {
    detach(reloadKeepingCards());
    return;
  }
  detach(_refresh());
}

Future<void> EventsPanel::reloadKeepingCards() {
  // A refresh, a stream change or another reload overtakes this one.
  const NewestWins::Turn turn = _loadGeneration.begin();
  _loading = true;
  _error = false;
  reloadingInPlace_ = true;
  rebuild();
  std::optional<EventsPage> page;
  try {
    page = co_await config_.eventService->getEvents(query(), 1, config_.stream, std::nullopt,
                                                    turn.cancellable());
  } catch (const std::exception&) {
    // The cards shown stay; the next realtime event asks again.
  }
  if (!turn) co_return;
  _loading = false;
  reloadingInPlace_ = false;
  if (page) insertNewest(std::move(page->events), page->hasMore);
  rebuild();
  _runQueuedReload();
}

void EventsPanel::insertNewest(std::vector<EventModel> newest, bool hasMore) {
  // The new events are those of the page before the first one shown. The
  // shown events that are still on page 1 are among the first page-length
  // of the list, whatever was deleted meanwhile.
  std::unordered_map<std::string, std::size_t> onPage;
  for (std::size_t i = 0; i < newest.size(); ++i) onPage.emplace(newest[i].id(), i);
  std::size_t fresh = std::numeric_limits<std::size_t>::max();
  for (std::size_t i = 0; i < std::min(newest.size(), _events.size()); ++i) {
    if (const auto found = onPage.find(_events[i].id()); found != onPage.end()) {
      fresh = std::min(fresh, found->second);
    }
  }
  if (fresh == std::numeric_limits<std::size_t>::max()) {
    // More came than a page holds: nothing shown joins the new page, so it
    // replaces the list, as a refresh would.
    _events.assign(std::make_move_iterator(newest.begin()), std::make_move_iterator(newest.end()));
    _hasMore = hasMore;
    _page = 2;
    insertedAbove_ = 0;
    setNewAbove(0);
    shownRows_ = _events.size();
    list_.setRowCount(_events.size());
    return;
  }
  if (fresh == 0) return;
  const bool wasAtTop = listAtTop();
  _events.insert(_events.begin(), std::make_move_iterator(newest.begin()),
                 std::make_move_iterator(newest.begin() + static_cast<std::ptrdiff_t>(fresh)));
  shownRows_ = _events.size();
  insertedAbove_ += fresh;
  list_.insertRows(0, fresh);
  if (wasAtTop && !list_.pointerInside()) {
    // Back at the top with the pointer elsewhere while the page came.
    list_.scrollToIndex(0);
    return;
  }
  setNewAbove(newAbove_ + fresh);
}

void EventsPanel::setNewAbove(std::size_t count) {
  newAbove_ = count;
  if (count == 0) {
    newEvents_.hide();
    return;
  }
  newEvents_.set_label(context_.localizations->newEventsAbove(count));
  newEvents_.show();
}

void EventsPanel::showNewest() {
  // The keyboard goes up with the view to the newest card, not nowhere as
  // the button hides.
  if (newEvents_.has_focus()) list_.focusIndex(0);
  list_.scrollToIndex(0);
  setNewAbove(0);
}

void EventsPanel::showCardMenu(std::size_t index, Gtk::Widget& row, const GdkEvent* trigger) {
  if (index >= _events.size()) return;
  const AppLocalizations& l10n = *context_.localizations;
  EventModel event = _events[index];
  std::vector<ContextMenu::Item> items;
  items.push_back({l10n.menuOpen(),
                   [this, event] {
                     // Opening the open event leaves it open; only its card's
                     // click closes it.
                     if (!_openUserUuid && _selected && _selected->id() == event.id()) return;
                     detach(_openEvent(event));
                   },
                   "card-menu-open"});
  items.push_back(
      {l10n.menuCopyEventId(), [this, id = event.id()] { copyText(*this, id); }, "card-menu-copy"});
  items.push_back(
      {l10n.menuDeleteEvent(), [this, event] { detach(_deleteEvent(event)); }, "card-menu-delete"});
  cardMenu_.popup(row, trigger, items);
}

Future<void> EventsPanel::_openEvent(EventModel event) {
  if (!_openUserUuid && _selected && _selected->id() == event.id()) {
    co_await _closePanel();
    co_return;
  }
  const NewestWins::Turn turn = _panelGeneration.begin();
  if (_openUserUuid || _selected) {
    cancelPolling();
    co_await panel_.slideOut();
    if (!turn) co_return;
  }
  _selected = std::move(event);
  ++selectedVersion_;
  _openUserUuid.reset();
  rebuild();
  co_await panel_.slideIn();
  if (!turn) co_return;
  cancelPolling();
  if (_selected && hasPendingImage(*_selected)) startPolling();
}

void EventsPanel::startPolling() {
  _pollTimer.start(kPollPeriod, [this] {
    startPolling();
    // One request at a time: a tick that finds the last one unanswered lets
    // it finish, so an older answer can never land after a newer one.
    if (!pollInFlight_) detach(_pollImageStatus());
  });
}

void EventsPanel::cancelPolling() {
  _pollTimer.cancel();
  // A request still out belongs to the polling that just ended.
  poll_.end();
  pollInFlight_ = false;
}

Future<void> EventsPanel::_pollImageStatus() {
  if (!_selected) {
    cancelPolling();
    co_return;
  }
  const NewestWins::Turn turn = poll_.begin();
  pollInFlight_ = true;
  std::optional<EventModel> answer;
  try {
    answer = co_await config_.eventService->getEvent(_selected->id(), query(), turn.cancellable());
  } catch (const std::exception&) {
    // The next tick asks again.
  }
  if (!turn) co_return;
  pollInFlight_ = false;
  if (!answer || !_selected || answer->id() != _selected->id()) co_return;
  _selected = std::move(answer);
  ++selectedVersion_;
  rebuild();
  if (!hasPendingImage(*_selected)) cancelPolling();
}

bool EventsPanel::keyboardInPanel() {
  const auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  const Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
  return focus != nullptr && focus->is_ancestor(panel_);
}

// The panel's new content takes the keyboard its old content had.
void EventsPanel::focusPanel() {
  if (Gtk::Widget* content = panel_.content()) content->child_focus(Gtk::DIR_TAB_FORWARD);
}

Future<void> EventsPanel::_closePanel() {
  const NewestWins::Turn turn = _panelGeneration.begin();
  cancelPolling();
  // The keyboard in the panel, which goes, returns to the card of the event
  // that was open, not to nowhere.
  const bool focusInPanel = keyboardInPanel();
  co_await panel_.slideOut();
  if (!turn) co_return;
  const std::optional<std::string> closedId =
      _selected ? std::optional<std::string>(_selected->id()) : std::nullopt;
  _selected.reset();
  _openUserUuid.reset();
  rebuild();
  if (focusInPanel && closedId) {
    const auto card = std::find_if(_events.begin(), _events.end(), [&](const EventModel& event) {
      return event.id() == *closedId;
    });
    if (card != _events.end()) {
      list_.focusIndex(static_cast<std::size_t>(card - _events.begin()));
    } else {
      list_.child_focus(Gtk::DIR_TAB_FORWARD);
    }
  }
}

Future<void> EventsPanel::_openUser(std::string uuid) {
  const NewestWins::Turn turn = _panelGeneration.begin();
  cancelPolling();
  const bool focusInPanel = keyboardInPanel();
  co_await panel_.slideOut();
  if (!turn) co_return;
  _openUserUuid = std::move(uuid);
  rebuild();
  co_await panel_.slideIn();
  if (turn && focusInPanel) focusPanel();
}

Future<void> EventsPanel::_backToEvent() {
  const NewestWins::Turn turn = _panelGeneration.begin();
  const bool focusInPanel = keyboardInPanel();
  co_await panel_.slideOut();
  if (!turn) co_return;
  // The picture polling stays off: the event shows as it was.
  _openUserUuid.reset();
  rebuild();
  co_await panel_.slideIn();
  if (turn && focusInPanel) focusPanel();
}

Future<void> EventsPanel::_deleteEvent(EventModel event) {
  const LivenessToken alive = scope_.token();
  const AppLocalizations& l10n = *context_.localizations;
  bool confirmed = false;
  try {
    confirmed =
        co_await confirmDeletion(context_, l10n.deleteEventTitle(), l10n.deleteEventMessage());
  } catch (const Cancelled&) {
    co_return;
  }
  if (!confirmed || !alive) co_return;
  try {
    co_await config_.eventService->deleteEvent(event.id(), query(), scope_.cancellable());
  } catch (const std::exception&) {
    // Nothing changes when the service did not delete it.
    co_return;
  }
  if (!alive) co_return;
  if (_selected && _selected->id() == event.id()) detach(_closePanel());
  for (std::size_t i = _events.size(); i-- > 0;) {
    if (_events[i].id() != event.id()) continue;
    _events.erase(_events.begin() + static_cast<std::ptrdiff_t>(i));
    list_.removeRow(i);
  }
  shownRows_ = _events.size();
  rebuild();
}

bool EventsPanel::on_focus(Gtk::DirectionType direction) {
  return focusChildrenOnly(*this, [&] { return Gtk::Box::on_focus(direction); });
}

}  // namespace sorvane
