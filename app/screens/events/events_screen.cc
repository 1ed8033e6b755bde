/*
 * Shows the event streams in a column beside a feed panel and keeps both in step with one
 * selection. Loading, selecting and deleting change the member state first and then call
 * rebuild(), which passes that state on to the feed entry, the column's page state, the recycled
 * rows and the feed panel. buildColumn() has to run before the first rebuild(), which uses the
 * feed entry made there. The load and delete coroutines check a turn or a liveness token after
 * their waits, because the screen or its selection may have changed meanwhile.
 */
#include "screens/events/events_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <exception>
#include <utility>

#include "config.h"
#include "core/cancelled.h"
#include "l10n/app_localizations.h"
#include "open_in_browser.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "screens/events/events_panel.h"
#include "screens/events/stream_item.h"
#include "services/auth_service.h"
#include "theme/theme.h"
#include "ui/style_sheet.h"
#include "ui/tinted_icon.h"
#include "widgets/delete_confirmation.h"

namespace sorvane {

namespace {

constexpr int kColumnWidth = 280;
constexpr int kColumnInset = 16;

Gtk::Label* header(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_xalign(0);
  label->get_style_context()->add_class("sv-streams-header");
  return label;
}

}  // namespace

// The selection is settled before buildColumn(), because the feed entry takes its first selected
// state from _feedSelected.
EventsScreen::EventsScreen(ViewContext& context, std::optional<std::string> initialStream,
                           std::shared_ptr<const EventModel> initialEvent)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      context_(context),
      orgs_(context.orgProvider ? context.orgProvider() : nullptr),
      _eventService(context.service<EventService>()),
      initialEvent_(std::move(initialEvent)),
      // Hiding the page took the keyboard away with it (retry while the list
      // reloads): the feed takes it, so the section's keys still reach it.
      streamStates_({.spinnerSize = 20,
                     .onFocusLost =
                         [this] {
                           // The panel is first made in rebuildFeed(), after the column, so there
                           // may be none yet.
                           if (feed_) feed_->grab_focus();
                         }}),
      streamList_(streamRows()) {
  useStyleSheet("events_screen");
  useStyleSheet("buttons");
  set_name("events-screen");
  if (initialStream) {
    _selectedStream = std::move(initialStream);
    _feedSelected = false;
  }
  buildColumn();
  rebuild();
  detach(_loadStreams());
}

// Defined here because the header only declares EventsPanel and StreamItem, and the unique_ptr
// members need the complete types to delete them.
EventsScreen::~EventsScreen() = default;

std::string EventsScreen::query() const { return orgs_ ? orgs_->queryParams() : std::string(); }

void EventsScreen::buildColumn() {
  const AppLocalizations& l10n = *context_.localizations;
  column_.set_name("streams-column");
  // 279 wide, which leaves one of the 280 pixels to the divider packed after the column.
  column_.set_size_request(kColumnWidth - 1, -1);
  column_.get_style_context()->add_class("sv-streams-column");

  auto* top = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  top->set_margin_start(kColumnInset + 4);
  top->set_margin_end(kColumnInset - 4);
  top->set_margin_top(16);
  top->set_margin_bottom(6);
  top->pack_start(*header(l10n.eventsHeader()), true, true);
  refresh_.set_name("streams-refresh");
  refresh_.get_style_context()->add_class("sv-icon-button");
  refresh_.get_accessible()->set_name(l10n.a11yRefresh());
  refresh_.add(*Gtk::manage(
      new TintedIcon(platform().asset("assets/icons/refresh-cw-01.svg"), 16, palette::kMutedGrey)));
  refresh_.signal_clicked().connect([this] { detach(_loadStreams()); });
  top->pack_start(refresh_, false, false);
  column_.pack_start(*top, false, false);

  feedItem_ = std::make_unique<StreamItem>(StreamItem::Options{
      .label = l10n.feed(),
      .selected = _feedSelected,
      .onTap = [this] { _selectFeed(); },
      .iconAsset = std::string("assets/icons/list.svg"),
  });
  feedItem_->set_name("stream-feed");
  feedItem_->set_margin_start(kColumnInset);
  feedItem_->set_margin_end(kColumnInset);
  column_.pack_start(*feedItem_, false, false);

  Gtk::Label* streamsHeading = header(l10n.streamsHeader());
  streamsHeading->set_margin_start(kColumnInset + 4);
  streamsHeading->set_margin_top(20);
  streamsHeading->set_margin_bottom(6);
  column_.pack_start(*streamsHeading, false, false);

  // Loading: a spinner, also over a list that was shown.
  const PageSkeleton::Message message{.textClass = "sv-streams-message",
                                      .actionClass = "sv-outline-button",
                                      .sideMargin = kColumnInset,
                                      .scrolls = false};
  PageSkeleton::Message error = message;
  error.text = l10n.somethingWentWrongTapToRetry();
  error.actionLabel = l10n.retry();
  error.actionName = "streams-retry";
  error.onAction = [this] { detach(_loadStreams()); };
  streamStates_.setError(error);
  PageSkeleton::Message empty = message;
  empty.text = l10n.noStreamsYet();
  empty.actionLabel = l10n.openDocumentation();
  empty.actionName = "streams-documentation";
  empty.onAction = [] { detach(openInBrowser(prodSiteUrl("/docs"))); };
  streamStates_.setEmpty(empty);

  streamList_.set_name("streams-list");
  streamList_.set_shadow_type(Gtk::SHADOW_NONE);
  streamList_.setSpacing(2);
  streamList_.setPadding({0, kColumnInset, 12, kColumnInset});
  streamStates_.setContent(streamList_);
  streamStates_.set_vexpand(true);
  column_.pack_start(streamStates_, true, true);

  pack_start(column_, false, false);
  auto* line = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL));
  line->get_style_context()->add_class("sv-streams-divider");
  pack_start(*line, false, false);
  show_all();
}

// The callbacks read shownStreams_ and not _streams, so an index refers to the same snapshot the
// row count was set from. recordId gives the stream's name, which identifies a record even when
// its position changes. The constructor calls this before shownStreams_ is constructed, so here
// the callbacks may only be made, not run.
RecyclingList::Delegate EventsScreen::streamRows() {
  return {
      .createRow = [] { return static_cast<Gtk::Widget*>(Gtk::make_managed<StreamRow>()); },
      .bindRow =
          [this](Gtk::Widget& row, std::size_t index) {
            const auto& [name, count] = (*shownStreams_)[index];
            static_cast<StreamRow&>(row).bind("#" + name, std::to_string(count),
                                              !_feedSelected && _selectedStream == name);
          },
      .rowHeight = [](std::size_t, int) { return StreamRow::height(); },
      .accessibleText =
          [this](std::size_t index) {
            const auto& [name, count] = (*shownStreams_)[index];
            return "#" + name + ", " + std::to_string(count);
          },
      .activate =
          [this](std::size_t index) {
            // An index past the end of the snapshot is ignored. The name is passed as a copy,
            // since selecting runs rebuild(), which may replace shownStreams_.
            if (shownStreams_ && index < shownStreams_->size()) {
              _selectStream(std::string((*shownStreams_)[index].first));
            }
          },
      .recordId = [this](std::size_t index) { return (*shownStreams_)[index].first; },
  };
}

// The downcast holds because createRow makes nothing but StreamRow; a null pointer for a row out
// of view stays null.
StreamRow* EventsScreen::streamRow(std::size_t index) const {
  return static_cast<StreamRow*>(streamList_.rowWidget(index));
}

void EventsScreen::reconfigure(const std::optional<std::string>& /*initialStream*/,
                               std::shared_ptr<const EventModel> initialEvent) {
  // The column stays where the user put it; only the feed follows.
  initialEvent_ = std::move(initialEvent);
  rebuildFeed();
}

void EventsScreen::rebuild() {
  feedItem_->setSelected(_feedSelected);
  // The order of the tests matters. A reload shows the spinner although _streams still holds the
  // old list, and a first load that fails leaves _streams empty but has to show the error, not the
  // message for no streams.
  streamStates_.show(_loading           ? PageState::loading
                     : _error           ? PageState::error
                     : _streams.empty() ? PageState::empty
                                        : PageState::content);
  rebuildStreamList();
  rebuildFeed();
}

// Compares what the rows would show with what they were last set for. Choosing another stream
// leaves the names and counts equal, so the visible rows are only bound again; a count going from
// 1 to 2 sets the rows anew. Before the first call shownStreams_ holds no list at all, which
// differs even from an empty one, so the row count is set then too.
void EventsScreen::rebuildStreamList() {
  std::vector<std::pair<std::string, std::int64_t>> wanted;
  wanted.reserve(_streams.size());
  for (const StreamModel& stream : _streams)
    wanted.emplace_back(stream.name(), stream.eventCount());
  if (shownStreams_ != wanted) {
    // Replaced before setRowCount(), as binding the rows reads the new snapshot.
    shownStreams_ = std::move(wanted);
    // The focused stream keeps the focus when it is among the new ones.
    streamList_.setRowCount(shownStreams_->size());
    return;
  }
  // The selection may have moved.
  streamList_.rebindVisible();
}

// The first call makes the panel and packs it after the divider; later calls hand the same panel a
// new configuration, so it is not built again for each selection.
void EventsScreen::rebuildFeed() {
  EventsPanel::Config config;
  // No stream stands for the feed of all streams.
  config.stream = _feedSelected ? std::nullopt : _selectedStream;
  config.eventService = _eventService;
  config.initialEvent = initialEvent_;
  // The callback looks up the selection when it runs, not when the configuration is made.
  if (!_feedSelected && _selectedStream)
    config.onDeleteStream = [this] { _deleteSelectedStream(); };
  if (feed_) {
    feed_->reconfigure(std::move(config));
    return;
  }
  feed_ = std::make_unique<EventsPanel>(context_, std::move(config));
  pack_start(*feed_, true, true);
  // The column's show_all() ran before the panel existed, so the panel has to be shown by itself.
  feed_->show();
}

// Each load begins a new turn, which overtakes the one before it. With two quick clicks on
// refresh, the first load returns without touching _loading, and the second one ends the spinner.
// _streams keeps the old list until an answer replaces it.
Future<void> EventsScreen::_loadStreams() {
  const NewestWins::Turn turn = _loadSeq.begin();
  _loading = true;
  _error = false;
  rebuild();
  try {
    std::vector<StreamModel> streams =
        co_await _eventService->getStreams(query(), turn.cancellable());
    // An overtaken answer may still hold a stream deleted since.
    if (!turn) co_return;
    _streams = std::move(streams);
    _loading = false;
    rebuild();
  } catch (const std::exception&) {
    // The failure of an overtaken load must not put an error over the newer load's spinner.
    if (!turn) co_return;
    _loading = false;
    _error = true;
    rebuild();
  }
}

bool EventsScreen::on_key_press_event(GdkEventKey* event) {
  if (Gtk::Box::on_key_press_event(event)) return true;
  // The mask leaves out Caps Lock and Num Lock, so Escape works with either of them on, while
  // Shift+Escape or Ctrl+Escape is passed on.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval != GDK_KEY_Escape || modifiers != 0 || !feed_ || !feed_->selected()) {
    return false;
  }
  detach(feed_->_closePanel());
  return true;
}

// _selectedStream and _feedSelected change together: a stream is set exactly when the feed entry
// is not selected. _selectFeed() keeps the same rule.
void EventsScreen::_selectStream(const std::string& name) {
  _selectedStream = name;
  _feedSelected = false;
  rebuild();
}

void EventsScreen::_selectFeed() {
  _selectedStream.reset();
  _feedSelected = true;
  rebuild();
}

void EventsScreen::_deleteSelectedStream() {
  if (!_selectedStream) return;
  for (const StreamModel& stream : _streams) {
    if (stream.name() == *_selectedStream) {
      detach(_deleteStream(stream));
      return;
    }
  }
  // The selected stream may be absent from the list, for example when it was handed over at the
  // start and the list is still loading. Deleting needs only the name, so a model with a count of
  // 0 will do.
  detach(_deleteStream(StreamModel::fromJson({{"name", *_selectedStream}, {"event_count", 0}})));
}

// Takes the stream by value, so the coroutine has its own copy while a reload replaces _streams.
// The screen may go during either wait, so the token is checked before members are used again.
Future<void> EventsScreen::_deleteStream(StreamModel stream) {
  const LivenessToken alive = scope_.token();
  const AppLocalizations& l10n = *context_.localizations;
  bool confirmed = false;
  try {
    confirmed = co_await confirmDeletion(context_, l10n.deleteStreamTitle(),
                                         l10n.deleteStreamMessage(stream.name()));
  } catch (const Cancelled&) {
    // A cancelled dialog counts as no confirmation.
    co_return;
  }
  if (!confirmed || !alive) co_return;
  try {
    co_await _eventService->deleteStream(stream.name(), query(), scope_.cancellable());
  } catch (const std::exception&) {
    // Nothing changes when the service did not delete it.
    co_return;
  }
  if (!alive) co_return;
  // The user may have chosen another stream during the request; that choice stays. Otherwise the
  // selection returns to the feed before the reload, so the panel does not stay on a deleted
  // stream.
  if (_selectedStream == stream.name()) _selectFeed();
  co_await _loadStreams();
}

}  // namespace sorvane
