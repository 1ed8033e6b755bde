/*
 * Builds the panel for one event and keeps it current. The constructor makes the lasting widgets
 * once; after that reconfigure() takes each new state and rebuild() writes it onto them, so
 * rebuild() can run again at any time. The neighbours and the user's name arrive later from
 * requests, and each is stored and drawn only if its request is still the newest and still belongs
 * to the event or user shown. The host's callbacks are copied out of the configuration before they
 * are called, as a call may replace the panel.
 */
#include "screens/events/event_detail_panel.h"

#include <atkmm/object.h>
#include <gtkmm/adjustment.h>

#include <utility>
#include <vector>

#include "l10n/app_localizations.h"
#include "platform.h"
#include "screens/events/event_dates.h"
#include "screens/events/event_images.h"
#include "services/auth_service.h"
#include "services/user_records.h"
#include "services/user_service.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/style_sheet.h"
#include "ui/widget_style.h"
#include "widgets/metadata_table.h"

namespace sorvane {

namespace {

constexpr int kLabelColumnWidth = 100;
constexpr int kInset = 20;

// A row of the field grid: the label in its fixed column, the value beside
// it taking the rest of the width, both aligned to the top.
Gtk::Box& fieldRow(Gtk::Label& caption, Gtk::Widget& value, const char* name) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  row->set_name(name);
  caption.set_size_request(kLabelColumnWidth, -1);
  caption.set_xalign(0);
  caption.set_yalign(0);
  caption.set_valign(Gtk::ALIGN_START);
  // A long word in some language wraps rather than widening the column.
  caption.set_line_wrap(true);
  caption.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // Keeps the natural width of the text down to one character, so that the size request above sets
  // the column's width and not the longest label.
  caption.set_max_width_chars(1);
  styled(caption, "sv-field-label");
  row->pack_start(caption, false, false);
  value.set_valign(Gtk::ALIGN_START);
  value.set_hexpand(true);
  row->pack_start(value, true, true);
  return *row;
}

Gtk::Box& fieldRow(const std::string& label, Gtk::Widget& value, const char* name) {
  return fieldRow(*Gtk::manage(new Gtk::Label(label)), value, name);
}

}  // namespace

namespace detail {

// ---- UserCard

UserCard::UserCard(ViewContext& context)
    : PressableBox("sv-user-card-body"),
      context_(context),
      icon_(platform().asset("assets/icons/user-01.svg"), 20, palette::kSecondaryText),
      chevron_(platform().asset("assets/icons/chevron-right.svg"), 16, palette::kMutedGrey) {
  set_name("event-user-card");
  styled(*this, "sv-user-card");
  Gtk::Box& row = body();
  row.set_spacing(12);
  badge_.set_size_request(44, 44);
  badge_.set_valign(Gtk::ALIGN_CENTER);
  styled(badge_, "sv-user-badge");
  icon_.set_halign(Gtk::ALIGN_CENTER);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  badge_.pack_start(icon_, true, true);
  row.pack_start(badge_, false, false);
  name_.set_name("event-user-name");
  name_.set_xalign(0);
  name_.set_valign(Gtk::ALIGN_CENTER);
  styled(name_, "sv-user-name");
  row.pack_start(name_, true, true);
  chevron_.set_name("event-user-chevron");
  chevron_.set_valign(Gtk::ALIGN_CENTER);
  // Left out of show_all(), so that rebuild() alone decides whether the arrow is seen.
  chevron_.set_no_show_all(true);
  row.pack_start(chevron_, false, false);
}

void UserCard::configure(Config config) {
  // Compared before config_ is overwritten. configured_ makes the first call count as a new user
  // even when it carries no uuid, which would otherwise equal the empty initial one. The panel
  // calls this at every rebuild, so for the same user no second request is made.
  const bool sameUser = configured_ && config.userUuid == config_.userUuid;
  config_ = std::move(config);
  configured_ = true;
  if (!sameUser) {
    // Another user: a name fetched for the previous one must never show.
    _loadedDisplayAs.reset();
    // Begun even when no request follows, so that an answer still under way for the previous user
    // is dropped.
    const NewestWins::Turn turn = nameLoad_.begin();
    // A name that came with the event makes the request needless, and without a uuid there is
    // nobody to ask for.
    const bool named = config_.displayAs && !config_.displayAs->empty();
    if (!named && config_.userUuid) detach(load(turn, *config_.userUuid));
  }
  rebuild();
}

// Takes the uuid by value: config_ may be replaced while the request runs, and the copy is what
// the answer is compared with afterwards.
Future<void> UserCard::load(NewestWins::Turn turn, std::string userUuid) {
  std::optional<std::string> name;
  try {
    if (!context_.auth) co_return;
    const auto service = context_.service<UserService>();
    const UserDetail detail =
        co_await UserRecords::fetch(*service, userUuid, config_.queryParams, turn.cancellable());
    const auto& displayAs = detail.user.displayAs();
    // An empty display name counts as none, so the identifier is not replaced by a blank.
    if (displayAs && !displayAs->empty()) name = displayAs;
  } catch (...) {
    // The identifier stays shown.
  }
  // The turn is tested first, ahead of any member, and then the user, because the configuration
  // may have changed during the wait.
  if (!turn || config_.userUuid != userUuid || !name) co_return;
  _loadedDisplayAs = std::move(name);
  rebuild();
}

void UserCard::rebuild() {
  // A fetched name comes before the configured one; it is fetched only if the event brought none.
  // With neither, the user's identifier is shown, in monospace to set it apart from a name.
  const std::optional<std::string>& shown = _loadedDisplayAs ? _loadedDisplayAs : config_.displayAs;
  const bool named = shown && !shown->empty();
  const std::string& text = named ? *shown : config_.userId;
  setOneLine(name_, text);
  if (named) {
    name_.get_style_context()->remove_class("sv-monospace");
  } else {
    styled(name_, "sv-monospace");
  }
  get_accessible()->set_name(text);
  const bool opens = config_.userUuid.has_value();
  chevron_.set_visible(opens);
  if (opens) {
    // Reads config_ at the time of the click, so it follows later configurations. The uuid is
    // present then, because rebuild() takes the action away as soon as a configuration comes
    // without one.
    setAction([this] {
      // The host may replace the panel: nothing of it is used afterwards.
      const auto open = config_.onOpenUser;
      const std::string uuid = *config_.userUuid;
      if (open) open(uuid);
    });
  } else {
    setAction(nullptr);
  }
}

}  // namespace detail

// ---- EventDetailPanel

EventDetailPanel::EventDetailPanel(ViewContext& context, Config config)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      config_(std::move(config)),
      deleteIcon_(platform().asset("assets/icons/trash-01.svg"), 16, palette::kDanger),
      closeIcon_(platform().asset("assets/icons/x-close.svg"), 16, palette::kMutedGrey),
      icon_(44, 8, 22) {
  useStyleSheet("event_detail_panel");
  useStyleSheet("buttons");
  set_name("event-detail-panel");
  styled(*this, "sv-event-panel");
  buildHeader();
  buildBody();
  // Comes before the two calls below, which hide what this event does not have; in the other order
  // show_all() could bring hidden parts back.
  show_all();
  // The grid was just built from this event's pictures in buildBody(), so only the label and the
  // row's visibility are left to set.
  showImages(false);
  rebuild();
  _loadContext();
}

EventDetailPanel::~EventDetailPanel() = default;

void EventDetailPanel::buildHeader() {
  const AppLocalizations& l10n = *context_.localizations;
  header_.set_size_request(-1, 52);
  styled(header_, "sv-event-panel-header");
  header_.set_margin_start(0);
  title_.set_name("event-panel-title");
  title_.set_xalign(0);
  title_.set_valign(Gtk::ALIGN_CENTER);
  title_.set_margin_start(kInset);
  title_.set_selectable(true);
  styled(title_, "sv-event-panel-title");
  header_.pack_start(title_, true, true);

  delete_.set_name("event-panel-delete");
  styled(delete_, "sv-icon-button");
  delete_.set_relief(Gtk::RELIEF_NONE);
  delete_.set_valign(Gtk::ALIGN_CENTER);
  delete_.add(deleteIcon_);
  delete_.get_accessible()->set_name(l10n.delete_());
  delete_.set_tooltip_text(l10n.delete_());
  // show_all() skips this button and what is in it, so the icon is shown by hand below and
  // rebuild() has only the button to toggle.
  delete_.set_no_show_all(true);
  deleteIcon_.show();
  delete_.signal_clicked().connect([this] {
    // Looked up at each click, so after reconfigure() the button uses the new callback without
    // being connected again.
    const auto remove = config_.onDelete;
    if (remove) remove();
  });
  header_.pack_start(delete_, false, false);

  close_.set_name("event-panel-close");
  styled(close_, "sv-icon-button");
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_valign(Gtk::ALIGN_CENTER);
  close_.set_margin_end(12);
  close_.add(closeIcon_);
  // The button's icon, name and tooltip are not set here but in rebuild(), since it reads as Back
  // or as Close depending on the configuration.
  close_.signal_clicked().connect([this] {
    const auto close = config_.onClose;
    if (close) close();
  });
  header_.pack_start(close_, false, false);
  pack_start(header_, false, false);
}

void EventDetailPanel::buildBody() {
  const AppLocalizations& l10n = *context_.localizations;
  scroller_.set_name("event-panel-scroller");
  // Without horizontal scrolling the scroller needs at least the width its content asks for, which
  // is why the long texts in it wrap or are cut.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_shadow_type(Gtk::SHADOW_NONE);
  scroller_.set_vexpand(true);
  column_.set_margin_start(kInset);
  column_.set_margin_end(kInset);
  column_.set_margin_top(kInset);
  column_.set_margin_bottom(24);

  // The stream's name is not translated: "STREAM" in every language.
  stream_.set_selectable(true);
  stream_.set_halign(Gtk::ALIGN_START);
  styled(stream_, "sv-stream-chip");
  styled(stream_, "sv-monospace");
  fields_.pack_start(fieldRow("STREAM", stream_, "event-field-stream"), false, false);

  icon_.set_name("event-icon-badge");
  fields_.pack_start(fieldRow(l10n.iconLabel(), icon_, "event-field-icon"), false, false);

  content_.setTextStyle({.fontSizePx = 13, .color = palette::kText, .cssClass = {}, .bullet = "-"});
  Gtk::Box& contentRow = fieldRow(l10n.contentLabel(), content_, "event-field-content");
  // The row is exempt from the panel's show_all() while its children are shown now, so rebuild()
  // can show or hide the whole field by the row alone. The images row and the user card below work
  // the same way.
  contentRow.set_no_show_all(true);
  contentRow.show_all_children();
  contentRow_ = &contentRow;
  fields_.pack_start(contentRow, false, false);

  date_.set_xalign(0);
  date_.set_selectable(true);
  date_.set_line_wrap(true);
  styled(date_, "sv-field-value");
  fields_.pack_start(fieldRow(l10n.dateLabel(), date_, "event-field-date"), false, false);

  images_ = Gtk::manage(new ImagesGrid(context_, config_.event.images()));
  // IMAGE or IMAGES, by the number of pictures.
  imagesLabel_.set_name("event-images-label");
  Gtk::Box& imagesRow = fieldRow(imagesLabel_, *images_, "event-field-images");
  imagesRow.set_no_show_all(true);
  imagesRow.show_all_children();
  imagesRow_ = &imagesRow;
  fields_.pack_start(imagesRow, false, false);
  column_.pack_start(fields_, false, false);

  // Holds the place between the fields and the metadata, empty at first, so that the chain section
  // can come and go without changing the order of the column.
  column_.pack_start(chainSlot_, false, false);

  column_.pack_start(*Gtk::manage(new detail::SectionHeader(l10n.metadataHeader())), false, false);
  noMetadata_.set_name("event-metadata-empty");
  noMetadata_.set_text(l10n.noMetadataForEvent());
  noMetadata_.set_xalign(0);
  noMetadata_.set_line_wrap(true);
  noMetadata_.set_no_show_all(true);
  styled(noMetadata_, "sv-panel-note");
  metadataSlot_.pack_start(noMetadata_, false, false);
  column_.pack_start(metadataSlot_, false, false);

  column_.pack_start(*Gtk::manage(new detail::SectionHeader(l10n.userHeader())), false, false);
  noUser_.set_name("event-user-empty");
  noUser_.set_text(l10n.noUserForEvent());
  noUser_.set_xalign(0);
  noUser_.set_line_wrap(true);
  noUser_.set_no_show_all(true);
  styled(noUser_, "sv-panel-note");
  column_.pack_start(noUser_, false, false);
  userCard_ = Gtk::manage(new detail::UserCard(context_));
  userCard_->set_no_show_all(true);
  userCard_->show_all_children();
  column_.pack_start(*userCard_, false, false);

  scroller_.add(column_);
  pack_start(scroller_, true, true);
}

void EventDetailPanel::reconfigure(Config config) {
  // Compared before config_ is replaced. A new state of the same event keeps the scroll position
  // and the neighbours already loaded.
  const bool sameEvent = config.event.id() == config_.event.id();
  config_ = std::move(config);
  if (!sameEvent) {
    // Dropped before rebuild(), which would otherwise draw the previous event's neighbours around
    // the new one until its own arrive.
    _context.reset();
    scroller_.get_vadjustment()->set_value(0);
  }
  showImages(true);
  rebuild();
  if (!sameEvent) _loadContext();
}

void EventDetailPanel::showImages(bool updateGrid) {
  const auto& images = config_.event.images();
  const AppLocalizations& l10n = *context_.localizations;
  // One picture takes the singular. No pictures would take the plural, but the row is hidden then.
  imagesLabel_.set_text(images.size() == 1 ? l10n.imageLabel() : l10n.imagesLabel());
  imagesRow_->set_visible(!images.empty());
  // Updated in place: a pending picture's polling must not rebuild the grid.
  if (updateGrid) images_->setImages(images);
}

void EventDetailPanel::rebuild() {
  const AppLocalizations& l10n = *context_.localizations;
  const EventModel& event = config_.event;

  setOneLine(title_, event.title());
  // Needs a callback from the host and a panel that is not in its `fromUser` form, where the
  // button beside it goes back instead of closing.
  delete_.set_visible(config_.onDelete && !config_.fromUser);
  closeIcon_.setPath(platform().asset(config_.fromUser ? "assets/icons/arrow-narrow-left.svg"
                                                       : "assets/icons/x-close.svg"));
  const std::string closeName = config_.fromUser ? l10n.a11yBack() : l10n.a11yClose();
  close_.get_accessible()->set_name(closeName);
  close_.set_tooltip_text(closeName);

  setOneLine(stream_, "#" + event.stream());
  // A chip as wide as its text, cut only where the panel is narrower.
  stream_.set_max_width_chars(60);
  icon_.configure(badgeEmoji(event.iconImage()), eventBadgeColor(event));
  const std::string content = event.content().value_or("");
  if (content != shownContent_) {
    // Rendered again only when it changed: the pictures' polling sends the
    // same text every few seconds.
    shownContent_ = content;
    content_.setMarkdown(content);
  }
  contentRow_->set_visible(!content.empty());
  setBoundedText(date_, formatFullDate(event.ts()), 2);

  // The section exists only while at least one neighbour is known; it is made on first need and
  // reused for later events.
  if (_context && (_context->before || _context->after)) {
    if (!chain_) {
      // The event's id is read when the button is clicked, so a section kept across events opens
      // the chain of the one now shown.
      chain_ = std::make_unique<ChainSection>(
          context_, [this] { detach(_openChainDialog(config_.event.id())); });
      chainSlot_.pack_start(*chain_, false, false);
      chain_->show_all();
    }
    chain_->configure(event, *_context);
  } else if (chain_) {
    // The panel owns the section through chain_, so it is taken out of the slot first and
    // destroyed after that.
    chainSlot_.remove(*chain_);
    chain_.reset();
  }

  rebuildMetadata();

  const bool hasUser = event.userId().has_value();
  noUser_.set_visible(!hasUser);
  userCard_->set_visible(hasUser);
  if (hasUser) {
    // Runs at every rebuild; the card finds out for itself whether the user changed and asks for a
    // name only then.
    userCard_->configure({.userUuid = event.userUuid(),
                          .displayAs = event.userDisplayAs(),
                          .userId = *event.userId(),
                          .queryParams = config_.queryParams,
                          .onOpenUser = config_.onOpenUser});
  }
}

void EventDetailPanel::rebuildMetadata() {
  const Json& metadata = config_.event.metadata();
  // Metadata that is not a JSON object, such as null or a list, is treated like an empty object
  // and shows the note.
  const bool empty = !metadata.is_object() || metadata.empty();
  noMetadata_.set_visible(empty);
  // Unchanged metadata keeps its table, so repeated updates of one event do not build it again. At
  // the first call nothing has been shown yet and the comparison is skipped.
  if (shownMetadata_ && *shownMetadata_ == metadata) return;
  if (metadataTable_ != nullptr) {
    metadataSlot_.remove(*metadataTable_);
    // The table is made with plain `new` and not managed, so removing it from the slot does not
    // delete it.
    delete metadataTable_;
    metadataTable_ = nullptr;
  }
  shownMetadata_ = metadata;
  if (empty) return;
  // The table shows no more than its first rows and a mark for the rest.
  std::vector<MetadataTable::Entry> entries;
  for (const auto& [key, value] : metadata.items()) {
    // Lets one entry more than kMaxRows through: with a limit of 3 and ten keys, 4 are collected.
    // The extra one tells the table that there is more, without copying the rest.
    if (entries.size() > MetadataTable::kMaxRows) break;
    entries.emplace_back(key, value);
  }
  const AppLocalizations& l10n = *context_.localizations;
  metadataTable_ = new MetadataTable(entries, l10n.keyColumn(), l10n.valueColumn(), {}, true, true);
  metadataSlot_.pack_start(*metadataTable_, false, false);
  metadataTable_->show();
}

ChainSection* EventDetailPanel::chainSection() { return chain_.get(); }

void EventDetailPanel::_loadContext() {
  // Whatever was asked for the previous event no longer lands.
  const NewestWins::Turn turn = contextLoad_.begin();
  const EventModel& event = config_.event;
  // The event itself says whether it has neighbours, so none are asked for in vain. The turn above
  // has already begun by then, and moving to an event without neighbours still drops the older
  // request.
  if (!event.before() && !event.after()) return;
  if (!config_.eventService) return;
  detach(loadContext(turn, event.id()));
}

// The id is a copy, because config_ may hold another event by the time the answer comes.
Future<void> EventDetailPanel::loadContext(NewestWins::Turn turn, std::string id) {
  std::optional<EventContext> answer;
  try {
    answer =
        co_await config_.eventService->getEventContext(id, config_.queryParams, turn.cancellable());
  } catch (...) {
    // No chain section.
  }
  // A failure falls through to here as well, with `answer` unset. The turn is tested before
  // config_ is read.
  if (!turn || config_.event.id() != id) co_return;
  // An answer without neighbours is not stored, so rebuild() finds no context and makes no
  // section.
  if (!answer || (!answer->before && !answer->after)) co_return;
  _context = std::move(answer);
  rebuild();
}

Future<void> EventDetailPanel::_openChainDialog(std::string id) {
  // Taken before the dialog opens, as the panel may be replaced while the user is still choosing.
  const LivenessToken alive = scope_.token();
  if (!config_.eventService) co_return;
  // The request runs from before the dialog shows; the dialog follows it,
  // and may outlive this panel.
  Future<EventChain> chain = config_.eventService->getEventChain(id, config_.queryParams);
  std::optional<EventModel> chosen = co_await showChainDialog(context_, std::move(chain));
  // The token is checked before config_ is read again. A dialog closed without a choice ends here
  // too.
  if (!alive || !chosen) co_return;
  const auto open = config_.onOpenEvent;
  if (open) open(*chosen);
}

}  // namespace sorvane
