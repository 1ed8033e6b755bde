// One end user of the customer's product in detail: the properties with a
// copyable identifier, the metadata, the streams the user has events in (each
// a filter for the list below) and the user's events, a page at a time.
//
// The body, detail::UserDetail, only shows what its host hands it: the users
// screen and the feed's user panel (UserDetailPanel) each show the
// UserDetailModel they follow.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/app_user_model.h"
#include "models/event_model.h"
#include "models/stream_model.h"
#include "screens/users/copyable_value.h"
#include "ui/list_focus.h"
#include "ui/view_context.h"

namespace sorvane {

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

// The detail body: a scrolling column of the user's properties, metadata,
// streams and events. The host calls configure() with what to show; the
// events list only grows by the rows that are new when the new events extend
// the ones shown, so further pages cost only their own rows. The stream and
// event rows are built a few at a time, in later turns of the main loop when
// there are many, so a long answer never holds the window up.
class UserDetail : public Gtk::ScrolledWindow {
 public:
  // The most streams the detail lists, far above what a user has events in.
  static constexpr std::size_t kMaxStreams = 500;
  // Rows built in one turn of the main loop, streams first; the rest follow
  // in later turns.
  static constexpr std::size_t kRowsPerTurn = 25;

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
  ~UserDetail() override;
  UserDetail(const UserDetail&) = delete;
  UserDetail& operator=(const UserDetail&) = delete;

  // `events` in the order received; the detail keeps a copy until their
  // rows are built.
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
  // Whether rows are still to be built in later turns.
  [[nodiscard]] bool buildingRows() const { return moreRows_.connected(); }

 private:
  void rebuildProperties();
  void rebuildStreams();
  void rebuildEvents(const std::vector<EventModel>& events);
  // Builds up to kRowsPerTurn of the rows still missing; whether any remain.
  bool buildRows();
  void scheduleRows();
  SvListTile* streamTile(std::size_t index);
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
  // The card's rows, filled up to the streams listed.
  Gtk::Box* streamRows_ = nullptr;
  std::size_t streamsListed_ = 0;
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
  // The events the rows show or are about to, of which version.
  std::vector<EventModel> shownEvents_;
  std::optional<unsigned> shownVersion_;
  Gtk::Box more_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button loadMore_;
  Gtk::Spinner loadMoreSpinner_;
  sigc::connection moreRows_;
};

}  // namespace detail

}  // namespace sorvane
