// The events feed: the events of one stream, or of all streams, in the
// service's order, a page at a time; it reloads when the realtime channel
// brings a matching event, and opens an event in a panel that slides in over
// its right edge.
//
// Every answer is checked against what has happened since it was asked for:
// a page answer only lands while no refresh has started since
// (`_loadGeneration`), and a panel transition only finishes while no later
// one has begun (`_panelGeneration`), so a stream change during a load never
// mixes two streams and quick clicks never leave the wrong event open.
//
// From the open event the panel can show the event's end user instead; the
// event stays open underneath, and the user panel's back button returns to
// it.
//
// A realtime reload must not move the cards the user is about to click:
// while the list is scrolled away from its top or the pointer is over it,
// the cards stay on screen while page 1 is fetched, the events above the
// newest one shown are inserted above the view, and a "N new events" button
// at the top of the list leads up to them. Only a list at its top with the
// pointer elsewhere reloads in view, as a refresh does.
//
// A card's menu (secondary click, Menu key, Shift+F10) opens, copies the
// identifier of, or deletes its event.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/liveness.h"
#include "core/newest_wins.h"
#include "core/subscription.h"
#include "core/timer_source.h"
#include "models/event_model.h"
#include "services/event_service.h"
#include "ui/after_frame.h"
#include "ui/context_menu.h"
#include "ui/page_skeleton.h"
#include "ui/recycling_list.h"
#include "ui/slide_panel.h"
#include "ui/view_context.h"

namespace sorvane {

class ContentRefreshIndicator;
class EventDetailPanel;
class OrgProvider;
class RealtimeService;
class TintedIcon;
class UserDetailPanel;

class EventsPanel : public Gtk::Box {
 public:
  struct Config {
    // None for all streams.
    std::optional<std::string> stream;
    std::shared_ptr<const EventService> eventService;
    // An event to open; a new object is a new request to open it.
    std::shared_ptr<const EventModel> initialEvent;
    // Given only while one stream is shown.
    std::function<void()> onDeleteStream;
  };

  static constexpr int kPanelWidth = 520;
  static constexpr std::chrono::milliseconds kPanelDuration{160};
  static constexpr std::chrono::milliseconds kStateFade{200};
  static constexpr std::chrono::milliseconds kPollPeriod{2000};

  EventsPanel(ViewContext& context, Config config);
  ~EventsPanel() override;
  EventsPanel(const EventsPanel&) = delete;
  EventsPanel& operator=(const EventsPanel&) = delete;

  // The screen rebuilt the feed with a new configuration.
  void reconfigure(Config config);

  Future<void> _refresh();
  Future<void> _loadMore();
  void _onRealtimeEvent();
  // Starts the reload that realtime events asked for while a load was in
  // flight, if any.
  void _runQueuedReload();
  Future<void> _openEvent(EventModel event);
  Future<void> _pollImageStatus();
  Future<void> _closePanel();
  Future<void> _openUser(std::string uuid);
  Future<void> _backToEvent();
  Future<void> _deleteEvent(EventModel event);

  // What tests and assistive technology reach.
  [[nodiscard]] const std::deque<EventModel>& events() const { return _events; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool error() const { return _error; }
  [[nodiscard]] bool hasMore() const { return _hasMore; }
  [[nodiscard]] const std::optional<EventModel>& selected() const { return _selected; }
  [[nodiscard]] const std::optional<std::string>& openUserUuid() const { return _openUserUuid; }
  [[nodiscard]] bool polling() const { return _pollTimer.pending(); }
  [[nodiscard]] PageState state() const { return states_.state(); }
  Gtk::Label& title() { return title_; }
  Gtk::Button* deleteStreamButton() { return deleteStream_.get(); }
  Gtk::Button& retryButton() { return *states_.action(PageState::error); }
  Gtk::Button& loadMoreButton() { return loadMore_; }
  // Shown while events came above the cards in view; leads up to them.
  Gtk::Button& newEventsButton() { return newEvents_; }
  [[nodiscard]] std::size_t newEventsAbove() const { return newAbove_; }
  ContextMenu& cardMenu() { return cardMenu_; }
  RecyclingList& list() { return list_; }
  SlidePanel& panel() { return panel_; }
  EventDetailPanel* detailPanel() const { return detail_; }
  UserDetailPanel* userPanel() const { return userPanel_; }
  ContentRefreshIndicator& contentRefresh() { return *states_.contentRefresh(); }

 protected:
  // The feed holds the focus for its keys, but Tab goes on into the cards.
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  // Whether the keyboard focus is in the sliding panel.
  bool keyboardInPanel();
  void focusPanel();
  RecyclingList::Delegate cardRows();
  void buildHeader();
  void buildStates();
  // Brings the view in line with the state.
  void rebuild();
  void rebuildPanel();
  [[nodiscard]] std::string query() const;
  void startPolling();
  void cancelPolling();
  void openOnNextFrame(EventModel event, bool refresh);
  // What a realtime event asks for: a refresh, or a reload that keeps the
  // cards where they are.
  void reloadForRealtime();
  Future<void> reloadKeepingCards();
  // Puts the newest page's events that are not shown yet above the others.
  void insertNewest(std::vector<EventModel> newest, bool hasMore);
  [[nodiscard]] bool listAtTop();
  void setNewAbove(std::size_t count);
  void showNewest();
  void showCardMenu(std::size_t index, Gtk::Widget& row, const GdkEvent* trigger);

  ViewContext& context_;
  Config config_;
  std::shared_ptr<OrgProvider> orgs_;

  // A deque: the newest events go in at the front without moving the rest.
  std::deque<EventModel> _events;
  bool _loading = true;
  // A realtime event for this feed came while a load was in flight: one
  // reload follows it, however many came.
  bool _reloadQueued = false;
  bool _error = false;
  bool _hasMore = false;
  int _page = 1;
  std::optional<EventModel> _selected;
  std::optional<std::string> _openUserUuid;
  std::shared_ptr<RealtimeService> _realtime;
  Timer _pollTimer;
  // Whether the poll in flight is still waiting.
  bool pollInFlight_ = false;
  // The load in flight is a reload that keeps the cards.
  bool reloadingInPlace_ = false;
  // Events put above the others since page 1 came: the service's later
  // pages start that many events earlier than the pages already shown.
  std::size_t insertedAbove_ = 0;
  // Of those, how many the user has not scrolled up to yet.
  std::size_t newAbove_ = 0;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label title_;
  std::unique_ptr<Gtk::Button> deleteStream_;
  std::unique_ptr<TintedIcon> deleteIcon_;
  Gtk::Overlay page_;
  PageSkeleton states_;
  Gtk::Button loadMore_;
  Gtk::Spinner loadMoreSpinner_;
  RecyclingList list_;
  Gtk::Overlay contentPage_;
  Gtk::Button newEvents_;
  ContextMenu cardMenu_;
  SlidePanel panel_{kPanelWidth, kPanelDuration};
  EventDetailPanel* detail_ = nullptr;
  UserDetailPanel* userPanel_ = nullptr;
  // Counts the events put in `_selected`, so the panel is reconfigured only
  // for a new one.
  unsigned selectedVersion_ = 0;
  unsigned panelVersion_ = 0;
  // How many rows the list shows, to append only what is new.
  std::size_t shownRows_ = 0;

  Subscription realtimeSubscription_;
  AfterFrame afterFrame_;
  // After the widgets, so their turns end before any widget goes: a panel
  // transition finishes only while no later one has begun; a page answer
  // lands only while no refresh has begun since it was asked for; a poll's
  // answer lands only while that polling runs.
  NewestWins _panelGeneration;
  NewestWins _loadGeneration;
  NewestWins poll_;
  // Last, so it goes first: nothing started here touches the feed after.
  RequestScope scope_;
};

}  // namespace sorvane
