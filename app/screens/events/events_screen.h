// The events section: the project's streams in a column, below a "Feed"
// entry that stands for all of them, and the feed of the chosen entry beside
// it. From here a stream can be deleted.
//
// The screen belongs to one organization and project; the main screen builds
// a new one for another. It starts on the stream and event a notification
// handed over, and later hand-overs open their event in the feed.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/liveness.h"
#include "core/newest_wins.h"
#include "models/event_model.h"
#include "models/stream_model.h"
#include "services/event_service.h"
#include "ui/page_skeleton.h"
#include "ui/recycling_list.h"
#include "ui/view_context.h"

namespace sorvane {

class EventsPanel;
class OrgProvider;
class StreamItem;
class StreamRow;

class EventsScreen : public Gtk::Box {
 public:
  EventsScreen(ViewContext& context, std::optional<std::string> initialStream,
               std::shared_ptr<const EventModel> initialEvent);
  ~EventsScreen() override;
  EventsScreen(const EventsScreen&) = delete;
  EventsScreen& operator=(const EventsScreen&) = delete;

  // The main screen rebuilt the screen with a new hand-over. The column keeps
  // its selection; the feed opens a new event.
  void reconfigure(const std::optional<std::string>& initialStream,
                   std::shared_ptr<const EventModel> initialEvent);

  Future<void> _loadStreams();
  void _selectStream(const std::string& name);
  void _selectFeed();
  Future<void> _deleteStream(StreamModel stream);

  // What tests and assistive technology reach.
  [[nodiscard]] const std::vector<StreamModel>& streams() const { return _streams; }
  [[nodiscard]] const std::optional<std::string>& selectedStream() const { return _selectedStream; }
  [[nodiscard]] bool feedSelected() const { return _feedSelected; }
  [[nodiscard]] bool loading() const { return _loading; }
  // "loading", "error", "empty" or "list".
  [[nodiscard]] PageState streamsState() const { return streamStates_.state(); }
  StreamItem& feedItem() { return *feedItem_; }
  // The streams below the feed entry; only those in view have rows.
  RecyclingList& streamList() { return streamList_; }
  // The row showing the stream at `index`, while it has one.
  [[nodiscard]] StreamRow* streamRow(std::size_t index) const;
  Gtk::Button& refreshButton() { return refresh_; }
  Gtk::Button& retryButton() { return *streamStates_.action(PageState::error); }
  Gtk::Button& documentationButton() { return *streamStates_.action(PageState::empty); }
  EventsPanel& feed() { return *feed_; }

 protected:
  // Escape closes the open event from anywhere in the section, also while
  // the keyboard is in the streams column.
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void buildColumn();
  void rebuild();
  void rebuildStreamList();
  void rebuildFeed();
  RecyclingList::Delegate streamRows();
  void _deleteSelectedStream();
  [[nodiscard]] std::string query() const;

  ViewContext& context_;
  std::shared_ptr<OrgProvider> orgs_;
  std::shared_ptr<const EventService> _eventService;
  std::shared_ptr<const EventModel> initialEvent_;
  std::vector<StreamModel> _streams;
  std::optional<std::string> _selectedStream;
  bool _feedSelected = true;
  bool _loading = true;
  bool _error = false;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button refresh_;
  std::unique_ptr<StreamItem> feedItem_;
  PageSkeleton streamStates_;
  // The streams are one stop in the Tab order; however many the service
  // sends, only the rows in view exist.
  RecyclingList streamList_;
  // The list the rows were set for.
  std::optional<std::vector<std::pair<std::string, std::int64_t>>> shownStreams_;
  std::unique_ptr<EventsPanel> feed_;
  // The stream list loads: only the newest one's answer is used.
  NewestWins _loadSeq;
  // Last, so it goes first: nothing started here touches the screen after.
  RequestScope scope_;
};

}  // namespace sorvane
