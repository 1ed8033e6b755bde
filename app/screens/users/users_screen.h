// The users section: the end users of the project, found by a search field,
// and a panel that slides in with one user's detail. An event of that user
// opens in the same panel, with a way back to the user.
//
// The screen belongs to one organization and project; the main screen builds
// a new one for another, so the search and the panel start afresh.
//
// Typing waits 350 ms after the last keystroke before it asks, and only the
// newest search's answer lands (`_loadSeq`: a newer search cancels the older
// one). Opening, switching and closing the panel are turns of `_selectSeq`,
// so a quick second click never shows the first user's data. The panel
// shows a UserDetailModel, whose own turns keep a refresh, stream change or
// further page that answers late from overwriting a newer state.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/newest_wins.h"
#include "core/subscription.h"
#include "core/timer_source.h"
#include "models/app_user_model.h"
#include "models/event_model.h"
#include "models/stream_model.h"
#include "screens/users/panel_header_button.h"
#include "screens/users/panel_refresh_keys.h"
#include "screens/users/user_detail.h"
#include "screens/users/user_detail_model.h"
#include "services/event_service.h"
#include "services/user_service.h"
#include "ui/context_menu.h"
#include "ui/list_focus.h"
#include "ui/page_skeleton.h"
#include "ui/recycling_list.h"
#include "ui/slide_panel.h"
#include "ui/view_context.h"

namespace sorvane {

class ContentRefreshIndicator;
class EventDetailPanel;
class OrgProvider;

namespace detail {

// One user's row: the icon tile, the name and the "View" chip. Rows are
// bound to other users as the table scrolls; together they draw one card.
class UserRow : public Gtk::Box {
 public:
  explicit UserRow(const std::string& viewLabel);

  // `first` and `last` give the card its top and bottom edge.
  void bind(const AppUserModel& user, bool selected, bool first, bool last);
  // The height of a row below the first; the first has the card's top line
  // too.
  static int height();

  [[nodiscard]] Gtk::Label& name() { return name_; }
  [[nodiscard]] bool selected() const { return selected_; }

 private:
  Gtk::Label name_;
  bool selected_ = false;
};

// The users in one card at most 860 wide, a row each; a click on a row
// selects its user. Only the rows in view have widgets, so the list's length
// costs nothing. The rows are one stop in the Tab order, the arrow keys move
// between them, and the focused user keeps the focus when the list is loaded
// again.
class UsersTable : public RecyclingList {
 public:
  UsersTable(std::string viewLabel, std::function<void(const AppUserModel&)> onSelect);

  // The rows are set again only for another list; `users` must outlive the
  // table or the next configure.
  void configure(const std::vector<AppUserModel>& users, unsigned usersVersion,
                 const std::optional<AppUserModel>& selectedUser);

  // The row showing the user at `index`, while it has a widget.
  [[nodiscard]] UserRow* row(std::size_t index) const;

  // A row's menu asked for: by a button press (`trigger`) or the keyboard
  // (null); `row` is where it is shown from.
  using MenuRequest =
      std::function<void(const AppUserModel& user, Gtk::Widget& row, const GdkEvent* trigger)>;
  void setOnMenu(MenuRequest onMenu) { onMenu_ = std::move(onMenu); }

 private:
  Delegate rows();

  std::string viewLabel_;
  std::function<void(const AppUserModel&)> onSelect_;
  MenuRequest onMenu_;
  const std::vector<AppUserModel>* users_ = nullptr;
  std::optional<std::string> selectedId_;
  std::optional<unsigned> shownVersion_;
};

}  // namespace detail

class UsersScreen : public Gtk::Overlay {
 public:
  static constexpr int kPanelWidth = 520;
  static constexpr std::chrono::milliseconds kPanelDuration{160};
  static constexpr std::chrono::milliseconds kSearchDebounce{350};
  static constexpr std::chrono::milliseconds kStateFade{200};

  explicit UsersScreen(ViewContext& context);
  ~UsersScreen() override;
  UsersScreen(const UsersScreen&) = delete;
  UsersScreen& operator=(const UsersScreen&) = delete;

  // Without `query`, the current search text.
  Future<void> _load(std::optional<std::string> query = std::nullopt);
  Future<void> _selectUser(AppUserModel user);
  Future<void> _closePanel();
  Future<void> _refreshDetail();
  Future<void> _selectStream(std::optional<std::string> stream);
  Future<void> _loadMoreEvents();

  // What tests and assistive technology reach.
  [[nodiscard]] const std::vector<AppUserModel>& users() const { return _users; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] bool error() const { return _error; }
  [[nodiscard]] const std::string& searchText() const { return _query; }
  [[nodiscard]] const std::optional<AppUserModel>& selectedUser() const { return _selectedUser; }
  // The open user's detail: `_detailUser`, `_streams`, `_events`, `_page`,
  // `_hasMore` and `_detailLoading` live in the model.
  [[nodiscard]] const UserDetailModel& detailModel() const { return detailModel_; }
  [[nodiscard]] const std::optional<AppUserModel>& detailUser() const {
    return detailModel_.user();
  }
  [[nodiscard]] const std::vector<StreamModel>& streams() const { return detailModel_.streams(); }
  [[nodiscard]] const std::vector<EventModel>& events() const { return detailModel_.events(); }
  [[nodiscard]] bool hasMore() const { return detailModel_.hasMore(); }
  [[nodiscard]] bool detailLoading() const { return detailModel_.loading(); }
  [[nodiscard]] bool loadingMore() const { return detailModel_.loadingMore(); }
  [[nodiscard]] const std::optional<std::string>& selectedStream() const {
    return detailModel_.selectedStream();
  }
  [[nodiscard]] const std::optional<EventModel>& selectedEvent() const { return _selectedEvent; }
  [[nodiscard]] PageState state() const { return states_.state(); }
  // "loading" or "detail" for the user, or "event".
  [[nodiscard]] std::string panelState() const;
  Gtk::Entry& searchField() { return search_; }
  Gtk::Button& retryButton() { return *states_.action(PageState::error); }
  Gtk::Button& documentationButton() { return *states_.action(PageState::empty); }
  detail::UsersTable& table() { return table_; }
  ContentRefreshIndicator& emptyRefresh() { return *states_.refresh(PageState::empty); }
  SlidePanel& panel() { return panel_; }
  Gtk::Label& panelTitle() { return panelTitle_; }
  detail::PressableBox& panelCloseButton() { return *panelClose_; }
  detail::UserDetail& userDetail() { return detail_; }
  ContentRefreshIndicator& detailRefresh() { return *userBody_.contentRefresh(); }
  EventDetailPanel* eventPanel() const { return eventPanel_.get(); }
  // A user row's menu: open the user, copy the user's identifier.
  ContextMenu& userMenu() { return userMenu_; }

 protected:
  // The screen holds the focus for its keys, but Tab goes on into it.
  bool on_focus(Gtk::DirectionType direction) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void buildSearch();
  void buildStates();
  void buildPanel();
  // Brings the view in line with the state.
  void rebuild();
  void rebuildPanel();
  void onSearchChanged();
  void showUserMenu(const AppUserModel& user, Gtk::Widget& row, const GdkEvent* trigger);
  [[nodiscard]] std::string query() const;
  ViewContext& context_;
  std::shared_ptr<OrgProvider> orgs_;
  std::shared_ptr<const UserService> _userService;
  std::shared_ptr<const EventService> _eventService;

  std::vector<AppUserModel> _users;
  unsigned usersVersion_ = 0;
  bool _loading = true;
  bool _error = false;
  std::string _query;
  std::optional<AppUserModel> _selectedUser;
  std::optional<EventModel> _selectedEvent;
  Timer _searchDebounce;
  // Counts the events put in `_selectedEvent`, to reconfigure its panel only
  // for a new one.
  unsigned selectedEventVersion_ = 0;
  unsigned shownEventVersion_ = 0;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box searchFrame_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Entry search_;
  PageSkeleton states_;
  detail::UsersTable table_;
  ContextMenu userMenu_;

  SlidePanel panel_{kPanelWidth, kPanelDuration};
  // Owned by the panel: the user page and, while one is open, the event.
  Gtk::Stack* panelPages_ = nullptr;
  Gtk::Box userPage_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label panelTitle_;
  std::unique_ptr<detail::PanelHeaderButton> panelClose_;
  detail::UserDetail detail_;
  // The user's detail, or its spinner while it loads.
  PageSkeleton userBody_;
  std::unique_ptr<EventDetailPanel> eventPanel_;
  std::unique_ptr<detail::PanelRefreshKeys> keys_;
  // Last, so they go first: nothing started here touches the screen after.
  UserDetailModel detailModel_;
  Subscription followsDetail_;
  NewestWins _loadSeq;
  NewestWins _selectSeq;
};

}  // namespace sorvane
