/*
 * Draws a searchable list of users with a sliding panel over it, and keeps both in step with a few
 * state fields. List loads and event taps change those fields and call rebuild(), which picks the
 * list's page, configures the table and goes on to rebuildPanel(); the detail model sets off the
 * same rebuild through its listener. The table keeps only a pointer to the screen's user vector,
 * so a changed vector needs a raised version and a rebuild. Loading the list and opening or
 * closing the panel take a turn before they wait, and check it before they touch state afterwards.
 */
#include "screens/users/users_screen.h"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <exception>
#include <utility>

#include "config.h"
#include "l10n/app_localizations.h"
#include "open_in_browser.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "screens/events/event_detail_panel.h"
#include "screens/users/user_panel_style.h"
#include "services/auth_service.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/clipboard_text.h"
#include "ui/style_sheet.h"
#include "ui/tinted_icon.h"
#include "ui/widget_style.h"
#include "widgets/content_refresh_indicator.h"

namespace sorvane {

namespace {

// The search row, the list's states and the table share both numbers, so their edges line up;
// change them here, not in one place of use.
constexpr int kMaxContentWidth = 860;
constexpr int kInset = 12;

// A column whose natural width is `cap`: aligned to the start it takes that
// width where there is room, and the room there is where there is not.
class CappedBox : public Gtk::Box {
 public:
  CappedBox(Gtk::Orientation orientation, int cap) : Gtk::Box(orientation), cap_(cap) {}

 protected:
  // With 1200 pixels free the box gets 860, with 600 it gets 600. Taking the larger of minimum and
  // cap keeps the natural width from falling below the minimum, which GTK does not allow.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    natural = std::max(minimum, cap_);
  }

 private:
  int cap_;
};

}  // namespace

// ---- UsersTable

namespace detail {

UserRow::UserRow(const std::string& viewLabel) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  set_name("user-row");
  styled(*this, "sv-users-row");
  auto* tile = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  tile->set_size_request(32, 32);
  tile->set_valign(Gtk::ALIGN_CENTER);
  styled(*tile, "sv-users-tile");
  auto* icon = Gtk::manage(
      new TintedIcon(platform().asset("assets/icons/user-01.svg"), 14, palette::kSecondaryText));
  icon->set_halign(Gtk::ALIGN_CENTER);
  icon->set_valign(Gtk::ALIGN_CENTER);
  tile->pack_start(*icon, true, true);
  pack_start(*tile, false, false);
  name_.set_name("user-row-name");
  name_.set_line_wrap(false);
  name_.set_single_line_mode(true);
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  // With ellipsizing on, asking for one character lets a long name shrink instead of widening the
  // row; the expanding pack still gives the label the space left over.
  name_.set_width_chars(1);
  name_.set_xalign(0);
  name_.set_margin_start(14);
  name_.set_margin_end(12);
  styled(name_, "sv-users-name");
  pack_start(name_, true, true);
  auto* chip = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  chip->set_size_request(-1, 30);
  chip->set_valign(Gtk::ALIGN_CENTER);
  styled(*chip, "sv-users-chip");
  auto* eye =
      Gtk::manage(new TintedIcon(platform().asset("assets/icons/eye.svg"), 13, palette::kText));
  eye->set_valign(Gtk::ALIGN_CENTER);
  chip->pack_start(*eye, false, false);
  chip->pack_start(*Gtk::manage(new Gtk::Label(viewLabel)), false, false);
  pack_start(*chip, false, false);
  show_all();
}

// Each class is set or removed, since a recycled row still carries those of the user it showed
// before. A list of one user gets both the first and the last class.
void UserRow::bind(const AppUserModel& user, bool selected, bool first, bool last) {
  selected_ = selected;
  const auto style = get_style_context();
  for (const auto& [styleClass, on] :
       {std::pair{"sv-selected", selected}, {"sv-first", first}, {"sv-last", last}}) {
    if (on) {
      style->add_class(styleClass);
    } else {
      style->remove_class(styleClass);
    }
  }
  setBoundedText(name_, user.displayName(), 1);
}

// The first call builds a throwaway row and later calls return the stored number. That row is
// never bound, so its height lacks the top line that `rowHeight` adds for index 0.
int UserRow::height() {
  // Measured once on a row between others, with the theme's fonts.
  static const int measured = [] {
    UserRow row("View");
    row.name_.set_text("User");
    int minimum = 0;
    int natural = 0;
    row.get_preferred_height_for_width(400, minimum, natural);
    return natural;
  }();
  return measured;
}

// rows() runs while the base class is being built, before the table's own members exist. It may
// only make callbacks that capture `this`; reading `viewLabel_` or `users_` directly in it would
// touch members not yet constructed.
UsersTable::UsersTable(std::string viewLabel, std::function<void(const AppUserModel&)> onSelect)
    : RecyclingList(rows()), viewLabel_(std::move(viewLabel)), onSelect_(std::move(onSelect)) {
  set_name("users-table");
  set_shadow_type(Gtk::SHADOW_NONE);
  setPadding({0, kInset, 20, kInset});
  setMaxContentWidth(kMaxContentWidth);
  setContentAlign(Gtk::ALIGN_START);
}

RecyclingList::Delegate UsersTable::rows() {
  return {
      .createRow =
          [this] { return static_cast<Gtk::Widget*>(Gtk::make_managed<UserRow>(viewLabel_)); },
      .bindRow =
          [this](Gtk::Widget& row, std::size_t index) {
            const AppUserModel& user = (*users_)[index];
            static_cast<UserRow&>(row).bind(user, selectedId_ == user.id(), index == 0,
                                            index + 1 == users_->size());
          },
      // The first row carries the card's top line as well.
      .rowHeight = [](std::size_t index,
                      int /*width*/) { return UserRow::height() + (index == 0 ? 1 : 0); },
      .accessibleText =
          [this](std::size_t index) { return (*users_)[index].displayName() + ", " + viewLabel_; },
      .activate =
          [this](std::size_t index) {
            // Selecting may rebuild the table: nothing of the row is used after.
            const auto select = onSelect_;
            // The index is checked against the present list, which may have become shorter; an
            // index equal to the size is already out of range.
            if (select && index < users_->size()) select((*users_)[index]);
          },
      .recordId = [this](std::size_t index) { return (*users_)[index].id(); },
      .showMenu =
          [this](std::size_t index, Gtk::Widget& row, const GdkEvent* trigger) {
            if (onMenu_ && index < users_->size()) onMenu_((*users_)[index], row, trigger);
          },
  };
}

// Compares versions, not contents. A new version sets the row count again; with the same version,
// a changed selection rebinds just the rows in view. `shownVersion_` starts empty, so the first
// call sets the rows even for version 0.
void UsersTable::configure(const std::vector<AppUserModel>& users, unsigned usersVersion,
                           const std::optional<AppUserModel>& selectedUser) {
  users_ = &users;
  std::optional<std::string> selectedId;
  if (selectedUser) selectedId = selectedUser->id();
  if (shownVersion_ != usersVersion) {
    shownVersion_ = usersVersion;
    // Stored before the row count is set, because binding a row reads it to mark the selected
    // user.
    selectedId_ = std::move(selectedId);
    setRowCount(users.size());
    return;
  }
  if (selectedId != selectedId_) {
    selectedId_ = std::move(selectedId);
    rebindVisible();
  }
}

// The static cast holds because `createRow` makes nothing but UserRow widgets; a null pointer
// passes through it as null.
UserRow* UsersTable::row(std::size_t index) const {
  return static_cast<UserRow*>(rowWidget(index));
}

}  // namespace detail

// ---- UsersScreen

UsersScreen::UsersScreen(ViewContext& context)
    : context_(context),
      orgs_(context.orgProvider ? context.orgProvider() : nullptr),
      _userService(context.service<UserService>()),
      _eventService(context.service<EventService>()),
      states_({.onRefresh = [this] { return _load(); },
               .maxContentWidth = kMaxContentWidth,
               .horizontalInset = kInset,
               .fadeMilliseconds = static_cast<guint>(kStateFade.count())}),
      table_(context.localizations->viewButton(),
             [this](const AppUserModel& user) { detach(_selectUser(user)); }),
      detail_(context),
      userBody_({.onRefresh = [this] { return _refreshDetail(); },
                 .maxContentWidth = kPanelWidth,
                 .horizontalInset = 0}),
      detailModel_(_userService, _eventService, [this] { return query(); }) {
  useStyleSheet("users_screen");
  detail::installUserPanelStyle();
  set_name("users-screen");
  set_can_focus(true);
  styled(*this, "sv-users-screen");
  table_.setOnMenu([this](const AppUserModel& user, Gtk::Widget& row, const GdkEvent* trigger) {
    showUserMenu(user, row, trigger);
  });
  buildSearch();
  buildStates();
  add(column_);
  buildPanel();
  // Subscribed after the panel is built, because rebuild() uses `panelPages_`, which is null until
  // buildPanel() sets it.
  followsDetail_ = detailModel_.addListener([this] { rebuild(); });
  show_all();
  // show_all() has just marked the panel visible too, so it is hidden again until a user is
  // chosen.
  panel_.hide();
  rebuild();
  detach(_load());
  // The screen has the keyboard when it is shown, so Escape reaches it.
  takeFocusWhenShown(*this);
}

// Defined here, where EventDetailPanel is a complete type: the header only declares it, and its
// unique_ptr needs the full type to delete it.
UsersScreen::~UsersScreen() = default;

// The menu's actions run later, when a load may have replaced the list, so they hold copies of the
// user and the identifier, not references into `_users`.
void UsersScreen::showUserMenu(const AppUserModel& user, Gtk::Widget& row,
                               const GdkEvent* trigger) {
  const AppLocalizations& l10n = *context_.localizations;
  std::vector<ContextMenu::Item> items;
  items.push_back({l10n.menuOpen(),
                   [this, user] {
                     // Opening the open user leaves the panel open; only the
                     // row's click closes it.
                     if (_selectedUser && _selectedUser->id() == user.id()) return;
                     detach(_selectUser(user));
                   },
                   "user-menu-open"});
  items.push_back(
      {l10n.menuCopyUserId(), [this, id = user.id()] { copyText(*this, id); }, "user-menu-copy"});
  userMenu_.popup(row, trigger, items);
}

// The detail model gets this as a callback, so it can ask for the parameters of the moment instead
// of keeping those from construction.
std::string UsersScreen::query() const { return orgs_ ? orgs_->queryParams() : std::string(); }

void UsersScreen::buildSearch() {
  const AppLocalizations& l10n = *context_.localizations;
  auto* row = Gtk::manage(new CappedBox(Gtk::ORIENTATION_HORIZONTAL, kMaxContentWidth));
  row->set_halign(Gtk::ALIGN_START);
  row->set_margin_start(kInset);
  row->set_margin_end(kInset);
  row->set_margin_top(kInset);
  row->set_margin_bottom(kInset);
  searchFrame_.set_name("users-search");
  styled(searchFrame_, "sv-users-search");
  auto* icon = Gtk::manage(
      new TintedIcon(platform().asset("assets/icons/search-lg.svg"), 18, palette::kMutedGrey));
  icon->set_valign(Gtk::ALIGN_CENTER);
  searchFrame_.pack_start(*icon, false, false);
  // A plain entry: Escape must reach the screen, not clear the text.
  search_.set_name("users-search-field");
  search_.set_has_frame(false);
  search_.set_placeholder_text(l10n.searchUsersHint());
  search_.get_accessible()->set_name(l10n.searchUsersHint());
  styled(search_, "sv-users-search-entry");
  search_.signal_changed().connect([this] { onSearchChanged(); });
  // Returning false lets the entry's own focus handling run as well; true would stop the signal
  // here.
  search_.signal_focus_in_event().connect([this](GdkEventFocus*) {
    styled(searchFrame_, "sv-focused");
    return false;
  });
  search_.signal_focus_out_event().connect([this](GdkEventFocus*) {
    searchFrame_.get_style_context()->remove_class("sv-focused");
    return false;
  });
  searchFrame_.pack_start(search_, true, true);
  row->pack_start(searchFrame_, true, true);
  column_.pack_start(*row, false, false);
}

void UsersScreen::buildStates() {
  const AppLocalizations& l10n = *context_.localizations;
  states_.set_vexpand(true);
  const PageSkeleton::Message message{.textClass = "sv-users-message",
                                      .actionClass = "sv-users-outline"};
  PageSkeleton::Message error = message;
  error.text = l10n.somethingWentWrongTapToRetry();
  error.textName = "users-error";
  error.actionLabel = l10n.retry();
  error.actionName = "users-retry";
  // No text is passed, so the retry searches for whatever `_query` holds when it is pressed.
  error.onAction = [this] { detach(_load()); };
  error.top = 120;
  states_.setError(error);
  PageSkeleton::Message empty = message;
  empty.icon =
      new TintedIcon(platform().asset("assets/icons/users-01.svg"), 40, palette::kMutedGrey);
  empty.text = l10n.noUsersYet();
  empty.textName = "users-empty";
  empty.actionLabel = l10n.openDocumentation();
  empty.actionName = "users-documentation";
  empty.onAction = [] { detach(openInBrowser(prodSiteUrl("/docs"))); };
  empty.top = 80;
  states_.setEmpty(empty);
  states_.setContent(table_);
  column_.pack_start(states_, true, true);
}

void UsersScreen::buildPanel() {
  const AppLocalizations& l10n = *context_.localizations;
  userPage_.set_name("users-user-panel");
  styled(userPage_, "sv-user-panel");
  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  header->set_size_request(-1, 52);
  styled(*header, "sv-user-panel-header");
  panelTitle_.set_name("users-panel-title");
  panelTitle_.set_xalign(0);
  panelTitle_.set_valign(Gtk::ALIGN_CENTER);
  panelTitle_.set_margin_start(20);
  panelTitle_.set_ellipsize(Pango::ELLIPSIZE_END);
  panelTitle_.set_width_chars(1);
  styled(panelTitle_, "sv-user-panel-title");
  header->pack_start(panelTitle_, true, true);
  panelClose_ = std::make_unique<detail::PanelHeaderButton>(
      "assets/icons/x-close.svg", l10n.a11yClose(), [this] { detach(_closePanel()); });
  panelClose_->set_name("users-panel-close");
  panelClose_->set_margin_end(20);
  header->pack_start(*panelClose_, false, false);
  userPage_.pack_start(*header, false, false);

  userBody_.set_vexpand(true);
  userBody_.setContent(detail_);
  userPage_.pack_start(userBody_, true, true);

  // The panel takes over the stack, so the plain pointer for switching pages is taken before the
  // move, which leaves `pages` null.
  auto pages = std::make_unique<Gtk::Stack>();
  panelPages_ = pages.get();
  panelPages_->add(userPage_, "user");
  panelPages_->show_all();
  panel_.attachTo(*this);
  panel_.setContent(std::move(pages));

  // False leaves the key unhandled while no user is open. With an event open the key is still
  // claimed, though nothing is reloaded.
  keys_ = std::make_unique<detail::PanelRefreshKeys>(panel_, [this] {
    if (!_selectedUser) return false;
    // An event's panel has nothing to reload; the list behind stays as it is.
    if (!_selectedEvent) userBody_.contentRefresh()->refresh();
    return true;
  });
}

// An open event wins over the state of the user's detail behind it. With the panel closed this
// still answers "loading" or "detail", so selectedUser() tells whether it is open.
std::string UsersScreen::panelState() const {
  if (_selectedEvent) return "event";
  return detailModel_.loading() ? "loading" : "detail";
}

void UsersScreen::onSearchChanged() {
  // The text is stored at once but searched later, so a retry during the wait already uses it.
  // Typing "a" and 100 ms later "b" sends one request, for "ab", 350 ms after the second key.
  _query = search_.get_text();
  // One request for a burst of typing, with its last text.
  _searchDebounce.start(kSearchDebounce, [this, text = _query] { detach(_load(text)); });
}

// The order of the checks matters: during the first load the list is empty too, and must show the
// spinner, not the empty page. After a failed load the error hides users that `_users` may still
// hold from before.
void UsersScreen::rebuild() {
  PageState state = PageState::content;
  if (_loading) {
    state = PageState::loading;
  } else if (_error) {
    state = PageState::error;
  } else if (_users.empty()) {
    state = PageState::empty;
  }
  states_.show(state);
  table_.configure(_users, usersVersion_, _selectedUser);
  rebuildPanel();
  detail::refocusIfLost(*this);
}

// Without a user the event's page is dropped; with one, the detail is brought up to date even
// while an event covers it, so going back shows the current data.
void UsersScreen::rebuildPanel() {
  if (!_selectedUser) {
    if (eventPanel_) {
      // The page leaves the stack before its widget is destroyed.
      panelPages_->remove(*eventPanel_);
      eventPanel_.reset();
    }
    panelPages_->set_visible_child("user");
    return;
  }
  const UserDetailModel& model = detailModel_;
  // The list's copy of the user serves until the model has a fetched one, so the title has a name
  // while the detail still loads.
  const AppUserModel& shown = model.user() ? *model.user() : *_selectedUser;
  setOneLine(panelTitle_, shown.displayName());
  if (model.loading()) {
    userBody_.show(PageState::loading);
  } else {
    detail_.configure(
        {.user = shown,
         .streams = model.streams(),
         .hasMore = model.hasMore(),
         .loadingMore = model.loadingMore(),
         .onLoadMore = [this] { detach(_loadMoreEvents()); },
         .selectedStream = model.selectedStream(),
         .onSelectStream =
             [this](const std::optional<std::string>& stream) { detach(_selectStream(stream)); },
         .onEventTap =
             [this](const EventModel& event) {
               _selectedEvent = event;
               // Raised even when the same event is chosen again, so its panel is configured
               // afresh. The first choice makes this 1 while `shownEventVersion_` is still 0.
               ++selectedEventVersion_;
               rebuild();
             },
         .eventsVersion = model.eventsVersion(),
         .eventsLeftOut = model.eventsLeftOut()},
        model.events());
    userBody_.show(PageState::content);
  }

  if (!_selectedEvent) {
    // The event's panel stays until the panel closes: its own back button
    // brought us here, and it must not go while it handles the click.
    panelPages_->set_visible_child("user");
    return;
  }
  // A rebuild for another reason, such as a finished list load, only brings the event's page to
  // the front and does not configure it again.
  if (eventPanel_ && shownEventVersion_ == selectedEventVersion_) {
    panelPages_->set_visible_child("event");
    return;
  }
  shownEventVersion_ = selectedEventVersion_;
  EventDetailPanel::Config config;
  config.event = *_selectedEvent;
  config.eventService = _eventService;
  config.queryParams = query();
  config.fromUser = true;
  config.onClose = [this] {
    _selectedEvent.reset();
    rebuild();
  };
  config.onOpenEvent = [this](const EventModel& event) {
    _selectedEvent = event;
    ++selectedEventVersion_;
    rebuild();
  };
  // An event opened from within the event panel arrives here while that panel is still running its
  // callback. It is reconfigured in place, as replacing it would destroy the widget that made the
  // call.
  if (eventPanel_) {
    eventPanel_->reconfigure(std::move(config));
  } else {
    eventPanel_ = std::make_unique<EventDetailPanel>(context_, std::move(config));
    panelPages_->add(*eventPanel_, "event");
    eventPanel_->show();
  }
  panelPages_->set_visible_child("event");
}

// The parameter hides the method of the same name: `this->query()` gives the organization's
// parameters, plain `query` the search text.
Future<void> UsersScreen::_load(std::optional<std::string> query) {
  const NewestWins::Turn turn = _loadSeq.begin();
  _loading = true;
  _error = false;
  rebuild();
  try {
    std::vector<AppUserModel> users =
        co_await _userService->getUsers(this->query(), query.value_or(_query), turn.cancellable());
    // An overtaken load leaves everything alone. The newer one has set `_loading` and clears it
    // itself; clearing it here would take the spinner away too early.
    if (!turn) co_return;
    _users = std::move(users);
    // Must go up with every new vector, since the table compares only this number and would
    // otherwise keep its old row count.
    ++usersVersion_;
    _loading = false;
    rebuild();
  } catch (const std::exception&) {
    // An overtaken request may also end in an exception; without this check its failure would show
    // as the newer search's error.
    if (!turn) co_return;
    _loading = false;
    _error = true;
    rebuild();
  }
}

// Takes the user by value, because a click passes a reference into `_users`, which a load may
// replace while this waits. Choosing the user already open closes the panel.
Future<void> UsersScreen::_selectUser(AppUserModel user) {
  if (_selectedUser && _selectedUser->id() == user.id()) {
    co_await _closePanel();
    co_return;
  }
  const NewestWins::Turn turn = _selectSeq.begin();
  detailModel_.stop();
  // The old user's panel slides out before the new one is put in, and `_selectedUser` names the
  // old user until then. With A open, clicking B and then C during the slide lets only C go on.
  if (_selectedUser) {
    co_await panel_.slideOut();
    if (!turn) co_return;
  }
  _selectedUser = user;
  _selectedEvent.reset();
  if (eventPanel_) {
    panelPages_->remove(*eventPanel_);
    eventPanel_.reset();
  }
  detailModel_.show(user_detail::userKey(user));
  // The fetch waits for the slide to finish, so a panel closed or switched meanwhile never asks
  // for this user.
  co_await panel_.slideIn();
  if (!turn) co_return;
  // The panel shows what the list knew of the user when the fetch fails.
  co_await detailModel_.fetchUserWithEvents(user);
}

// The selection stays until the slide ends, so the panel keeps its content while it moves.
Future<void> UsersScreen::_closePanel() {
  const NewestWins::Turn turn = _selectSeq.begin();
  detailModel_.stop();
  co_await panel_.slideOut();
  // A user chosen while the panel slid out has it open again.
  if (!turn) co_return;
  // Cleared before the model, so a rebuild set off by clear() already finds no user and drops the
  // event's page.
  _selectedUser.reset();
  _selectedEvent.reset();
  detailModel_.clear();
}

Future<void> UsersScreen::_refreshDetail() {
  if (!_selectedUser) co_return;
  // The detail shown before stays when the fetch fails.
  co_await detailModel_.fetchUserWithEvents(std::nullopt);
}

// Takes no turn of `_selectSeq`, as the refresh and the next page do not either: a change inside
// the panel must not overtake one that is opening or closing it.
Future<void> UsersScreen::_selectStream(std::optional<std::string> stream) {
  if (!_selectedUser) co_return;
  co_await detailModel_.selectStream(std::move(stream));
}

Future<void> UsersScreen::_loadMoreEvents() {
  if (!_selectedUser) co_return;
  co_await detailModel_.loadMore();
}

bool UsersScreen::on_focus(Gtk::DirectionType direction) {
  return focusChildrenOnly(*this, [&] { return Gtk::Overlay::on_focus(direction); });
}

bool UsersScreen::on_key_press_event(GdkEventKey* event) {
  // The default handling goes first, and a key it has claimed goes no further.
  if (Gtk::Overlay::on_key_press_event(event)) return true;
  // The mask leaves out Caps Lock. With Caps Lock on, Ctrl+F arrives as a capital F with only
  // Control left, so both letters are accepted below, while Ctrl+Shift+F fails the exact
  // comparison.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_Escape && modifiers == 0) {
    // Also from the search field, whose text stays.
    if (_selectedUser) detach(_closePanel());
    return _selectedUser.has_value();
  }
  if ((event->keyval == GDK_KEY_f || event->keyval == GDK_KEY_F) && modifiers == GDK_CONTROL_MASK) {
    search_.grab_focus();
    return true;
  }
  return false;
}

}  // namespace sorvane
