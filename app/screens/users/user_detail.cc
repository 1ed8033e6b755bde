/*
 * Fills a user's detail view from what its host passes to configure(), and formats the dates and
 * the key that go with it. configure() keeps the widgets that still fit: rebuildStreams() and
 * rebuildEvents() settle which rows are wanted, and buildRows() makes them in batches, the first
 * at once and the rest from an idle handler. The tile vectors are the built beginning of the
 * wanted lists, so their size is the index of the next row. Taps reach the host through the
 * callbacks in config_, read at the time of the tap.
 */
#include "screens/users/user_detail.h"

#include <glib.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "l10n/app_localizations.h"
#include "platform.h"
#include "screens/events/event_chain.h"
#include "screens/users/user_panel_style.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/tinted_icon.h"
#include "ui/widget_style.h"
#include "utils/markdown_preview.h"
#include "widgets/emoji_badge.h"
#include "widgets/left_out_note.h"
#include "widgets/metadata_table.h"
#include "widgets/sv_card.h"
#include "widgets/sv_list_tile.h"

namespace sorvane {

namespace {

constexpr int kInset = 24;
constexpr int kSectionGap = 20;
constexpr int kHeadingGap = 8;
constexpr int kDateWidthChars = 20;

Gtk::Label* heading(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_xalign(0);
  label->set_margin_top(kSectionGap);
  label->set_margin_bottom(kHeadingGap);
  styled(*label, "sv-user-heading");
  return label;
}

// A managed child that nothing else holds is destroyed by its removal, so callers also drop the
// pointers they keep to it, as with streamTiles_ and eventTiles_.
void removeChildren(Gtk::Box& box) {
  for (Gtk::Widget* child : box.get_children()) box.remove(*child);
}

// Decides whether the properties and metadata on show can stay. A field newly shown by
// rebuildProperties() has to be compared here too, or a change to it alone would leave the old
// table in place.
bool sameUser(const AppUserModel& a, const AppUserModel& b) {
  return a.id() == b.id() && a.uuid() == b.uuid() && a.displayAs() == b.displayAs() &&
         a.createdAt() == b.createdAt() && a.updatedAt() == b.updatedAt() &&
         a.countryCode() == b.countryCode() && a.metadata() == b.metadata();
}

}  // namespace

namespace user_detail {

// Leaves the day as sent, with no change of time zone: "2024-03-05T23:30:00Z" gives "2024-03-05"
// everywhere, while formatFullDate() may show the next day.
std::string formatDate(const std::string& text) {
  // Whole characters, so a date never ends in half of one.
  if (g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr) == FALSE) {
    return text.size() >= 10 ? text.substr(0, 10) : text;
  }
  if (g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())) < 10) return text;
  const char* end = g_utf8_offset_to_pointer(text.c_str(), 10);
  return {text.c_str(), end};
}

std::string formatFullDate(const std::string& text) {
  // The parser stops at a NUL, which would let a longer text pass as a date.
  if (text.empty() || text.find('\0') != std::string::npos) return text;
  // The local zone counts only for a text that names none. With the desktop an hour ahead of UTC,
  // "2024-03-05T14:07:00Z" comes out as "05/03/2024 15:07".
  GTimeZone* local = g_time_zone_new_local();
  GDateTime* parsed = g_date_time_new_from_iso8601(text.c_str(), local);
  g_time_zone_unref(local);
  if (parsed == nullptr) return text;
  GDateTime* time = g_date_time_to_local(parsed);
  g_date_time_unref(parsed);
  char formatted[48];
  std::snprintf(formatted, sizeof formatted, "%02d/%02d/%d %02d:%02d",
                g_date_time_get_day_of_month(time), g_date_time_get_month(time),
                g_date_time_get_year(time), g_date_time_get_hour(time),
                g_date_time_get_minute(time));
  g_date_time_unref(time);
  return formatted;
}

// A uuid that is present but empty still wins; id is used only when there is none.
std::string userKey(const AppUserModel& user) { return user.uuid().value_or(user.id()); }

}  // namespace user_detail

namespace detail {

UserDetail::UserDetail(ViewContext& context) : context_(context) {
  installUserPanelStyle();
  const AppLocalizations& l10n = *context_.localizations;
  set_name("user-detail");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_shadow_type(Gtk::SHADOW_NONE);
  set_vexpand(true);
  column_.set_margin_start(kInset);
  column_.set_margin_end(kInset);
  column_.set_margin_top(kInset);
  column_.set_margin_bottom(kInset);
  column_.set_valign(Gtk::ALIGN_START);

  column_.pack_start(propertiesSlot_, false, false);
  column_.pack_start(*heading(l10n.metadataHeading()), false, false);
  noMetadata_.set_name("user-no-metadata");
  noMetadata_.set_text(l10n.noMetadataForUser());
  noMetadata_.set_xalign(0);
  noMetadata_.set_line_wrap(true);
  noMetadata_.set_no_show_all(true);
  styled(noMetadata_, "sv-user-note");
  metadataSlot_.pack_start(noMetadata_, false, false);
  column_.pack_start(metadataSlot_, false, false);

  streamsSection_.set_name("user-streams");
  streamsSection_.pack_start(*heading(l10n.activeStreams()), false, false);
  streamsSection_.pack_start(streamsSlot_, false, false);
  // Keeps show_all() from revealing the section, so configure() decides whether it is seen. The
  // children are shown here once, as a later set_visible() on the section does not reach them. The
  // events card and the load-more box follow the same pattern.
  streamsSection_.set_no_show_all(true);
  streamsSection_.show_all_children();
  column_.pack_start(streamsSection_, false, false);

  eventsHeading_.set_name("user-events-heading");
  eventsHeading_.set_xalign(0);
  eventsHeading_.set_margin_top(kSectionGap);
  eventsHeading_.set_margin_bottom(kHeadingGap);
  eventsHeading_.set_ellipsize(Pango::ELLIPSIZE_END);
  styled(eventsHeading_, "sv-user-heading");
  column_.pack_start(eventsHeading_, false, false);
  noEvents_.set_name("user-no-events");
  noEvents_.set_text(l10n.noEventsYet());
  noEvents_.set_xalign(0);
  noEvents_.set_no_show_all(true);
  styled(noEvents_, "sv-user-note");
  column_.pack_start(noEvents_, false, false);
  eventRows_.set_margin_top(4);
  eventRows_.set_margin_bottom(4);
  auto* card = Gtk::manage(new SvCard(eventRows_, 0));
  card->set_name("user-events");
  eventsCard_.pack_start(*card, false, false);
  eventsCard_.set_no_show_all(true);
  eventsCard_.show_all_children();
  column_.pack_start(eventsCard_, false, false);
  eventsLeftOutSlot_.set_no_show_all(true);
  column_.pack_start(eventsLeftOutSlot_, false, false);

  more_.set_margin_top(4);
  more_.set_halign(Gtk::ALIGN_CENTER);
  loadMore_.set_name("user-load-more");
  loadMore_.set_label(l10n.loadMore());
  styled(loadMore_, "sv-user-load-more");
  loadMore_.signal_clicked().connect([this] {
    // Called through a copy: the host may call configure() in answer, which overwrites config_ and
    // would destroy the function while it runs.
    const auto more = config_.onLoadMore;
    if (more) more();
  });
  more_.pack_start(loadMore_, false, false);
  loadMoreSpinner_.set_name("user-load-more-spinner");
  loadMoreSpinner_.set_size_request(16, 16);
  loadMoreSpinner_.set_no_show_all(true);
  more_.pack_start(loadMoreSpinner_, false, false);
  more_.set_no_show_all(true);
  more_.show_all_children();
  column_.pack_start(more_, false, false);

  // A row reached with the keyboard is scrolled into view.
  column_.set_focus_vadjustment(get_vadjustment());
  add(column_);
  show_all();
}

// The idle handler holds a bare pointer to this view, so it has to go before the view does.
UserDetail::~UserDetail() { moreRows_.disconnect(); }

// The user is compared before config_ is overwritten, and both row lists are settled before
// scheduleRows() builds from them. The events are not part of config_: each call passes the full
// list, not just the new page.
void UserDetail::configure(Config config, const std::vector<EventModel>& events) {
  const bool newUser = !configured_ || !sameUser(config.user, config_.user);
  config_ = std::move(config);
  configured_ = true;
  if (newUser) rebuildProperties();
  rebuildStreams();

  const AppLocalizations& l10n = *context_.localizations;
  if (config_.selectedStream) {
    setOneLine(eventsHeading_, "#" + *config_.selectedStream);
    styled(eventsHeading_, "sv-monospace");
  } else {
    setOneLine(eventsHeading_, l10n.recentEvents());
    eventsHeading_.get_style_context()->remove_class("sv-monospace");
  }
  rebuildEvents(events);
  scheduleRows();
  if (config_.eventsLeftOut != shownLeftOut_) {
    shownLeftOut_ = config_.eventsLeftOut;
    removeChildren(eventsLeftOutSlot_);
    if (shownLeftOut_ > 0) {
      Gtk::Label* note = leftOutNote(l10n, shownLeftOut_);
      note->set_name("user-events-left-out");
      note->set_margin_top(8);
      eventsLeftOutSlot_.pack_start(*note, false, false);
      note->show();
    }
  }
  eventsLeftOutSlot_.set_visible(shownLeftOut_ > 0 && !events.empty());
  noEvents_.set_visible(events.empty());
  eventsCard_.set_visible(!events.empty());
  more_.set_visible(config_.hasMore && !events.empty());
  loadMore_.set_visible(!config_.loadingMore);
  loadMoreSpinner_.set_visible(config_.loadingMore);
  if (config_.loadingMore) {
    loadMoreSpinner_.start();
  } else {
    loadMoreSpinner_.stop();
  }
}

void UserDetail::rebuildProperties() {
  const AppLocalizations& l10n = *context_.localizations;
  const AppUserModel& user = config_.user;
  removeChildren(propertiesSlot_);
  std::vector<MetadataTable::Entry> entries;
  // The identifier's key reads the same in every language.
  entries.emplace_back("ID", user.id());
  if (user.countryCode()) entries.emplace_back(l10n.country(), *user.countryCode());
  if (user.createdAt()) {
    entries.emplace_back(l10n.created(), user_detail::formatFullDate(*user.createdAt()));
  }
  if (user.updatedAt()) {
    entries.emplace_back(l10n.updated(), user_detail::formatFullDate(*user.updatedAt()));
  }
  idValue_ = nullptr;
  properties_ = Gtk::manage(new MetadataTable(
      entries, l10n.keyColumn(), l10n.valueColumn(),
      [this, &l10n](const MetadataTable::Entry& entry) -> Gtk::Widget* {
        if (entry.first != "ID") return nullptr;
        idValue_ = new CopyableValue(entry.second.get<std::string>(), l10n.copy());
        return idValue_;
      },
      false, false));
  properties_->set_name("user-properties");
  propertiesSlot_.pack_start(*properties_, false, false);
  properties_->show();

  // Removed on its own: removeChildren() would also take out noMetadata_, a member that shares
  // this slot.
  if (metadata_ != nullptr) metadataSlot_.remove(*metadata_);
  metadata_ = nullptr;
  std::vector<MetadataTable::Entry> metadata;
  if (user.metadata() && user.metadata()->is_object()) {
    // The table shows no more than its first rows and a mark for the rest.
    for (const auto& [key, value] : user.metadata()->items()) {
      // Checked before adding, so one entry more than kMaxRows can get in, which tells the table
      // that there is a rest. Were the limit 100, a user with 300 usable entries would pass on
      // 101. Null values do not count.
      if (metadata.size() > MetadataTable::kMaxRows) break;
      if (!value.is_null()) metadata.emplace_back(key, value);
    }
  }
  noMetadata_.set_visible(metadata.empty());
  if (metadata.empty()) return;
  metadata_ = Gtk::manage(
      new MetadataTable(metadata, l10n.keyColumn(), l10n.valueColumn(), {}, true, true));
  metadata_->set_name("user-metadata");
  metadataSlot_.pack_start(*metadata_, false, false);
  metadata_->show();
}

void UserDetail::rebuildStreams() {
  std::vector<std::pair<std::string, std::int64_t>> wanted;
  wanted.reserve(config_.streams.size());
  for (const StreamModel& stream : config_.streams) {
    wanted.emplace_back(stream.name(), stream.eventCount());
  }
  auto key = std::make_pair(std::move(wanted), config_.selectedStream);
  // Names, counts, order and selection all match, so the rows stay, and any still waiting are
  // built later. A changed selection alone rebuilds them, since the check mark and the tap action
  // are fixed when a tile is made.
  if (shownStreams_ == key) return;
  shownStreams_ = std::move(key);
  removeChildren(streamsSlot_);
  streamTiles_.clear();
  // The box went with the card removed above. With no streams the pointer stays null, and a
  // streamsListed_ of 0 keeps buildRows() from using it.
  streamRows_ = nullptr;
  const auto& streams = shownStreams_->first;
  // With 620 streams, 500 get rows and the note below counts the other 120.
  streamsListed_ = std::min(streams.size(), kMaxStreams);
  streamFocus_.setRows({});
  streamsSection_.set_visible(!streams.empty());
  if (streams.empty()) return;

  // A user of outside length shows its first streams only.
  streamRows_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  auto* card = Gtk::manage(new SvCard(*streamRows_, 0));
  streamsSlot_.pack_start(*card, false, false);
  card->show_all();
  if (streamsListed_ < streams.size()) {
    Gtk::Label* note = leftOutNote(*context_.localizations, streams.size() - streamsListed_);
    note->set_margin_top(8);
    streamsSlot_.pack_start(*note, false, false);
    note->show();
  }
}

SvListTile* UserDetail::streamTile(std::size_t index) {
  const AppLocalizations& l10n = *context_.localizations;
  const std::string& name = shownStreams_->first[index].first;
  const std::int64_t eventCount = shownStreams_->first[index].second;
  const bool selected = config_.selectedStream == name;
  Gtk::Widget* check = nullptr;
  if (selected) {
    check = new TintedIcon(platform().asset("assets/icons/check.svg"), 16, palette::kBrand);
    check->set_name("stream-check");
    check->set_valign(Gtk::ALIGN_CENTER);
  }
  // The text takes an int, so a larger count is held at the limit: 3000000000 is passed as
  // 2147483647 rather than wrapping to a negative number.
  const auto count = static_cast<int>(std::clamp<std::int64_t>(
      eventCount, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  auto* tile = Gtk::manage(new SvListTile({
      .title = name.starts_with('#') ? name : "#" + name,
      .monospaceTitle = true,
      .titleBold = false,
      .subtitle = l10n.streamEventCount(count),
      .trailing = check,
      .onTap =
          [this, name, selected] {
            // A tap on the selected stream sends none, which turns the filter off. The callback is
            // copied first, as the host's answer may overwrite config_ and rebuild this row.
            const auto select = config_.onSelectStream;
            if (select) select(selected ? std::nullopt : std::optional<std::string>(name));
          },
      .showDivider = index + 1 < streamsListed_,
  }));
  tile->set_name("user-stream-" + name);
  return tile;
}

SvListTile* UserDetail::eventTile(const EventModel& event, bool divider) {
  // The badge with the events screen's colour rule, not the chain's.
  auto* badge = new sorvane::EmojiBadge(36, 8, 18);
  badge->configure(badgeEmoji(event.iconImage()), eventBadgeColor(event));
  badge->set_valign(Gtk::ALIGN_CENTER);
  // A time the client cannot read shows as sent: cut to a date's width.
  auto* date = new Gtk::Label();
  setBoundedText(*date, user_detail::formatDate(event.ts()), 1, kDateWidthChars);
  date->set_line_wrap(false);
  date->set_valign(Gtk::ALIGN_CENTER);
  styled(*date, "sv-user-event-date");
  std::optional<std::string> subtitle;
  if (event.content()) subtitle = previewLine(*event.content());
  auto* tile = Gtk::manage(new SvListTile({
      .title = event.title(),
      .titleBold = true,
      .subtitle = std::move(subtitle),
      .leading = badge,
      .trailing = date,
      .onTap =
          [this, event] {
            // The host may replace this view: nothing of it is used after.
            const auto tap = config_.onEventTap;
            if (tap) tap(event);
          },
      .showDivider = divider,
  }));
  tile->set_name("user-event-" + event.id());
  return tile;
}

// Only version and count are compared, not the events: a list of the same length under the same
// version changes nothing, so a host that alters or reorders events has to change eventsVersion.
// With 50 rows built and 100 events passed under one version, the 50th tile is made again with a
// divider and events 51 to 100 join shownEvents_; under another version the rows start from
// nothing.
void UserDetail::rebuildEvents(const std::vector<EventModel>& events) {
  const bool extends =
      shownVersion_ == config_.eventsVersion && events.size() >= shownEvents_.size();
  if (!extends) {
    removeChildren(eventRows_);
    eventTiles_.clear();
    shownEvents_.clear();
  }
  shownVersion_ = config_.eventsVersion;
  if (events.size() == shownEvents_.size()) {
    // After a clear, only an empty list gets here. buildRows() will then add no tile and so not
    // touch the focus rows, which would still name the removed ones.
    if (!extends) eventFocus_.setRows({});
    return;
  }
  // The last row gains its divider now that rows follow it; one still to be
  // built gets it when it is.
  if (!eventTiles_.empty() && eventTiles_.size() == shownEvents_.size()) {
    eventRows_.remove(*eventTiles_.back());
    eventTiles_.back() = eventTile(shownEvents_.back(), true);
    eventRows_.pack_start(*eventTiles_.back(), false, false);
    eventTiles_.back()->show_all();
  }
  shownEvents_.insert(shownEvents_.end(),
                      events.begin() + static_cast<std::ptrdiff_t>(shownEvents_.size()),
                      events.end());
}

// Builds up to kRowsPerTurn rows, streams before events, and tells whether some are still missing,
// which keeps the idle handler running. Were the limit 40, 30 streams and 25 events would take two
// turns: 30 streams and 10 events, then 15 events. Each turn reads the lists afresh, so one
// replaced or extended in between is picked up as it stands.
bool UserDetail::buildRows() {
  std::size_t budget = kRowsPerTurn;
  const std::size_t streamsBefore = streamTiles_.size();
  while (budget > 0 && streamTiles_.size() < streamsListed_) {
    SvListTile* tile = streamTile(streamTiles_.size());
    streamRows_->pack_start(*tile, false, false);
    tile->show_all();
    streamTiles_.push_back(tile);
    --budget;
  }
  if (streamTiles_.size() != streamsBefore) {
    std::vector<RovingFocus::Row> focusable;
    focusable.reserve(streamTiles_.size());
    for (std::size_t i = 0; i < streamTiles_.size(); ++i) {
      focusable.push_back({&streamTiles_[i]->row(), shownStreams_->first[i].first});
    }
    streamFocus_.setRows(std::move(focusable));
  }

  const std::size_t eventsBefore = eventTiles_.size();
  while (budget > 0 && eventTiles_.size() < shownEvents_.size()) {
    const std::size_t i = eventTiles_.size();
    // The divider follows from the events wanted, not from those built, so the last row of a turn
    // already has one when more are to come. That is why rebuildEvents() remakes the last tile
    // only when all were built.
    SvListTile* tile = eventTile(shownEvents_[i], i + 1 < shownEvents_.size());
    eventRows_.pack_start(*tile, false, false);
    tile->show_all();
    eventTiles_.push_back(tile);
    --budget;
  }
  if (eventTiles_.size() != eventsBefore) {
    std::vector<RovingFocus::Row> focusable;
    focusable.reserve(eventTiles_.size());
    for (std::size_t i = 0; i < eventTiles_.size(); ++i) {
      focusable.push_back({&eventTiles_[i]->row(), shownEvents_[i].id()});
    }
    eventFocus_.setRows(std::move(focusable));
  }
  return streamTiles_.size() < streamsListed_ || eventTiles_.size() < shownEvents_.size();
}

void UserDetail::scheduleRows() {
  // The first rows now, so a short list shows whole at once; below the
  // redraws in priority, so a frame is drawn between two turns.
  if (buildRows() && !moreRows_.connected()) {
    // A handler still waiting from an earlier call goes on with the current lists, so no second
    // one is connected. It ends by itself once buildRows() returns false.
    moreRows_ = Glib::signal_idle().connect([this] { return buildRows(); });
  }
}

}  // namespace detail

}  // namespace sorvane
