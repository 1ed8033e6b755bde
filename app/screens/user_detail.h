// One end user of the customer's product in detail: the properties with a
// copyable identifier, the metadata, the streams the user has events in (each
// a filter for the list below) and the user's events, a page at a time.
//
// The body, detail::UserDetail, only shows what its host hands it. Two hosts
// use it: the users screen, which fetches and keeps the data itself, and
// UserDetailPanel, the panel the events feed opens from an event's user card,
// which fetches its own from the user's key.
//
// Every answer is checked against what has happened since it was asked for:
// a user answer lands only while no later load of the user has started, and
// an events answer only while the events shown are still those it was asked
// for (no stream change, refresh or replacement since), so a late page never
// mixes two streams or two loads.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/liveness.h"
#include "core/timer_source.h"
#include "models/app_user_model.h"
#include "models/event_model.h"
#include "models/stream_model.h"
#include "screens/event_chain.h"
#include "services/event_service.h"
#include "services/user_service.h"
#include "ui/list_focus.h"
#include "ui/tinted_icon.h"
#include "ui/view_context.h"

namespace sorvane {

class ContentRefreshIndicator;
class MetadataTable;
class SvListTile;

namespace user_detail {

// The date part of an ISO 8601 timestamp (its first 10 characters); a shorter
// text as it is.
std::string formatDate(const std::string& text);
// The local date and time as "dd/mm/yyyy HH:MM" (24-hour clock, no seconds);
// a text that is no ISO 8601 date and time comes back unchanged.
std::string formatFullDate(const std::string& text);

// The user key: the service's identifier when the user has one, else the
// customer's.
std::string userKey(const AppUserModel& user);

}  // namespace user_detail

namespace detail {

// The user panels' look, shared by both hosts.
void installUserPanelStyle();

// Gives `fallback` the keyboard focus when the focused widget has just gone
// (a rebuilt row), so Escape and the other keys still reach the screen.
void refocusIfLost(Gtk::Widget& fallback);

// A text with a copy icon beside it: a click puts the text on the desktop's
// clipboard, where it stays after the client quits, and the icon shows a
// check mark for two seconds.
class CopyableValue : public Gtk::Box {
 public:
  static constexpr std::chrono::milliseconds kCopiedFor{2000};

  CopyableValue(const std::string& value, const std::string& tooltip);

  Future<void> _copy();

  [[nodiscard]] bool copied() const { return _copied; }
  Gtk::Label& valueLabel() { return value_; }
  PressableBox& copyButton() { return button_; }
  TintedIcon& icon() { return icon_; }

 private:
  std::string text_;
  bool _copied = false;
  Gtk::Label value_;
  PressableBox button_;
  TintedIcon icon_;
  Timer copiedTimer_;
};

// A 28 × 28 icon button of a panel's header.
class PanelHeaderButton : public PressableBox {
 public:
  PanelHeaderButton(const std::string& iconAsset, const std::string& accessibleName,
                    std::function<void()> onTap);

 private:
  TintedIcon icon_;
};

// Runs `handle` for F5 and Ctrl+R while `owner` is on show, ahead of the
// reloads of whatever lies under it in the window, so the panel on top
// refreshes rather than the list behind it. `handle` says whether it took
// the key.
class PanelRefreshKeys {
 public:
  PanelRefreshKeys(Gtk::Widget& owner, std::function<bool()> handle);
  ~PanelRefreshKeys();
  PanelRefreshKeys(const PanelRefreshKeys&) = delete;
  PanelRefreshKeys& operator=(const PanelRefreshKeys&) = delete;

 private:
  void follow();
  bool onEvent(GdkEvent* event);

  Gtk::Widget& owner_;
  std::function<bool()> handle_;
  sigc::connection hierarchy_;
  sigc::connection keys_;
};

// The detail body: a scrolling column of the user's properties, metadata,
// streams and events. The host calls configure() with what to show; the
// events list only grows by the rows that are new when the new events extend
// the ones shown, so further pages cost only their own rows.
class UserDetail : public Gtk::ScrolledWindow {
 public:
  // The most streams the detail lists, far above what a user has events in:
  // their rows are built at once.
  static constexpr std::size_t kMaxStreams = 500;

  struct Config {
    AppUserModel user;
    std::vector<StreamModel> streams;
    bool hasMore = false;
    bool loadingMore = false;
    std::function<void()> onLoadMore;
    std::optional<std::string> selectedStream;
    // None for all streams.
    std::function<void(const std::optional<std::string>&)> onSelectStream;
    std::function<void(const EventModel&)> onEventTap;
    // Changes when the events are replaced rather than extended.
    unsigned eventsVersion = 0;
    // Events the service sent beyond what is listed.
    std::size_t eventsLeftOut = 0;
  };

  explicit UserDetail(ViewContext& context);

  // `events` in the order received; the rows copy what they show.
  void configure(Config config, const std::vector<EventModel>& events);

  // What tests and assistive technology reach.
  MetadataTable& propertiesTable() { return *properties_; }
  CopyableValue& idValue() { return *idValue_; }
  // None while the user has no metadata to show.
  MetadataTable* metadataTable() { return metadata_; }
  Gtk::Label& noMetadataLabel() { return noMetadata_; }
  [[nodiscard]] const std::vector<SvListTile*>& streamTiles() const { return streamTiles_; }
  [[nodiscard]] const std::vector<SvListTile*>& eventTiles() const { return eventTiles_; }
  Gtk::Label& eventsHeading() { return eventsHeading_; }
  Gtk::Label& noEventsLabel() { return noEvents_; }
  Gtk::Button& loadMoreButton() { return loadMore_; }
  Gtk::Spinner& loadMoreSpinner() { return loadMoreSpinner_; }
  [[nodiscard]] bool streamsShown() const { return streamsSection_.get_visible(); }

 private:
  void rebuildProperties();
  void rebuildStreams();
  void rebuildEvents(const std::vector<EventModel>& events);
  SvListTile* eventTile(const EventModel& event, bool divider);

  ViewContext& context_;
  Config config_;
  bool configured_ = false;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box propertiesSlot_{Gtk::ORIENTATION_VERTICAL};
  MetadataTable* properties_ = nullptr;
  CopyableValue* idValue_ = nullptr;
  Gtk::Box metadataSlot_{Gtk::ORIENTATION_VERTICAL};
  MetadataTable* metadata_ = nullptr;
  Gtk::Label noMetadata_;
  Gtk::Box streamsSection_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box streamsSlot_{Gtk::ORIENTATION_VERTICAL};
  // The streams and the events are each one stop in the Tab order.
  RovingFocus streamFocus_{streamsSlot_};
  std::vector<SvListTile*> streamTiles_;
  // What the stream rows were built for.
  std::optional<
      std::pair<std::vector<std::pair<std::string, std::int64_t>>, std::optional<std::string>>>
      shownStreams_;
  Gtk::Label eventsHeading_;
  Gtk::Label noEvents_;
  Gtk::Box eventsCard_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box eventRows_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box eventsLeftOutSlot_{Gtk::ORIENTATION_VERTICAL};
  std::size_t shownLeftOut_ = 0;
  RovingFocus eventFocus_{eventRows_};
  std::vector<SvListTile*> eventTiles_;
  // How many events the rows show, of which version.
  std::size_t shownEvents_ = 0;
  std::optional<unsigned> shownVersion_;
  Gtk::Box more_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button loadMore_;
  Gtk::Spinner loadMoreSpinner_;
};

// Keeps the events of one user as pages arrive, with the counters that keep
// late answers out. Both hosts hold one.
struct UserEvents {
  // The most events of one page that are kept and listed: what a page is
  // asked to hold. Their rows are built at once, so a page of outside length
  // gives its first ones and the rest are only counted.
  static constexpr std::size_t kMaxPerPage = EventService::kPageSize;

  std::vector<EventModel> events;
  // Events of the pages so far beyond kMaxPerPage each.
  std::size_t leftOut = 0;
  int page = 1;
  bool hasMore = false;
  bool loadingMore = false;
  // Grows whenever the events shown are replaced or about to be (a stream
  // change, a refresh): an events answer asked for under an older value is
  // stale.
  unsigned seq = 0;
  // Grows whenever `events` is replaced rather than extended, so a view
  // knows to show it afresh.
  unsigned version = 0;

  // No events: a stream change starts from nothing.
  void clear();
  // A fetch that will replace the events starts: pages on the way are stale.
  unsigned beginReplace() {
    loadingMore = false;
    return ++seq;
  }
  // Puts a first page in place, when `asked` is still current.
  bool replace(unsigned asked, EventsPage fetched);
  // Appends a further page, when the events it follows are still shown.
  bool append(unsigned asked, EventsPage fetched);
};

}  // namespace detail

// The user panel beside the events feed: the user named by `userUuid`,
// fetched when the panel starts, with back and close in its header. It shows
// a spinner until the user arrives, and the failure's text when that fetch
// fails; pulling the detail down (or F5, Ctrl+R) loads it again.
class UserDetailPanel : public Gtk::Box {
 public:
  struct Config {
    std::string userUuid;
    std::function<void()> onClose;
    std::function<void()> onBack;
    std::function<void(const EventModel&)> onOpenEvent;
  };

  UserDetailPanel(ViewContext& context, Config config);
  ~UserDetailPanel() override;
  UserDetailPanel(const UserDetailPanel&) = delete;
  UserDetailPanel& operator=(const UserDetailPanel&) = delete;

  // The panel holds the focus for its keys, but Tab goes on into it.
  bool on_focus(Gtk::DirectionType direction) override;

  Future<void> _load();
  Future<void> _selectStream(std::optional<std::string> stream);
  Future<void> _loadMoreEvents();

  // What tests and assistive technology reach.
  [[nodiscard]] const std::string& userUuid() const { return config_.userUuid; }
  [[nodiscard]] const std::optional<AppUserModel>& user() const { return _user; }
  [[nodiscard]] const std::vector<EventModel>& events() const { return events_.events; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool loadingMore() const { return events_.loadingMore; }
  [[nodiscard]] const std::optional<std::string>& selectedStream() const { return _selectedStream; }
  // "loading", "error" or "content".
  [[nodiscard]] std::string shownState() const;
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Label& errorLabel() { return errorText_; }
  detail::PressableBox& backButton() { return *back_; }
  detail::PressableBox& closeButton() { return *close_; }
  detail::UserDetail& body() { return body_; }
  ContentRefreshIndicator& refreshIndicator() { return *refresh_; }

 private:
  void rebuild();
  [[nodiscard]] std::string query() const;

  ViewContext& context_;
  Config config_;
  std::shared_ptr<const UserService> _userService;
  std::shared_ptr<const EventService> _eventService;
  std::optional<AppUserModel> _user;
  std::vector<StreamModel> _streams;
  detail::UserEvents events_;
  bool _loading = true;
  std::optional<std::string> _selectedStream;
  std::optional<std::string> _error;
  // Grows with each load: only the newest load's user lands.
  unsigned loadSeq_ = 0;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label title_;
  std::unique_ptr<detail::PanelHeaderButton> back_;
  std::unique_ptr<detail::PanelHeaderButton> close_;
  Gtk::Stack states_;
  Gtk::Spinner spinner_;
  Gtk::Box errorColumn_{Gtk::ORIENTATION_VERTICAL, 8};
  TintedIcon errorIcon_;
  Gtk::Label errorText_;
  detail::UserDetail body_;
  std::unique_ptr<ContentRefreshIndicator> refresh_;
  std::unique_ptr<detail::PanelRefreshKeys> keys_;
  // Last, so it goes first: nothing started here touches the panel after.
  RequestScope scope_;
};

}  // namespace sorvane
