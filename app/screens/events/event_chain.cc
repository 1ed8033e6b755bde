/*
 * Builds the two views of an event's chain and the small widgets they share. The section is filled
 * at once through configure(), while the dialog follows a request that is already running and
 * turns from a spinner to rows or to the failure text when it ends. The dialog's list makes,
 * binds, measures and activates its rows through a delegate that reads the chain the dialog holds,
 * so the chain has to be stored before the row count is set. A choice goes from the row through
 * the dialog's callback into a shared slot, which showChainDialog() reads once the dialog has
 * closed.
 */
#include "screens/events/event_chain.h"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/separator.h>

#include <array>
#include <cmath>
#include <utility>

#include "l10n/app_localizations.h"
#include "platform.h"
#include "screens/events/event_card.h"
#include "screens/events/event_dates.h"
#include "theme/emoji_helper.h"
#include "theme/theme.h"
#include "ui/activation.h"
#include "ui/bounded_label.h"
#include "ui/navigator.h"
#include "ui/style_sheet.h"
#include "ui/widget_style.h"
#include "utils/markdown_preview.h"

namespace sorvane {

namespace {

// Text from outside on one line, cut with an ellipsis, from the start.
void setStartLine(Gtk::Label& label, const std::string& text) {
  setOneLine(label, text);
  // A label centres its text by default; 0 moves it to the start of the space it is given.
  label.set_xalign(0);
}

constexpr std::uint32_t kBadgeGrey = 0xFFEEF2F4;
// The chain dialog's list: its inset and the space between rows.
constexpr int kListInset = 12;
constexpr int kRowGap = 6;

// A colour that is set but does not parse falls back to the grey just as a missing one does, so
// the badge gets a background either way.
std::uint32_t neighbourBadgeColor(const ChainNeighbor& neighbour) {
  if (neighbour.iconBg()) return parseEmojiBg(*neighbour.iconBg()).value_or(kBadgeGrey);
  return kBadgeGrey;
}

}  // namespace

namespace detail {

// ---- PressableBox

PressableBox::PressableBox(const char* styleClass) : body_(Gtk::ORIENTATION_HORIZONTAL) {
  useStyleSheet("pressable");
  // The event box then paints no background window of its own: its content draws on the parent's
  // window, and events arrive through an input-only window.
  set_visible_window(false);
  styled(*this, "sv-pressable");
  styled(body_, styleClass);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK |
             Gdk::ENTER_NOTIFY_MASK);
  add(body_);
  // Sets the focus flag and the accessible role of a box that has no action yet, so both agree
  // with action_ from the start.
  setAction(nullptr);
}

// An empty function counts as no action. Whether the box takes focus and which role it reports
// follow from the action here, so one call turns it from a button into a plain panel or back.
void PressableBox::setAction(std::function<void()> action) {
  action_ = std::move(action);
  const bool active = static_cast<bool>(action_);
  set_can_focus(active);
  get_accessible()->set_role(active ? Atk::ROLE_PUSH_BUTTON : Atk::ROLE_PANEL);
  // A press begun under an action that was taken away must not become a click on a later one.
  // Replacing one action by another keeps the press, so an update between press and release does
  // not lose the click.
  if (!active) pressed_ = false;
}

// Runs a copy of the action, because the call may replace action_ through setAction() or destroy
// the box, and either would end the function object while it is still running.
void PressableBox::activate() {
  // The action may destroy this box: nothing of it is touched afterwards.
  const auto action = action_;
  if (action) action();
}

bool PressableBox::on_button_press_event(GdkEventButton* event) {
  // On a double click GDK sends a second plain press and then an extra GDK_2BUTTON_PRESS. Plain
  // presses alone arm the box; the extra event is passed on unhandled.
  if (!action_ || event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) {
    return false;
  }
  pressed_ = true;
  grab_focus();
  return true;
}

bool PressableBox::on_button_release_event(GdkEventButton* event) {
  if (!action_ || event->button != GDK_BUTTON_PRIMARY) return false;
  // A click needs both halves: a press that armed this box and a release inside it. Pressing here
  // and letting go elsewhere disarms the box without acting.
  const bool clicked = pressed_ && isInside(*this, event);
  // Cleared before activate(), since the box may no longer exist when that returns.
  pressed_ = false;
  if (clicked) activate();
  return true;
}

bool PressableBox::on_key_press_event(GdkEventKey* event) {
  // Other keys, and any key while there is no action, go to the base class for their usual
  // handling.
  if (!action_ || !isActivationKey(event)) return Gtk::EventBox::on_key_press_event(event);
  activate();
  return true;
}

bool PressableBox::on_enter_notify_event(GdkEventCrossing* event) {
  // The box's own input window: the hand shows over the box alone.
  GdkCursor* cursor = nullptr;
  // Chosen anew at each entry, since the action may have come or gone since the last one. A null
  // cursor makes the window use its parent's.
  if (action_) cursor = gdk_cursor_new_from_name(gdk_window_get_display(event->window), "pointer");
  gdk_window_set_cursor(event->window, cursor);
  // The window holds its own reference to the cursor, so the one from creating it is given up
  // here. The lookup by name can also yield null, hence the test.
  if (cursor != nullptr) g_object_unref(cursor);
  return Gtk::EventBox::on_enter_notify_event(event);
}

bool PressableBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const bool drawn = Gtk::EventBox::on_draw(cr);
  // Drawn after the base class so that the ring lies over the content. Focus alone is not enough:
  // has_visible_focus() also asks whether the window currently shows focus.
  if (action_ && has_visible_focus()) {
    get_style_context()->render_focus(cr, 0, 0, get_allocated_width(), get_allocated_height());
  }
  return drawn;
}

// ---- SectionHeader

SectionHeader::SectionHeader(const std::string& title) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  useStyleSheet("event_chain");
  set_margin_top(20);
  auto* line = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL));
  pack_start(*line, false, false);
  title_.set_text(title);
  title_.set_xalign(0);
  title_.set_margin_top(20);
  title_.set_margin_bottom(12);
  styled(title_, "sv-section-title");
  pack_start(title_, false, false);
}

// ---- ChainRow

ChainRow::ChainRow() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10), badge_(36, 8, 18) {
  useStyleSheet("event_chain");
  styled(*this, "sv-chain-row");
  badge_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(badge_, false, false);
  styled(title_, "sv-chain-row-title");
  title_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(title_, true, true);
}

void ChainRow::configure(const std::string& emoji, std::uint32_t background,
                         const std::string& title, double opacity) {
  badge_.configure(emoji, background);
  // A rebuild with an unchanged title leaves the label alone, so it needs no new layout.
  if (title_.get_text() != title) setStartLine(title_, title);
  set_opacity(opacity);
}

// ---- ChainDialogEventTile

ChainDialogEventTile::ChainDialogEventTile()
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10), badge_(36, 8, 18) {
  useStyleSheet("event_chain");
  set_name("chain-dialog-row");
  styled(*this, "sv-chain-tile-body");
  badge_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(badge_, false, false);

  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  column->set_valign(Gtk::ALIGN_CENTER);
  styled(title_, "sv-chain-tile-title");
  title_.set_single_line_mode(true);
  column->pack_start(title_, false, false);

  auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  // As wide as the name, cut only where the row is narrower.
  stream_.set_max_width_chars(40);
  stream_.set_hexpand(false);
  stream_.set_single_line_mode(true);
  styled(stream_, "sv-chain-tile-meta");
  styled(stream_, "sv-monospace");
  line->pack_start(stream_, false, true);
  meta_.set_xalign(0);
  meta_.set_single_line_mode(true);
  styled(meta_, "sv-chain-tile-meta");
  line->pack_start(meta_, false, false);
  column->pack_start(*line, false, false);

  styled(preview_, "sv-chain-tile-preview");
  preview_.set_single_line_mode(true);
  // Keeps show_all(), here or from a parent, from revealing the preview; bind() decides whether it
  // is visible.
  preview_.set_no_show_all(true);
  column->pack_start(preview_, false, false);
  pack_start(*column, true, true);
  show_all();
}

// A reused tile still holds the previous event, so each text and the badge are written again at
// every call.
void ChainDialogEventTile::bind(const EventModel& event, bool current) {
  eventId_ = event.id();
  // current_ records whether the style class is on the tile, so the class is touched only when the
  // mark really changes.
  if (current != current_) {
    current_ = current;
    if (current) {
      styled(*this, "sv-current");
    } else {
      get_style_context()->remove_class("sv-current");
    }
  }
  badge_.configure(badgeEmoji(event.iconImage()), eventBadgeColor(event));
  setStartLine(title_, event.title());
  setStartLine(stream_, "#" + event.stream());
  meta_.set_text(" · " + formatDate(event.ts()));
  const std::string content = event.content().value_or("");
  setStartLine(preview_, content.empty() ? "" : previewLine(content));
  // Decided by the event's content, with the same test as heightFor(); the two must agree, or the
  // list would reserve a height the tile does not have.
  preview_.set_visible(!content.empty());
}

int ChainDialogEventTile::heightFor(const EventModel& event) {
  // Measured once on a tile of each shape, with the theme's fonts.
  static const std::array<int, 2> heights = [] {
    // Index 0 is the tile without a preview, index 1 the one with it. The static is filled at the
    // first call, and later calls only pick one of the two numbers.
    std::array<int, 2> measured{};
    for (int withPreview = 0; withPreview < 2; ++withPreview) {
      ChainDialogEventTile tile;
      tile.bind(EventModel::fromJson({{"id", "e"},
                                      {"title", "Event"},
                                      {"stream", "stream"},
                                      {"ts", ""},
                                      {"content", withPreview == 1 ? "Preview" : ""}}),
                false);
      int minimum = 0;
      int natural = 0;
      tile.get_preferred_height_for_width(380, minimum, natural);
      measured[withPreview] = natural;
    }
    return measured;
  }();
  const bool preview = event.content() && !event.content()->empty();
  return heights[preview ? 1 : 0];
}

// ---- ChainDialog

ChainDialog::ChainDialog(ViewContext& context, const std::string& title, Future<EventChain> chain,
                         std::function<void(const EventModel&)> onChoose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      onChoose_(std::move(onChoose)),
      closeIcon_(platform().asset("assets/icons/x-close.svg"), 18, palette::kMutedGrey),
      list_(eventRows()) {
  useStyleSheet("event_chain");
  useStyleSheet("buttons");
  set_name("chain-dialog");
  set_valign(Gtk::ALIGN_CENTER);

  header_.set_size_request(-1, 52);
  header_.set_margin_start(20);
  header_.set_margin_end(12);
  title_.set_text(title);
  title_.set_xalign(0);
  styled(title_, "sv-chain-dialog-title");
  header_.pack_start(title_, true, true);
  close_.set_name("chain-dialog-close");
  styled(close_, "sv-icon-button");
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_valign(Gtk::ALIGN_CENTER);
  close_.add(closeIcon_);
  // The button holds just an icon, so assistive technology has no text to read without this name.
  close_.get_accessible()->set_name(context.localizations->a11yClose());
  close_.signal_clicked().connect([this] { closeDialog(); });
  header_.pack_start(close_, false, false);
  pack_start(header_, false, false);
  pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL)), false, false);

  states_.spinner().set_margin_top(40);
  states_.spinner().set_margin_bottom(40);

  list_.set_name("chain-dialog-list");
  list_.set_shadow_type(Gtk::SHADOW_NONE);
  list_.setSpacing(kRowGap);
  list_.setPadding({kListInset, kListInset, kListInset, kListInset});
  states_.setContent(list_);

  failure_.set_name("chain-dialog-failure");
  failure_.set_text(context.localizations->somethingWentWrongTapToRetry());
  failure_.set_line_wrap(true);
  failure_.set_justify(Gtk::JUSTIFY_CENTER);
  failure_.set_max_width_chars(40);
  failure_.set_margin_top(32);
  failure_.set_margin_bottom(32);
  failure_.set_margin_start(20);
  failure_.set_margin_end(20);
  styled(failure_, "sv-dialog-message");
  states_.setPage(PageState::error, failure_);

  // The stack takes the height of the page it shows, so the dialog is low while loading and grows
  // with the rows. The width is shared by the pages and does not jump between them.
  states_.set_vhomogeneous(false);
  states_.set_hhomogeneous(true);
  pack_start(states_, false, false);
  show_all();
  states_.show(PageState::loading);
  // Followed last, when the pages exist and the spinner is up, so that even an early answer finds
  // a page to replace.
  detach(follow(std::move(chain)));
}

void ChainDialog::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  // Worked out from the minimum before that is capped below, so the order matters. Content needing
  // at least 300 reports 300 and 420; content needing 500 reports a minimum of 420 and a natural
  // width of 500, which swapping the lines would reduce to 420.
  natural = std::max(minimum, kMaxWidth);
  minimum = std::min(minimum, kMaxWidth);
}

Future<void> ChainDialog::follow(Future<EventChain> chain) {
  // Taken before the first wait, while the dialog surely exists. The dialog may be closed before
  // the answer comes, so the result stays in a local until the token has been checked.
  const LivenessToken alive = scope_.token();
  std::optional<EventChain> answer;
  try {
    answer = co_await chain.taken();
  } catch (...) {
    // Shown as the failure text; pressing the button again asks anew.
  }
  if (!alive) co_return;
  // A failed request leaves `answer` unset and ends on the same page as an empty chain.
  if (answer && !answer->events.empty()) {
    showEvents(std::move(*answer));
  } else {
    states_.show(PageState::error);
  }
}

// The callbacks capture `this` and read chain_ when they are called, so they can be made while the
// dialog is still being constructed. Their index counts into chain_.events, which showEvents()
// fills.
RecyclingList::Delegate ChainDialog::eventRows() {
  return {
      .createRow =
          [] { return static_cast<Gtk::Widget*>(Gtk::make_managed<ChainDialogEventTile>()); },
      .bindRow =
          [this](Gtk::Widget& row, std::size_t index) {
            const EventModel& event = chain_.events[index];
            // The cast holds because createRow makes nothing but these tiles.
            static_cast<ChainDialogEventTile&>(row).bind(event, event.id() == chain_.currentId);
          },
      .rowHeight =
          [this](std::size_t index, int /*width*/) {
            return ChainDialogEventTile::heightFor(chain_.events[index]);
          },
      .accessibleText =
          [this](std::size_t index) { return EventCard::accessibleText(chain_.events[index]); },
      .activate =
          [this](std::size_t index) {
            if (index < chain_.events.size()) choose(chain_.events[index]);
          },
      .recordId = [this](std::size_t index) { return chain_.events[index].id(); },
  };
}

ChainDialogEventTile* ChainDialog::row(std::size_t index) const {
  return static_cast<ChainDialogEventTile*>(list_.rowWidget(index));
}

void ChainDialog::showEvents(EventChain chain) {
  // Stored before anything else: the heights below and the list's delegate both read it.
  chain_ = std::move(chain);
  // As tall as the rows, up to what the header and its line leave of the
  // dialog's height; the heights are added up only that far.
  const int available = kMaxHeight - 53;
  int height = 2 * kListInset;
  // With rows 50 high, three events need 24 + 50 + 56 + 56 = 186 and show in full. A long chain
  // reaches 522 at the ninth row, which ends the loop, and the list is then held to the 507
  // available.
  for (std::size_t i = 0; i < chain_.events.size() && height < available; ++i) {
    height += (i > 0 ? kRowGap : 0) + ChainDialogEventTile::heightFor(chain_.events[i]);
  }
  list_.set_size_request(-1, std::min(height, available));
  list_.setRowCount(chain_.events.size());
  states_.show(PageState::content);
}

void ChainDialog::choose(const EventModel& event) {
  // A further activation while the dialog is closing is dropped; the first choice stands.
  if (chosen_) return;
  chosen_ = true;
  const auto report = onChoose_;
  // Reported before closing: `event` lives in chain_, which goes with the dialog, and
  // showChainDialog() reads the result as soon as the dialog has closed.
  if (report) report(event);
  closeDialog();
}

void ChainDialog::closeDialog() {
  // `this` is gone once the navigator has closed it.
  if (context_.navigator != nullptr && context_.navigator->isTopmost(*this)) {
    // pop() closes whatever is on top, so it is called only while that is this dialog; otherwise a
    // late call could close another one.
    context_.navigator->pop();
  }
}

}  // namespace detail

// ---- ChainSection

ChainSection::ChainSection(ViewContext& context, std::function<void()> onSeeChain)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), header_(context.localizations->chainHeader()) {
  useStyleSheet("event_chain");
  set_name("event-chain-section");
  pack_start(header_, false, false);
  styled(rows_, "sv-chain-box");
  before_.set_name("chain-row-before");
  current_.set_name("chain-row-current");
  after_.set_name("chain-row-after");
  for (detail::ChainRow* row : {&before_, &current_, &after_}) rows_.pack_start(*row, false, false);
  // The neighbour rows stay hidden through a parent's show_all() until configure() shows them.
  // Their children are shown here, so that toggling the row alone is enough later.
  before_.set_no_show_all(true);
  after_.set_no_show_all(true);
  before_.show_all_children();
  after_.show_all_children();
  pack_start(rows_, false, false);

  useStyleSheet("small_outline_button", StyleLayer::theme);
  seeChain_.set_name("chain-see-button");
  seeChain_.set_label(context.localizations->seeChain());
  styled(seeChain_, "sv-small-outline-button");
  seeChain_.set_halign(Gtk::ALIGN_START);
  seeChain_.set_margin_top(10);
  // The button keeps the callback for its own lifetime; with an empty one a click does nothing.
  seeChain_.signal_clicked().connect([action = std::move(onSeeChain)] {
    if (action) action();
  });
  pack_start(seeChain_, false, false);
}

void ChainSection::configure(const EventModel& event, const EventContext& neighbours) {
  if (neighbours.before) {
    const ChainNeighbor& before = *neighbours.before;
    before_.configure(badgeEmoji(before.iconImage()), neighbourBadgeColor(before), before.title(),
                      0.5);
  }
  // A row whose neighbour is missing keeps its old content but is hidden, and it is filled again
  // before it next shows.
  before_.set_visible(neighbours.before.has_value());
  current_.configure(badgeEmoji(event.iconImage()), eventBadgeColor(event), event.title(), 1.0);
  if (neighbours.after) {
    const ChainNeighbor& after = *neighbours.after;
    after_.configure(badgeEmoji(after.iconImage()), neighbourBadgeColor(after), after.title(), 0.5);
  }
  after_.set_visible(neighbours.after.has_value());
}

// Visibility doubles as the record of whether there is a neighbour. It is the row's own flag, so
// it holds even while the section is not on screen.
detail::ChainRow* ChainSection::beforeRow() { return before_.get_visible() ? &before_ : nullptr; }

detail::ChainRow* ChainSection::afterRow() { return after_.get_visible() ? &after_ : nullptr; }

Future<std::optional<EventModel>> showChainDialog(ViewContext& context, Future<EventChain> chain) {
  if (context.navigator == nullptr) co_return std::nullopt;
  // Shared between this coroutine and the dialog's callback, so the slot lives as long as either
  // of them needs it.
  auto chosen = std::make_shared<std::optional<EventModel>>();
  auto dialog = std::make_unique<detail::ChainDialog>(
      context, context.localizations->chainHeader(), std::move(chain),
      [chosen](const EventModel& event) { *chosen = event; });
  try {
    co_await context.navigator->showDialog(std::move(dialog), true, "sv-chain-dialog");
  } catch (...) {
    // The window went away with the dialog open.
    co_return std::nullopt;
  }
  // Still empty when the dialog was closed without a choice.
  co_return *chosen;
}

}  // namespace sorvane
