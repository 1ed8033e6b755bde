/*
 * Shows one user in a side panel: profile, metadata, active streams and a growing list of events.
 * The panel's coroutines fetch from the services and store the results in the panel and in
 * UserEvents, then rebuild() hands a snapshot to the scrolling view, whose callbacks lead back to
 * those coroutines. UserEvents numbers the requests so that late answers are dropped, and its
 * version tells the view whether to append rows or start again. After each wait a coroutine must
 * check that the panel is alive before it touches a member.
 */
#include "screens/user_detail.h"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <utility>

#include "l10n/app_localizations.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "services/api_exception.h"
#include "services/auth_service.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/clipboard_text.h"
#include "ui/widget_style.h"
#include "utils/markdown_preview.h"
#include "widgets/content_refresh_indicator.h"
#include "widgets/emoji_badge.h"
#include "widgets/left_out_note.h"
#include "widgets/metadata_table.h"
#include "widgets/sv_card.h"
#include "widgets/sv_list_tile.h"

namespace sorvane {

namespace {

constexpr char kStyle[] = R"css(
.sv-user-panel { background-color: #FFFFFF; border-left: 1px solid #EEEEEE;
  box-shadow: -8px 0 24px rgba(0, 0, 0, 0.05); }
.sv-user-panel-header { border-bottom: 1px solid #F0F0F0; }
.sv-user-panel-title { font-size: 14px; font-weight: 600; color: #18121C; }
.sv-user-panel-button { border-radius: 4px; }
.sv-user-panel-error { font-size: 11px; color: #ACACAC; }
.sv-user-heading { font-size: 12px; font-weight: 600; color: #494949; }
.sv-user-note { font-size: 12px; color: #ACACAC; }
.sv-user-value { font-size: 12px; color: #18121C; }
.sv-user-event-date { font-size: 11px; color: #ACACAC; }
.sv-pressable.sv-user-panel-button, .sv-pressable.sv-copy-button { -gtk-outline-radius: 4px; }
button.sv-user-load-more {
  background-image: none; background-color: transparent; border: none; box-shadow: none;
  text-shadow: none; color: #DF135C; padding: 4px 10px; font-size: 12px;
}
)css";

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

// get_children() returns a list of its own, so removing widgets while walking it does not disturb
// the loop. Managed children are destroyed once removed, so raw pointers to them must be dropped
// by the caller.
void removeChildren(Gtk::Box& box) {
  for (Gtk::Widget* child : box.get_children()) box.remove(*child);
}

// Compares what rebuildProperties() displays, and a few identifying fields besides. A field newly
// shown there has to be added here too, or a change in it alone would leave the old table
// standing.
bool sameUser(const AppUserModel& a, const AppUserModel& b) {
  return a.id() == b.id() && a.uuid() == b.uuid() && a.displayAs() == b.displayAs() &&
         a.createdAt() == b.createdAt() && a.updatedAt() == b.updatedAt() &&
         a.countryCode() == b.countryCode() && a.metadata() == b.metadata();
}

// How a failed request reads: the text form of the failure.
std::string failureText(const std::exception& error) {
  // The two known exception types have their own text form. Everything else gets a fixed prefix
  // before what(), so a failure with the message "timed out" reads "Exception: timed out".
  if (const auto* api = dynamic_cast<const ApiException*>(&error)) return api->toString();
  if (const auto* gone = dynamic_cast<const UnauthorizedException*>(&error)) {
    return gone->toString();
  }
  return std::string("Exception: ") + error.what();
}

}  // namespace

// ---- dates and keys

namespace user_detail {

// Keeps the first ten characters, which is the date part of an ISO timestamp:
// "2024-03-05T14:07:00Z" becomes "2024-03-05". Shorter text comes back whole.
std::string formatDate(const std::string& text) {
  // Whole characters, so a date never ends in half of one.
  if (g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr) == FALSE) {
    // Text that is not valid UTF-8 has no characters to count, so it is cut after ten bytes. A NUL
    // inside the text leads here as well, because the validation is given the full length and
    // rejects it.
    return text.size() >= 10 ? text.substr(0, 10) : text;
  }
  if (g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())) < 10) return text;
  const char* end = g_utf8_offset_to_pointer(text.c_str(), 10);
  return {text.c_str(), end};
}

// Turns an ISO 8601 time into day/month/year and a 24-hour time in the local zone. With a local
// zone two hours ahead of UTC, "2024-03-05T14:07:00Z" gives "05/03/2024 16:07". Text that cannot
// be parsed is returned unchanged, so the reader still sees what was sent.
std::string formatFullDate(const std::string& text) {
  // The parser stops at a NUL, which would let a longer text pass as a date.
  if (text.empty() || text.find('\0') != std::string::npos) return text;
  GTimeZone* local = g_time_zone_new_local();
  // The local zone applies just to a text without an offset of its own; one ending in Z or +02:00
  // keeps its own zone until the conversion below.
  GDateTime* parsed = g_date_time_new_from_iso8601(text.c_str(), local);
  g_time_zone_unref(local);
  if (parsed == nullptr) return text;
  GDateTime* time = g_date_time_to_local(parsed);
  g_date_time_unref(parsed);
  // GDateTime years have at most four digits, so the result takes no more than 16 characters and
  // its terminator, well within the buffer.
  char formatted[48];
  std::snprintf(formatted, sizeof formatted, "%02d/%02d/%d %02d:%02d",
                g_date_time_get_day_of_month(time), g_date_time_get_month(time),
                g_date_time_get_year(time), g_date_time_get_hour(time),
                g_date_time_get_minute(time));
  g_date_time_unref(time);
  return formatted;
}

// Prefers the uuid and falls back to the id for a user without one. An empty uuid that is present
// still wins.
std::string userKey(const AppUserModel& user) { return user.uuid().value_or(user.id()); }

}  // namespace user_detail

namespace detail {

void installUserPanelStyle() { installScreenStyle(kStyle); }

// Rebuilding removes rows, and when one of them had the keyboard focus the window is left with no
// focus at all. The fallback then takes it. Focus held by another widget, inside or outside the
// panel, is left alone.
void refocusIfLost(Gtk::Widget& fallback) {
  auto* window = dynamic_cast<Gtk::Window*>(fallback.get_toplevel());
  // get_toplevel() returns the topmost ancestor even when that is not a window, hence both checks.
  // An unmapped fallback is skipped so that focus does not go to something off screen.
  if (window == nullptr || !window->get_is_toplevel() || !fallback.get_mapped()) return;
  if (window->get_focus() == nullptr) fallback.grab_focus();
}

// ---- CopyableValue

CopyableValue::CopyableValue(const std::string& value, const std::string& tooltip)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6),
      text_(value),
      button_("sv-copy-button"),
      icon_(platform().asset("assets/icons/copy-01.svg"), 14, palette::kText) {
  installUserPanelStyle();
  set_name("copyable-value");
  // The label may show a shortened value, while text_ keeps the whole one for copying.
  setBoundedText(value_, value, 3);
  value_.set_xalign(0);
  value_.set_yalign(0);
  // Asking for a width of one character keeps a long value from widening the panel; the label
  // expands into whatever the row has left.
  value_.set_width_chars(1);
  value_.set_selectable(true);
  styled(value_, "sv-user-value");
  pack_start(value_, true, true);
  button_.set_name("copy-button");
  button_.set_valign(Gtk::ALIGN_START);
  button_.set_tooltip_text(tooltip);
  button_.get_accessible()->set_name(tooltip);
  button_.body().pack_start(icon_, false, false);
  button_.setAction([this] { detach(_copy()); });
  pack_start(button_, false, false);
  show_all();
}

// Puts the full text on the clipboard and shows a check mark for kCopiedFor, after which the timer
// restores the copy icon. Nothing is awaited, so the coroutine ends as soon as the timer is
// started.
Future<void> CopyableValue::_copy() {
  copyText(*this, text_);
  _copied = true;
  icon_.setPath(platform().asset("assets/icons/check.svg"));
  copiedTimer_.start(kCopiedFor, [this] {
    _copied = false;
    icon_.setPath(platform().asset("assets/icons/copy-01.svg"));
  });
  co_return;
}

// ---- PanelHeaderButton

PanelHeaderButton::PanelHeaderButton(const std::string& iconAsset,
                                     const std::string& accessibleName, std::function<void()> onTap)
    : PressableBox("sv-user-panel-button"),
      icon_(platform().asset(iconAsset), 16, palette::kMutedGrey) {
  installUserPanelStyle();
  set_size_request(28, 28);
  set_valign(Gtk::ALIGN_CENTER);
  icon_.set_halign(Gtk::ALIGN_CENTER);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  body().pack_start(icon_, true, true);
  set_tooltip_text(accessibleName);
  get_accessible()->set_name(accessibleName);
  // The button has an icon and no text, so the accessible name set above is what names this action
  // to a screen reader, and the tooltip shows the same words.
  setAction(std::move(onTap));
  show_all();
}

// ---- PanelRefreshKeys

PanelRefreshKeys::PanelRefreshKeys(Gtk::Widget& owner, std::function<bool()> handle)
    : owner_(owner), handle_(std::move(handle)) {
  // The owner may be built before it is placed in a window, as UserDetailPanel is, so the window
  // is looked up again whenever the hierarchy changes. The first follow() then finds no window and
  // connects nothing.
  hierarchy_ = owner_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { follow(); });
  follow();
}

// Both slots call into this object, so they must be gone before it is.
PanelRefreshKeys::~PanelRefreshKeys() {
  hierarchy_.disconnect();
  keys_.disconnect();
}

void PanelRefreshKeys::follow() {
  // Disconnecting first keeps a move to another window from leaving a handler on the old one, and
  // a repeated call from connecting twice.
  keys_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(owner_.get_toplevel());
  if (window == nullptr || !window->get_is_toplevel()) return;
  // The window's generic event signal comes before its key signal, where
  // the reloads of the content behind the panel listen.
  keys_ = window->signal_event().connect(sigc::mem_fun(*this, &PanelRefreshKeys::onEvent), false);
}

bool PanelRefreshKeys::onEvent(GdkEvent* event) {
  if (event->type != GDK_KEY_PRESS) return false;
  const GdkEventKey& key = event->key;
  // Masking drops Caps Lock and Num Lock from the state. Ctrl+R with Caps Lock on therefore still
  // matches, through the capital keyval, while Ctrl+Shift+R does not, because Shift remains in the
  // modifiers.
  const guint modifiers = key.state & gtk_accelerator_get_default_mod_mask();
  const bool f5 = key.keyval == GDK_KEY_F5 && modifiers == 0;
  const bool ctrlR =
      (key.keyval == GDK_KEY_r || key.keyval == GDK_KEY_R) && modifiers == GDK_CONTROL_MASK;
  if ((!f5 && !ctrlR) || !owner_.get_mapped()) return false;
  // A modal dialog above the panel has the keyboard.
  GtkWidget* grab = gtk_grab_get_current();
  GtkWidget* self = owner_.gobj();
  // A grab held by the panel itself or by a widget inside it does not block the shortcut; a grab
  // elsewhere does, and the key then goes on its normal way.
  if (grab != nullptr && grab != self && gtk_widget_is_ancestor(grab, self) == FALSE) return false;
  // The copy keeps the handler alive for the length of the call, even if it leads to this object
  // being destroyed. Returning its result as the event's result means true stops the key from
  // reaching the window's other handlers.
  const auto handle = handle_;
  return handle && handle();
}

// ---- UserEvents

namespace {

// The first kMaxPerPage events of a page; the rest are counted in `leftOut`.
void keepPagesWorth(std::vector<EventModel>& page, std::size_t& leftOut) {
  // A page three events over the limit keeps the limit's worth and adds 3 to `leftOut`. The count
  // is added to, not set, so it can build up over several pages; a caller starting a new list has
  // to zero it first.
  if (page.size() <= UserEvents::kMaxPerPage) return;
  leftOut += page.size() - UserEvents::kMaxPerPage;
  page.erase(page.begin() + static_cast<std::ptrdiff_t>(UserEvents::kMaxPerPage), page.end());
}

}  // namespace

// Empties the list before another one is fetched. With hasMore false no further page is offered,
// and the new version makes the view drop its rows rather than compare counts.
void UserEvents::clear() {
  events.clear();
  leftOut = 0;
  page = 1;
  hasMore = false;
  ++version;
}

// Lands a first page, and returns false with everything untouched when `asked` is no longer the
// current number. The caller should then leave its own state alone too.
bool UserEvents::replace(unsigned asked, EventsPage fetched) {
  if (asked != seq) return false;
  leftOut = 0;
  keepPagesWorth(fetched.events, leftOut);
  events = std::move(fetched.events);
  hasMore = fetched.hasMore;
  // `page` is the next one to ask for, and the first has just landed.
  page = 2;
  loadingMore = false;
  ++version;
  // A further page asked for while this one was on its way follows the old
  // events.
  ++seq;
  return true;
}

// Adds a further page behind the events already held. The version stays as it was, which is how
// the view knows that its existing rows are still right and that it has to build just the new
// ones.
bool UserEvents::append(unsigned asked, EventsPage fetched) {
  if (asked != seq) return false;
  keepPagesWorth(fetched.events, leftOut);
  events.insert(events.end(), std::make_move_iterator(fetched.events.begin()),
                std::make_move_iterator(fetched.events.end()));
  hasMore = fetched.hasMore;
  // The page number moves on only once the page has landed, so a failed request leaves it where it
  // was.
  ++page;
  loadingMore = false;
  return true;
}

// ---- UserDetail

UserDetail::UserDetail(ViewContext& context) : context_(context) {
  installUserPanelStyle();
  const AppLocalizations& l10n = *context_.localizations;
  set_name("user-detail");
  // With no horizontal scrolling the content has to fit the panel's width, so long text wraps or
  // is shortened instead.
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
  // Parts that depend on the data opt out of show_all(), or the call at the end of the constructor
  // would reveal them before configure() has decided what applies.
  noMetadata_.set_no_show_all(true);
  styled(noMetadata_, "sv-user-note");
  metadataSlot_.pack_start(noMetadata_, false, false);
  column_.pack_start(metadataSlot_, false, false);

  streamsSection_.set_name("user-streams");
  streamsSection_.pack_start(*heading(l10n.activeStreams()), false, false);
  streamsSection_.pack_start(streamsSlot_, false, false);
  streamsSection_.set_no_show_all(true);
  // The section itself opted out of show_all(), so its children are shown here. Later a single
  // set_visible() on the section is enough.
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
    // The handler can lead to configure(), which replaces config_ and with it the function being
    // run. Calling a local copy keeps that function alive until it returns. The other callbacks in
    // this view are copied for the same reason.
    const auto more = config_.onLoadMore;
    if (more) more();
  });
  more_.pack_start(loadMore_, false, false);
  loadMoreSpinner_.set_name("user-load-more-spinner");
  loadMoreSpinner_.set_size_request(16, 16);
  // This must come before more_.show_all_children() below, which would otherwise show the spinner
  // beside the button.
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

// Brings the view up to date with a new snapshot while keeping whatever still fits. `events` is
// used during the call alone, so the caller goes on owning the list.
void UserDetail::configure(Config config, const std::vector<EventModel>& events) {
  // The comparison needs the old user, so it is made before config_ is overwritten. When the user
  // is the same the tables stay, and with them a text selection or the check mark of a recent
  // copy.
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
  // With no events the list area is reduced to the "no events" note: the card, the left-out note
  // and the button for more are all hidden.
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
  // The old copyable value went with the table removed above. The pointer is cleared before the
  // new table is made, and set again by the callback when it meets the ID row.
  idValue_ = nullptr;
  properties_ = Gtk::manage(new MetadataTable(
      entries, l10n.keyColumn(), l10n.valueColumn(),
      [this, &l10n](const MetadataTable::Entry& entry) -> Gtk::Widget* {
        // Null leaves the row to the table's own rendering. The ID entry was added above from a
        // string, so reading it back as one cannot fail. The metadata table gets no such callback,
        // so a metadata key named "ID" is treated like any other.
        if (entry.first != "ID") return nullptr;
        idValue_ = new CopyableValue(entry.second.get<std::string>(), l10n.copy());
        return idValue_;
      },
      false, false));
  properties_->set_name("user-properties");
  propertiesSlot_.pack_start(*properties_, false, false);
  properties_->show();

  // The slot also holds the noMetadata_ label, a member that has to stay, so the table is taken
  // out alone instead of emptying the slot.
  if (metadata_ != nullptr) metadataSlot_.remove(*metadata_);
  metadata_ = nullptr;
  std::vector<MetadataTable::Entry> metadata;
  if (user.metadata() && user.metadata()->is_object()) {
    // The table shows no more than its first rows and a mark for the rest.
    for (const auto& [key, value] : user.metadata()->items()) {
      // This gathers up to one entry more than the limit: with a limit of 3 and ten usable keys,
      // four are passed on, enough for the table to tell that something is left out. Null values
      // are skipped and do not count.
      if (metadata.size() > MetadataTable::kMaxRows) break;
      if (!value.is_null()) metadata.emplace_back(key, value);
    }
  }
  // Metadata that is absent, not an object, or made up of nulls alone counts as none.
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
  // Everything the stream rows display goes into this key: names, counts and the selection. An
  // equal key means the rows can stay, which also keeps the focus on them. Before the first build
  // shownStreams_ holds no value, so even an empty list differs from it.
  auto key = std::make_pair(std::move(wanted), config_.selectedStream);
  if (shownStreams_ == key) return;
  shownStreams_ = std::move(key);
  removeChildren(streamsSlot_);
  // These are plain pointers to tiles that were just removed, so they must not outlive this step.
  // streamFocus_ refers to rows of the same tiles and is given a new set on both paths below.
  streamTiles_.clear();
  const auto& streams = shownStreams_->first;
  streamsSection_.set_visible(!streams.empty());
  if (streams.empty()) {
    streamFocus_.setRows({});
    return;
  }

  const AppLocalizations& l10n = *context_.localizations;
  auto* rows = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  // A card of rows built at once: a user of outside length shows its first
  // streams only.
  const std::size_t shown = std::min(streams.size(), kMaxStreams);
  for (std::size_t i = 0; i < shown; ++i) {
    const std::string& name = streams[i].first;
    const bool selected = config_.selectedStream == name;
    Gtk::Widget* check = nullptr;
    if (selected) {
      check = new TintedIcon(platform().asset("assets/icons/check.svg"), 16, palette::kBrand);
      check->set_name("stream-check");
      check->set_valign(Gtk::ALIGN_CENTER);
    }
    // The localized text takes an int while the count has 64 bits. Clamping shows 3,000,000,000 as
    // 2,147,483,647 instead of letting it wrap to a negative number.
    const auto count = static_cast<int>(std::clamp<std::int64_t>(
        streams[i].second, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    auto* tile = Gtk::manage(new SvListTile({
        .title = name.starts_with('#') ? name : "#" + name,
        .monospaceTitle = true,
        .titleBold = false,
        .subtitle = l10n.streamEventCount(count),
        .trailing = check,
        .onTap =
            [this, name, selected] {
              const auto select = config_.onSelectStream;
              // Tapping the selected stream asks for no stream, so the same row switches the
              // filter on and off.
              if (select) select(selected ? std::nullopt : std::optional<std::string>(name));
            },
        .showDivider = i + 1 < shown,
    }));
    tile->set_name("user-stream-" + name);
    rows->pack_start(*tile, false, false);
    streamTiles_.push_back(tile);
  }
  auto* card = Gtk::manage(new SvCard(*rows, 0));
  streamsSlot_.pack_start(*card, false, false);
  card->show_all();
  if (shown < streams.size()) {
    Gtk::Label* note = leftOutNote(l10n, streams.size() - shown);
    note->set_margin_top(8);
    streamsSlot_.pack_start(*note, false, false);
    note->show();
  }
  std::vector<RovingFocus::Row> focusable;
  focusable.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) {
    focusable.push_back({&streamTiles_[i]->row(), streams[i].first});
  }
  streamFocus_.setRows(std::move(focusable));
}

// Builds one event row: badge in front, title with an optional preview line, date at the end. The
// divider is fixed at construction, which is why rebuildEvents() replaces a row to change it.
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

void UserDetail::rebuildEvents(const std::vector<EventModel>& events) {
  // Rows can be kept when the version is unchanged and the list has not shrunk. With 20 rows shown
  // and 40 events of the same version, row 19 is rebuilt with a divider and rows 20 to 39 are
  // added. A new version, even with equally many events, starts from nothing.
  const bool extends = shownVersion_ == config_.eventsVersion && events.size() >= shownEvents_;
  if (!extends) {
    removeChildren(eventRows_);
    eventTiles_.clear();
    shownEvents_ = 0;
  }
  shownVersion_ = config_.eventsVersion;
  if (events.size() == shownEvents_) {
    // Both counts being equal after a reset means the list is empty, so the focus helper has to
    // let go of the removed rows. Without a reset nothing changed and its rows are still valid.
    if (!extends) eventFocus_.setRows({});
    return;
  }
  // The last row gains its divider now that rows follow it.
  if (!eventTiles_.empty()) {
    // The replaced row was the last one, so packing its successor at the end keeps the order. This
    // has to happen before the new rows are packed.
    eventRows_.remove(*eventTiles_.back());
    eventTiles_.back() = eventTile(events[shownEvents_ - 1], true);
    eventRows_.pack_start(*eventTiles_.back(), false, false);
  }
  for (std::size_t i = shownEvents_; i < events.size(); ++i) {
    SvListTile* tile = eventTile(events[i], i + 1 < events.size());
    eventRows_.pack_start(*tile, false, false);
    eventTiles_.push_back(tile);
  }
  shownEvents_ = events.size();
  eventRows_.show_all();
  std::vector<RovingFocus::Row> focusable;
  focusable.reserve(eventTiles_.size());
  for (std::size_t i = 0; i < eventTiles_.size(); ++i) {
    focusable.push_back({&eventTiles_[i]->row(), events[i].id()});
  }
  eventFocus_.setRows(std::move(focusable));
}

}  // namespace detail

// ---- UserDetailPanel

UserDetailPanel::UserDetailPanel(ViewContext& context, Config config)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      config_(std::move(config)),
      _userService(context.service<UserService>()),
      _eventService(context.service<EventService>()),
      errorIcon_(platform().asset("assets/icons/alert-circle.svg"), 24, palette::kMutedGrey),
      body_(context) {
  detail::installUserPanelStyle();
  const AppLocalizations& l10n = *context_.localizations;
  set_name("user-detail-panel");
  // The panel has to accept focus itself, since refocusIfLost() falls back to it when a rebuilt
  // row took the focus away.
  set_can_focus(true);
  styled(*this, "sv-user-panel");

  header_.set_size_request(-1, 52);
  styled(header_, "sv-user-panel-header");
  title_.set_name("user-panel-title");
  title_.set_xalign(0);
  title_.set_valign(Gtk::ALIGN_CENTER);
  title_.set_margin_start(20);
  title_.set_margin_end(12);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_width_chars(1);
  styled(title_, "sv-user-panel-title");
  header_.pack_start(title_, true, true);
  back_ = std::make_unique<detail::PanelHeaderButton>("assets/icons/arrow-narrow-left.svg",
                                                      l10n.a11yBack(), [this] {
                                                        // The host may close the panel from inside this
                                                        // call, so the callback is held in a local copy
                                                        // rather than run out of config_.
                                                        const auto back = config_.onBack;
                                                        if (back) back();
                                                      });
  back_->set_name("user-panel-back");
  header_.pack_start(*back_, false, false);
  close_ = std::make_unique<detail::PanelHeaderButton>("assets/icons/x-close.svg", l10n.a11yClose(),
                                                       [this] {
                                                         const auto close = config_.onClose;
                                                         if (close) close();
                                                       });
  close_->set_name("user-panel-close");
  close_->set_margin_start(4);
  close_->set_margin_end(20);
  header_.pack_start(*close_, false, false);
  pack_start(header_, false, false);

  states_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  states_.set_transition_duration(200);
  states_.set_vexpand(true);
  spinner_.set_size_request(24, 24);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  states_.add(spinner_, "loading");
  errorColumn_.set_halign(Gtk::ALIGN_CENTER);
  errorColumn_.set_valign(Gtk::ALIGN_CENTER);
  errorColumn_.set_margin_start(24);
  errorColumn_.set_margin_end(24);
  errorIcon_.set_halign(Gtk::ALIGN_CENTER);
  errorColumn_.pack_start(errorIcon_, false, false);
  errorText_.set_name("user-panel-error");
  errorText_.set_justify(Gtk::JUSTIFY_CENTER);
  errorText_.set_no_show_all(true);
  errorText_.set_selectable(true);
  styled(errorText_, "sv-user-panel-error");
  errorColumn_.pack_start(errorText_, false, false);
  states_.add(errorColumn_, "error");
  refresh_ = std::make_unique<ContentRefreshIndicator>(
      body_,
      ContentRefreshIndicator::Options{
          .onRefresh = [this] { return _load(); }, .maxContentWidth = 520, .horizontalInset = 0});
  states_.add(*refresh_, "content");
  pack_start(states_, true, true);

  keys_ = std::make_unique<detail::PanelRefreshKeys>(*this, [this] {
    // The panel is on top: the feed behind it is left alone.
    if (_user) refresh_->refresh();
    return true;
  });
  // A GtkStack switches only to a child that is visible, so the children are shown before
  // rebuild() picks the state.
  show_all();
  rebuild();
  detach(_load());
}

UserDetailPanel::~UserDetailPanel() = default;

bool UserDetailPanel::on_focus(Gtk::DirectionType direction) {
  return focusChildrenOnly(*this, [&] { return Gtk::Box::on_focus(direction); });
}

// Asks the provider on every call, so a request carries the parameters of the organization current
// at that moment. Without one the text is empty.
std::string UserDetailPanel::query() const {
  auto orgs = context_.orgProvider ? context_.orgProvider() : nullptr;
  return orgs ? orgs->queryParams() : std::string();
}

std::string UserDetailPanel::shownState() const { return states_.get_visible_child_name(); }

// Copies the panel's whole state into its widgets. Every change of state ends here, so the order
// in which requests finish does not matter to the display.
void UserDetailPanel::rebuild() {
  setOneLine(title_, _user ? _user->displayName() : config_.userUuid);
  // A loaded user wins over the other two states. A refresh that fails afterwards, or a change of
  // stream, leaves the content on screen instead of replacing it with the error or the spinner.
  const char* state = _user ? "content" : _loading ? "loading" : "error";
  if (_user) {
    body_.configure(
        {.user = *_user,
         .streams = _streams,
         .hasMore = events_.hasMore,
         .loadingMore = events_.loadingMore,
         .onLoadMore = [this] { detach(_loadMoreEvents()); },
         .selectedStream = _selectedStream,
         .onSelectStream =
             [this](const std::optional<std::string>& stream) { detach(_selectStream(stream)); },
         .onEventTap =
             [this](const EventModel& event) {
               const auto open = config_.onOpenEvent;
               if (open) open(event);
             },
         .eventsVersion = events_.version,
         .eventsLeftOut = events_.leftOut},
        events_.events);
  }
  if (_error) setBoundedText(errorText_, *_error, 6);
  errorText_.set_visible(_error.has_value());
  if (state == std::string("loading")) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
  if (states_.get_visible_child_name() != state) states_.set_visible_child(state);
  detail::refocusIfLost(*this);
}

// Loads the user with the streams first and shows them, then fetches the first page of events.
// Later calls refresh the same way and keep the selected stream.
Future<void> UserDetailPanel::_load() {
  const LivenessToken alive = scope_.token();
  // The parameters are read once, so both requests ask about the same organization even if it
  // changes in between.
  const std::string q = query();
  // With two loads running, as numbers 1 and 2, loadSeq_ is 2 and the first gives up when its
  // answer or failure arrives.
  const unsigned mine = ++loadSeq_;
  // This is the service's answer, holding a user and streams, not the view class of the same name
  // in `detail`. It is optional so that it can be filled inside the try block and used after it.
  std::optional<UserDetail> fetched;
  try {
    fetched = co_await _userService->getUser(config_.userUuid, q, scope_.cancellable());
  } catch (const std::exception& error) {
    // `alive` comes first in this test: once the panel is gone loadSeq_ must not be read.
    if (!alive || mine != loadSeq_) co_return;
    _error = failureText(error);
    _loading = false;
    rebuild();
    co_return;
  }
  if (!alive || mine != loadSeq_) co_return;
  _user = std::move(fetched->user);
  _streams = std::move(fetched->streams);
  // From here on the event number decides instead of loadSeq_: the page lands just while this
  // number is still current.
  const unsigned asked = events_.beginReplace();
  rebuild();
  try {
    EventsPage page = co_await _eventService->getEvents(q, 1, _selectedStream, config_.userUuid,
                                                        scope_.cancellable());
    if (!alive || !events_.replace(asked, std::move(page))) co_return;
  } catch (const std::exception&) {
    // Failing to fetch events is not reported as an error; the user and the events already held
    // stay on screen.
    if (!alive || asked != events_.seq) co_return;
  }
  _loading = false;
  rebuild();
}

// The stream is taken by value because the coroutine outlives the caller's argument, which is a
// temporary in the tile's tap handler.
Future<void> UserDetailPanel::_selectStream(std::optional<std::string> stream) {
  if (stream == _selectedStream) co_return;
  const LivenessToken alive = scope_.token();
  _selectedStream = stream;
  // The old stream's events go before the request starts, so they are not shown under the new
  // stream's heading while it runs.
  events_.clear();
  const unsigned asked = events_.beginReplace();
  _loading = true;
  rebuild();
  try {
    EventsPage page = co_await _eventService->getEvents(query(), 1, stream, config_.userUuid,
                                                        scope_.cancellable());
    if (!alive || !events_.replace(asked, std::move(page))) co_return;
  } catch (const std::exception&) {
    if (!alive || asked != events_.seq) co_return;
  }
  _loading = false;
  rebuild();
}

Future<void> UserDetailPanel::_loadMoreEvents() {
  // One further page at a time: append() does not change the number, so a second request for the
  // same page would be accepted too and add its events twice.
  if (events_.loadingMore) co_return;
  const LivenessToken alive = scope_.token();
  events_.loadingMore = true;
  // This borrows the current number instead of starting a new one, so it does not displace a first
  // page on its way. If that page was asked for as 4 and lands, seq becomes 5 and this request,
  // also holding 4, is refused by append().
  const unsigned asked = events_.seq;
  rebuild();
  try {
    EventsPage page = co_await _eventService->getEvents(query(), events_.page, _selectedStream,
                                                        config_.userUuid, scope_.cancellable());
    if (!alive || !events_.append(asked, std::move(page))) co_return;
  } catch (const std::exception&) {
    // The same page is asked for again next time.
    if (!alive || asked != events_.seq) co_return;
    // Clearing the flag brings the button back in place of the spinner, and lets the guard at the
    // top pass again.
    events_.loadingMore = false;
  }
  rebuild();
}

}  // namespace sorvane
