// The users screen on a real window against an in-process service: the
// debounced search, the list's states, the sliding user panel with its stream
// filter, further pages and events, and the late answers that must never
// overwrite a newer state. Also the detail body and its date forms.
#include "screens/users/users_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>

#include "config.h"
#include "screens/events/event_detail_panel.h"
#include "services/user_records.h"
#include "support/input_events.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/signed_in_fixture.h"
#include "support/test_http_server.h"
#include "support/widget_tree.h"
#include "utils/service_text.h"
#include "widgets/content_refresh_indicator.h"
#include "widgets/emoji_badge.h"
#include "widgets/metadata_table.h"
#include "widgets/sv_emoji_image.h"
#include "widgets/sv_list_tile.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::kApi;
using testing::Reply;

// Keys in `extra` replace the defaults, because json's update() overwrites keys that already
// exist: user("1", {{"display_as", "Fetched 1"}}) keeps id "1" and uuid "uuid-1" but changes the
// name.
json user(const std::string& id, const json& extra = json::object()) {
  json u = {{"id", id}, {"uuid", "uuid-" + id}, {"display_as", "User " + id}};
  u.update(extra);
  return u;
}

// Wraps the users in the shape the list endpoint answers with. The vector goes in as it is, so a
// test can pass entries that user() would not build, such as one without a uuid.
std::string usersList(const std::vector<json>& users) { return json{{"users", users}}.dump(); }

// The default stream names cover both spellings, one without and one with a leading '#', so that a
// test can check both get exactly one '#' in their title.
std::string userAnswer(const json& u,
                       const std::vector<std::string>& streams = {"ops", "#billing"}) {
  json list = json::array();
  for (const auto& name : streams) list.push_back({{"name", name}, {"event_count", 3}});
  return json{{"user", u}, {"streams", list}}.dump();
}

// A page of `count` events named prefix0, prefix1, …
std::string page(const std::string& prefix, int count, bool more) {
  // Starts as an explicit array: a default json value is null, so a page of 0 events would
  // otherwise be sent as null instead of [].
  json events = json::array();
  for (int i = 0; i < count; ++i) {
    events.push_back({{"id", prefix + std::to_string(i)},
                      {"title", "Event " + prefix + std::to_string(i)},
                      {"stream", "ops"},
                      {"ts", "2024-03-05T14:07:00Z"},
                      {"content", "Some **bold** text"}});
  }
  // `more` is independent of `count`, so a test can announce further pages after an empty page or
  // deny them after a full one.
  return json{{"events", events}, {"has_more", more}}.dump();
}

// Runs the whole screen against the fixture's server. Each endpoint is served by a replaceable
// function (users_, detail_, events_), which a test reassigns just before the action whose answer
// it wants to change. A Reply with `hang` set is held by the server until the test releases it,
// which lets a test choose the order in which answers arrive.
class UsersScreenTest
    : public testing::SignedInScreenTest<UsersScreen, testing::Placement::beneathDialogs> {
 protected:
  void SetUp() override {
    SignedInScreenTest::SetUp();
    logIn();
    loadSelection();
  }

  // The character after "users" decides the route: '?' is the list, '/' is one user's detail. The
  // handlers get the target without the API prefix and its slash, for example
  // "users/uuid-1?org_id=A&project_id=P1". Any other path gets a 404.
  Reply answer(const testing::RecordedRequest& request) override {
    const std::string& target = request.target;
    const std::string api = kApi;
    if (target.starts_with(api + "/users?")) return users_(target.substr(api.size() + 1));
    if (target.starts_with(api + "/users/")) return detail_(target.substr(api.size() + 1));
    if (target.starts_with(api + "/events?")) return events_(target.substr(api.size() + 1));
    return {404, "{}"};
  }

  // The requests to a path, without the API prefix, in order.
  std::vector<std::string> requests(const std::string& start) const {
    // Counts run from the start of the test, so a test compares with totals and not with what
    // happened since its last step. Keep the delimiter in `start`: "users?" finds list requests
    // only, "users/" finds detail requests only.
    std::vector<std::string> seen;
    for (const auto& request : server_.requests()) {
      const std::string prefix = std::string(kApi) + "/" + start;
      if (request.target.starts_with(prefix)) {
        seen.push_back(request.target.substr(std::string(kApi).size() + 1));
      }
    }
    return seen;
  }

  UsersScreen& open() { return openScreen(1200, 800); }
  // A failed load ends this wait too, so tests check state() afterwards. A failing ASSERT leaves
  // only this helper, not the test that called it.
  void waitForList() {
    ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
    settle();
  }
  // The user's row in view, and the list's frame around it, which takes the
  // clicks and the focus.
  detail::UserRow& userRow(std::size_t index) {
    // The table has widgets only for rows near the view, so row() can be null for a valid index.
    // Scrolling there makes the table build it.
    detail::UsersTable& table = screen_->table();
    if (table.row(index) == nullptr) {
      table.scrollToIndex(index);
      settle();
    }
    detail::UserRow* found = table.row(index);
    EXPECT_NE(found, nullptr) << index;
    return *found;
  }
  Gtk::Widget& row(std::size_t index) { return *userRow(index).get_parent(); }
  // Not the opposite of panelClosed(): while the panel slides, neither has to hold. Tests
  // therefore wait for the end state they want and do not negate the other one.
  // get_child_revealed() turns true only when the slide has finished.
  bool panelOpen() { return screen_->panel().shown() && screen_->panel().get_child_revealed(); }
  bool panelClosed() { return !screen_->selectedUser() && screen_->panel().hiddenAtRest(); }
  // Opens the user of row `index` and waits for the detail.
  void openUser(std::size_t index) {
    // The id is taken before the click, so the wait below looks for this very user. When another
    // user is already open, panelOpen() alone would be true at once.
    const std::string id = screen_->users().at(index).id();
    click(row(index));
    ASSERT_TRUE(testing::iterateUntil([&] {
      // Loading and building are separate waits: the rows are built over several main loop turns
      // after the answer is in, and a tile looked up too early might not exist yet.
      return panelOpen() && screen_->selectedUser() && screen_->selectedUser()->id() == id &&
             !screen_->detailLoading() && !screen_->userDetail().buildingRows();
    }));
    settle();
  }
  // Scrolls the detail so the widget is at the top of the panel.
  Gtk::Widget& reveal(Gtk::Widget& widget) {
    // Pending layout has to finish first, since the position read below comes from the widget's
    // current allocation.
    settle();
    detail::UserDetail& body = screen_->userDetail();
    // A scrolled window puts a viewport around a child that cannot scroll itself, so the content
    // is one level further down. Coordinates relative to that content do not depend on how far the
    // panel is scrolled now.
    Gtk::Widget* content = static_cast<Gtk::Bin*>(body.get_child())->get_child();
    int x = 0;
    int y = 0;
    widget.translate_coordinates(*content, 0, 0, x, y);
    // The adjustment limits the value to its range, so a widget near the end of the content comes
    // into view but may stay below the top.
    body.get_vadjustment()->set_value(y);
    settle();
    return widget;
  }
  // Tiles are found by widget name: "user-stream-" followed by the stream's name as the service
  // sent it, '#' included, or "user-event-" followed by the event's id.
  SvListTile& tile(const std::string& name) {
    auto* found = testing::findNamed<SvListTile>(screen_->userDetail(), name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }

  // Points the emoji pictures at the test server for as long as the fixture lives. server_ belongs
  // to the base class and so is already constructed when this initializer reads its address.
  detail::ScopedEmojiObjectsBase emojis_{server_.baseUrl() + "/objects"};

  // The third user is the odd one: a numeric id, no uuid and an empty name. Tests use it as row 2
  // to check that the id stands in for both, as "42".
  std::function<Reply(const std::string&)> users_ = [](const std::string&) -> Reply {
    return {200, usersList({user("1"), user("2"), {{"id", 42}, {"display_as", ""}}})};
  };
  std::function<Reply(const std::string&)> detail_ = [](const std::string& target) -> Reply {
    // "users/" has 6 characters, and the key runs from there to the '?'. In
    // "users/uuid-1?org_id=A" the '?' is at 12, so 6 characters are taken: "uuid-1", which becomes
    // id "1". "users/42?…" gives "42" unchanged.
    const std::string key = target.substr(6, target.find('?') - 6);
    const std::string id = key.starts_with("uuid-") ? key.substr(5) : key;
    // The name "Fetched 1" differs from the list's "User 1", so a test can tell whether the panel
    // shows the detail answer or only what the list knew.
    return {200, userAnswer(user(id, {{"display_as", "Fetched " + id}}))};
  };
  // Two pages in all: a0 to a2 with more to come, then b0 to b2 as the last. The stream and user
  // in the target are ignored, so tests check filters by the request and not by the events
  // returned.
  std::function<Reply(const std::string&)> events_ = [](const std::string& target) -> Reply {
    const bool second = target.find("page=2") != std::string::npos;
    return {200, page(second ? "b" : "a", 3, !second)};
  };
};

TEST_F(UsersScreenTest, TypingFastSendsOneSearchAndOnlyTheNewestAnswerLands) {
  // The timers stand still until the test advances them, so the debounce can be checked to the
  // millisecond. The source is in place before the screen opens and starts any timer.
  testing::ManualTimerSource timers;
  ScopedTimerSource useTimers(timers);
  open();
  waitForList();
  EXPECT_EQ(requests("users?"),
            (std::vector<std::string>{"users?org_id=A&project_id=P1&page=1&limit=100"}));
  ASSERT_EQ(screen_->table().rowCount(), 3u);
  EXPECT_EQ(userRow(2).name().get_text(), "42") << "an empty display name shows the id";

  screen_->searchField().set_text("ab");
  timers.advance(200ms);
  // The second text restarts the 350 ms wait. It comes at 200 ms, so the search is due at 550 ms.
  // The next step stops at 549 ms, long after the 350 ms at which a wait that was not restarted
  // would have ended.
  screen_->searchField().set_text("abc");
  timers.advance(349ms);
  testing::drainMainLoop();
  EXPECT_EQ(requests("users?").size(), 1u) << "nothing is asked while typing goes on";
  // The text itself is taken over at once; only the request waits for the timer.
  EXPECT_EQ(screen_->searchText(), "abc");
  timers.advance(1ms);
  waitForList();
  ASSERT_EQ(requests("users?").size(), 2u);
  EXPECT_EQ(requests("users?")[1], "users?org_id=A&project_id=P1&q=abc&page=1&limit=100");

  // Two searches in flight, answered out of order: the newer list stays.
  users_ = [](const std::string&) { return Reply{.hang = true}; };
  screen_->searchField().set_text("x");
  timers.advance(350ms);
  // Waiting for each request to be held before making the next fixes their places: index 0 is the
  // search for "x", index 1 the one with the empty field.
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  screen_->searchField().set_text("");
  timers.advance(350ms);
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 2; }));
  EXPECT_EQ(requests("users?").back(), "users?org_id=A&project_id=P1&page=1&limit=100")
      << "an empty field lists all users";
  // The newer answer is released first. Taking out index 1 leaves the older request at index 0 for
  // the step below.
  server_.releaseHeldAt(1, {200, usersList({user("all")})});
  waitForList();
  server_.releaseHeldAt(0, {200, usersList({user("x1"), user("x2")})});
  testing::drainMainLoop();
  // The two answers differ in length and ids, so one user named "all" proves that the late pair x1
  // and x2 was dropped.
  ASSERT_EQ(screen_->users().size(), 1u);
  EXPECT_EQ(screen_->users()[0].id(), "all");
  EXPECT_EQ(screen_->state(), PageState::content);
}

TEST_F(UsersScreenTest, TenThousandUsersBuildOnlyTheRowsInViewAndTheLastOneOpens) {
  // The service promises 100 at most; what it sends is outside input.
  std::vector<json> many;
  many.reserve(10000);
  for (int i = 0; i < 10000; ++i) many.push_back(user(std::to_string(i)));
  // The text is built once and the handler returns copies of it, so 10000 users are not serialized
  // again for each request.
  const std::string answer = usersList(many);
  users_ = [answer](const std::string&) { return Reply{200, answer}; };
  open();
  waitForList();
  ASSERT_EQ(screen_->state(), PageState::content);
  // rowCount() counts the users in the list, rowWidgetCount() the widgets built for them. The
  // first must be complete while the second stays bounded by what is in view.
  ASSERT_EQ(screen_->table().rowCount(), 10000u);
  EXPECT_EQ(userRow(0).name().get_text(), "User 0");
  EXPECT_LE(screen_->table().rowWidgetCount(), 100u);
  EXPECT_LE(testing::countWidgets(*screen_), 1500u);

  // End reaches the last user, and Enter opens it.
  window_->present();
  // has_focus() is true only inside the active window, so the focus checks below need the window
  // to be active first.
  ASSERT_TRUE(testing::iterateUntil([&] { return window_->is_active(); }));
  row(0).grab_focus();
  press(GDK_KEY_End);
  settle();
  // Indexes start at 0, so the last of the 10000 users is 9999.
  ASSERT_EQ(screen_->table().focusedIndex(), 9999u);
  EXPECT_EQ(userRow(9999).name().get_text(), "User 9999");
  EXPECT_TRUE(row(9999).has_focus());
  press(GDK_KEY_Return);
  ASSERT_TRUE(testing::iterateUntil([&] {
    return panelOpen() && screen_->selectedUser() && screen_->selectedUser()->id() == "9999" &&
           !screen_->detailLoading();
  }));
  EXPECT_TRUE(userRow(9999).selected());
  // Checked again after the jump to the end: rows built on the way must not pile up.
  EXPECT_LE(screen_->table().rowWidgetCount(), 100u);
}

TEST_F(UsersScreenTest, TheListOffersRetryAfterAFailureAndTheDocsWhenEmpty) {
  users_ = [](const std::string&) { return Reply{500, R"({"error":"down"})"}; };
  open();
  waitForList();
  // A failed load and an empty list are different states: the first offers a retry, the second the
  // documentation. The steps below go from error through empty to content.
  EXPECT_EQ(screen_->state(), PageState::error);

  users_ = [](const std::string&) { return Reply{200, R"({"users":[]})"}; };
  click(screen_->retryButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->state() == PageState::empty; }));
  click(screen_->documentationButton());
  ASSERT_EQ(launcher_->launched.size(), 1u);
  EXPECT_EQ(launcher_->launched[0], prodSiteUrl("/docs"));

  // Pulling the empty state down loads again, with the search text.
  users_ = [](const std::string&) { return Reply{200, usersList({user("1")})}; };
  screen_->emptyRefresh().refresh();
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->state() == PageState::content; }));
  // The first load, the retry and the pull to refresh make three. Opening the documentation loads
  // nothing.
  EXPECT_EQ(requests("users?").size(), 3u);
}

TEST_F(UsersScreenTest, RowsOpenSwitchAndCloseThePanelAndEscapeClosesItFromTheSearchField) {
  open();
  waitForList();
  press(GDK_KEY_Escape);
  EXPECT_TRUE(panelClosed()) << "Escape with nothing open does nothing";

  openUser(0);
  // "Fetched 1" and not "User 1": the title comes from the detail answer once that is in.
  EXPECT_EQ(screen_->panelTitle().get_text(), "Fetched 1");
  EXPECT_EQ(requests("users/").back(), "users/uuid-1?org_id=A&project_id=P1");
  EXPECT_EQ(requests("events?").back(),
            "events?org_id=A&project_id=P1&user=uuid-1&page=1&limit=100");
  EXPECT_TRUE(userRow(0).selected());
  EXPECT_EQ(screen_->userDetail().eventTiles().size(), 3u);

  // A user without uuid is fetched and filtered by its id.
  openUser(2);
  EXPECT_EQ(requests("users/").back(), "users/42?org_id=A&project_id=P1");
  EXPECT_EQ(requests("events?").back(), "events?org_id=A&project_id=P1&user=42&page=1&limit=100");
  // Selection moves with the open user, so at most one of these rows is marked.
  EXPECT_FALSE(userRow(0).selected());

  // The open user's row closes the panel.
  click(row(2));
  // Closing includes the slide, so the wait goes on until the panel is at rest.
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));

  // Ctrl+F puts the keyboard in the search field; Escape there closes the
  // panel and leaves the text alone.
  openUser(1);
  press(GDK_KEY_f, GDK_CONTROL_MASK);
  ASSERT_TRUE(screen_->searchField().has_focus());
  // Should the debounced search for "keep" go out, the default handler ignores the query and
  // answers with the same three users, so row 0 below is still user 1.
  screen_->searchField().set_text("keep");
  press(GDK_KEY_Escape);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
  EXPECT_EQ(screen_->searchField().get_text(), "keep");

  // A failed detail shows what the list knew, with no events.
  detail_ = [](const std::string&) { return Reply{500, "{}"}; };
  openUser(0);
  EXPECT_EQ(screen_->panelTitle().get_text(), "User 1");
  // events_ would still answer with three events here, so an empty list shows that a failed detail
  // leaves the panel without them.
  EXPECT_TRUE(screen_->events().empty());
  EXPECT_TRUE(screen_->userDetail().noEventsLabel().get_visible());
}

TEST_F(UsersScreenTest, ARowsMenuOpensTheUserOrCopiesItsIdFromTheMouseAndTheKeyboard) {
  open();
  waitForList();
  window_->present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_->is_active(); }));
  // The item is activated through the menu with the force flag, so the menu is closed afterwards
  // as it is after a real choice.
  const auto choose = [](Gtk::Menu& menu, const char* name) {
    auto* item = testing::findNamed<Gtk::MenuItem>(menu, name);
    ASSERT_NE(item, nullptr) << name;
    menu.activate_item(*item, true);
  };

  // A secondary click: the row's menu at the pointer, and the row focused.
  Gtk::Widget& second = row(1);
  settle();
  testing::sendClick(second, GDK_BUTTON_SECONDARY);
  Gtk::Menu* menu = screen_->userMenu().menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(testing::iterateUntil([&] { return menu->get_visible(); }));
  std::vector<std::string> labels;
  for (Gtk::Widget* item : menu->get_children()) {
    // The cast holds as long as the menu has only menu items as children. A separator would count
    // too, and would show up as an extra label in the comparison below.
    labels.push_back(static_cast<Gtk::MenuItem*>(item)->get_label());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Open", "Copy user ID"}));
  EXPECT_TRUE(second.has_focus());
  choose(*menu, "user-menu-open");
  // Both the user and the end of loading are awaited, as the panel may already be open before the
  // detail has arrived.
  ASSERT_TRUE(testing::iterateUntil([&] {
    return panelOpen() && screen_->selectedUser() && screen_->selectedUser()->id() == "2" &&
           !screen_->detailLoading();
  }));

  // The Menu key starts on the first item; "Open" on the open user leaves
  // the panel open.
  press(GDK_KEY_Menu);
  // The menu is asked for again after each opening; the pointer from the opening before is not
  // relied on.
  menu = screen_->userMenu().menu();
  ASSERT_TRUE(testing::iterateUntil([&] { return menu->get_visible(); }));
  EXPECT_EQ(menu->get_selected_item(), testing::findNamed<Gtk::MenuItem>(*menu, "user-menu-open"));
  choose(*menu, "user-menu-open");
  settle();
  // This is where the menu differs from a click on the row, which would close the panel of a user
  // who is already open.
  EXPECT_TRUE(panelOpen());

  // Shift+F10 on the user without a uuid copies its id.
  screen_->table().focusIndex(2);
  press(GDK_KEY_F10, GDK_SHIFT_MASK);
  menu = screen_->userMenu().menu();
  ASSERT_TRUE(testing::iterateUntil([&] { return menu->get_visible(); }));
  choose(*menu, "user-menu-copy");
  // wait_for_text() runs the main loop until the clipboard has answered, so no separate wait is
  // needed.
  EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(), "42");
  // The focus is on user 42 but user 2 is still the one in the panel: copying from a row's menu
  // does not change the selection.
  EXPECT_EQ(screen_->selectedUser()->id(), "2");
}

TEST_F(UsersScreenTest, TabReachesTheUsersAsOneStopAndAReloadKeepsTheFocusedUser) {
  open();
  waitForList();
  // Gives the index of the row that has the keyboard, or nothing when the focus is outside the
  // list.
  const auto focusedRow = [&]() -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < screen_->table().rowCount(); ++i) {
      if (row(i).has_focus()) return i;
    }
    return std::nullopt;
  };
  // Tab moves the focus only in a window that has the keyboard.
  window_->present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_->is_active(); }));
  screen_->searchField().grab_focus();
  press(GDK_KEY_Tab);
  ASSERT_EQ(focusedRow(), 0u) << "Tab goes on from the search field into the list";
  EXPECT_TRUE(row(0).has_visible_focus()) << "with its focus ring";
  press(GDK_KEY_Down);
  ASSERT_EQ(focusedRow(), 1u);
  press(GDK_KEY_Tab);
  EXPECT_EQ(focusedRow(), std::nullopt) << "the list is one stop";
  // GDK reports Shift+Tab as its own key, ISO_Left_Tab, with Shift still held; a plain Tab with
  // Shift would not be the real key press.
  press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  ASSERT_EQ(focusedRow(), 1u) << "back on the user focused last";

  press(GDK_KEY_Return);
  ASSERT_TRUE(testing::iterateUntil([&] {
    return panelOpen() && screen_->selectedUser() && screen_->selectedUser()->id() == "2";
  }));
  press(GDK_KEY_Escape);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));

  // F5 brings a new user first: the focus stays with user 2.
  users_ = [](const std::string&) -> Reply {
    return {200, usersList({user("0"), user("1"), user("2")})};
  };
  press(GDK_KEY_F5);
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return !screen_->loading() && screen_->users().front().id() == "0"; }));
  settle();
  // User 2 was at index 1 in the list 1, 2, 42 and is at index 2 in the list 0, 1, 2. A focus kept
  // by position would now be on user 1.
  EXPECT_EQ(focusedRow(), 2u);
}

TEST_F(UsersScreenTest, ThePanelsEventsAreOneTabStopAndARefreshKeepsTheFocusedEvent) {
  open();
  waitForList();
  openUser(0);
  // Which of the user's event rows Tab can reach, and which has the focus.
  const auto stops = [&] {
    // Rows that cannot take the focus are skipped by Tab, so a result with one name means the
    // whole list is a single stop.
    std::vector<std::string> names;
    for (SvListTile* tile : screen_->userDetail().eventTiles()) {
      if (tile->row().get_can_focus()) names.push_back(tile->get_name());
    }
    return names;
  };
  const auto focused = [&]() -> std::string {
    for (SvListTile* tile : screen_->userDetail().eventTiles()) {
      // is_focus() also holds in a window that is not active, where has_focus() is false. This
      // test does not wait for the window to become active, so it needs both.
      if (tile->row().has_focus() || tile->row().is_focus()) return tile->get_name();
    }
    return "(none)";
  };
  ASSERT_EQ(stops(), std::vector<std::string>{"user-event-a0"});
  screen_->userDetail().eventTiles().front()->row().grab_focus();
  press(GDK_KEY_Down);
  ASSERT_EQ(focused(), "user-event-a1");
  // The stop moves along with the arrow keys: a1 becomes reachable and a0 stops being so, which
  // brings Tab back to the event focused last.
  EXPECT_EQ(stops(), std::vector<std::string>{"user-event-a1"});

  // The refresh brings a newer event first: the focus stays on a1.
  events_ = [](const std::string&) -> Reply {
    // page() returns text, so both pages are parsed again to put n0 in front of a0, a1 and a2. The
    // four events also tell the refreshed list from the earlier three.
    json events = json::parse(page("a", 3, false))["events"];
    events.insert(events.begin(), json::parse(page("n", 1, false))["events"][0]);
    return {200, json{{"events", events}, {"has_more", false}}.dump()};
  };
  press(GDK_KEY_F5);
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return !screen_->detailLoading() && screen_->events().size() == 4; }));
  settle();
  // a1 has moved from index 1 to index 2, so the focus follows the event and not its position,
  // although the rows may have been rebuilt.
  EXPECT_EQ(focused(), "user-event-a1");
  press(GDK_KEY_Return);
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return screen_->selectedEvent() && screen_->selectedEvent()->id() == "a1"; }));
}

TEST_F(UsersScreenTest, AStreamFilterAndFurtherPagesSurviveAVisitToOneOfTheEvents) {
  open();
  waitForList();
  openUser(0);
  detail::UserDetail& body = screen_->userDetail();
  // The name "ops" gains a '#' in its title and "#billing" does not get a second one. The widget
  // names keep the service's spelling.
  EXPECT_EQ(tile("user-stream-ops").title().get_text(), "#ops");
  EXPECT_EQ(tile("user-stream-#billing").title().get_text(), "#billing");
  EXPECT_EQ(body.eventsHeading().get_text(), "Recent events");

  click(reveal(tile("user-stream-ops").row()));
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->detailLoading(); }));
  settle();
  // The filter is applied by the service: choosing a stream asks for page 1 again with the stream
  // added, and the user's key stays in the request.
  EXPECT_EQ(requests("events?").back(),
            "events?org_id=A&project_id=P1&stream=ops&user=uuid-1&page=1&limit=100");
  EXPECT_EQ(body.eventsHeading().get_text(), "#ops");
  EXPECT_EQ(tile("user-stream-ops").chevron(), nullptr) << "the chosen stream has the check";
  EXPECT_NE(tile("user-stream-#billing").chevron(), nullptr);

  ASSERT_TRUE(body.loadMoreButton().get_visible());
  click(reveal(body.loadMoreButton()));
  // The three events of page 2 are added to the three already listed, and the request keeps the
  // stream filter.
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->events().size() == 6u; }));
  settle();
  EXPECT_EQ(requests("events?").back(),
            "events?org_id=A&project_id=P1&stream=ops&user=uuid-1&page=2&limit=100");
  EXPECT_EQ(body.eventTiles().size(), 6u);
  // The button's container is what gets hidden. get_visible() reads a widget's own flag only, so
  // asking the button itself would not show this.
  EXPECT_FALSE(body.loadMoreButton().get_parent()->get_visible()) << "no more pages";

  // An event opens in the panel with a back arrow and no delete button; back
  // returns to the same detail.
  click(reveal(tile("user-event-b1").row()));
  ASSERT_NE(screen_->eventPanel(), nullptr);
  EXPECT_EQ(screen_->panelState(), "event");
  EXPECT_EQ(screen_->eventPanel()->event().id(), "b1");
  EXPECT_FALSE(screen_->eventPanel()->deleteButton().get_visible());
  press(GDK_KEY_F5);
  // The one request is from opening the user. Neither choosing a stream nor loading a further page
  // fetches the user again.
  EXPECT_EQ(requests("users/").size(), 1u) << "F5 over an event reloads nothing";
  click(screen_->eventPanel()->closeButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->panelState() == "detail"; }));
  // Coming back restores both the filter and all six events, so the second page does not have to
  // be loaded again.
  EXPECT_EQ(screen_->selectedStream(), "ops");
  EXPECT_EQ(body.eventTiles().size(), 6u);

  // The selected stream again lists all streams.
  click(reveal(tile("user-stream-ops").row()));
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return !screen_->detailLoading() && !screen_->selectedStream(); }));

  // F5 refreshes the panel, not the list behind it.
  const std::size_t lists = requests("users?").size();
  press(GDK_KEY_F5);
  ASSERT_TRUE(testing::iterateUntil([&] { return requests("users/").size() == 2u; }));
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->detailLoading(); }));
  EXPECT_EQ(requests("users?").size(), lists);

  // Escape closes the panel also while it shows an event, after the rows
  // that had the keyboard focus were rebuilt.
  detach(screen_->_selectStream("ops"));
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->detailLoading(); }));
  // The refresh's spinner layer lies over the rows, letting clicks through
  // only by its input shape, which synthetic clicks do not honour.
  tile("user-event-a0").row().clicked();
  ASSERT_EQ(screen_->panelState(), "event");
  press(GDK_KEY_Escape);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
  // Closing from an event must also drop the event's panel, not only slide it out of view.
  EXPECT_EQ(screen_->eventPanel(), nullptr);
}

TEST_F(UsersScreenTest, AUserWithTenThousandStreamsListsTheFirst500AndSaysHowManyAreLeftOut) {
  std::vector<std::string> names;
  names.reserve(10000);
  for (int i = 0; i < 10000; ++i) names.push_back("s" + std::to_string(i));
  const std::string answer = userAnswer(user("1"), names);
  detail_ = [answer](const std::string&) { return Reply{200, answer}; };
  open();
  waitForList();
  openUser(0);
  detail::UserDetail& body = screen_->userDetail();
  // The screen keeps all streams it received; only the number of tiles is limited. With 500 tiles
  // the last is s499, and 10000 - 500 gives the 9500 in the note.
  ASSERT_EQ(screen_->streams().size(), 10000u);
  ASSERT_EQ(body.streamTiles().size(), detail::UserDetail::kMaxStreams);
  EXPECT_EQ(body.streamTiles().back()->title().get_text(), "#s499");
  // The bound grows with the tiles, at 20 widgets each, and not with the 10000 streams.
  EXPECT_LE(testing::countWidgets(body), detail::UserDetail::kMaxStreams * 20);
  auto* note = testing::findNamed<Gtk::Label>(body, "left-out-note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->get_text(), "9500 more not shown");

  // The last stream listed still filters the events.
  click(reveal(tile("user-stream-s499").row()));
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return !screen_->detailLoading() && screen_->selectedStream() == "s499"; }));
  EXPECT_EQ(requests("events?").back(),
            "events?org_id=A&project_id=P1&stream=s499&user=uuid-1&page=1&limit=100");
}

TEST_F(UsersScreenTest, APageOfTenThousandEventsListsAPagesWorthAndSaysHowManyAreLeftOut) {
  const std::string huge = page("a", 10000, true);
  const std::size_t pageSize = EventService::kPageSize;
  events_ = [huge, pageSize](const std::string& target) -> Reply {
    // The stream is tested first, so a request for ops gets the "c" page. Requests without it are
    // told apart by their page number.
    if (target.find("stream=ops") != std::string::npos) {
      return {200, page("c", static_cast<int>(pageSize), false)};
    }
    if (target.find("page=2") != std::string::npos) return {200, page("b", 3, false)};
    return {200, huge};
  };
  open();
  waitForList();
  openUser(0);
  detail::UserDetail& body = screen_->userDetail();
  ASSERT_EQ(body.eventTiles().size(), pageSize);
  // Here the events beyond a page's worth are dropped from the screen's own list too: with a page
  // size of 100 the last one is a99.
  EXPECT_EQ(screen_->events().back().id(), "a" + std::to_string(pageSize - 1));
  EXPECT_LE(testing::countWidgets(body), pageSize * 20);
  const auto leftOut = [&]() -> std::string {
    // A missing note and a hidden one both read as an empty text, so the test does not depend on
    // which of the two the panel uses.
    auto* note = testing::findNamed<Gtk::Label>(body, "user-events-left-out");
    return note != nullptr && note->get_visible() ? note->get_text() : "";
  };
  // 10000 events sent less the 100 listed.
  EXPECT_EQ(leftOut(), "9900 more not shown");

  // The next page still comes, after the rows already listed.
  ASSERT_TRUE(body.loadMoreButton().get_visible());
  click(reveal(body.loadMoreButton()));
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loadingMore(); }));
  settle();
  // The 3 events of the second page are listed in full after the 100 of the first. They leave
  // nothing out, so the note stays at 9900.
  ASSERT_EQ(body.eventTiles().size(), pageSize + 3);
  EXPECT_EQ(screen_->events().back().id(), "b2");
  EXPECT_EQ(leftOut(), "9900 more not shown");

  // A stream with a page of its own size leaves nothing out.
  detach(screen_->_selectStream("ops"));
  ASSERT_TRUE(
      testing::iterateUntil([&] { return !screen_->detailLoading() && !body.buildingRows(); }));
  EXPECT_EQ(body.eventTiles().size(), pageSize);
  // The count belongs to the list shown: with the new stream it starts again at nothing left out.
  EXPECT_EQ(leftOut(), "");
}

TEST_F(UsersScreenTest, AQuickSecondClickNeverShowsTheFirstUsersData) {
  open();
  waitForList();
  // Answers are held from here on, so both openings are under way at the same time.
  detail_ = [](const std::string&) { return Reply{.hang = true}; };
  click(row(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  // Taken with the first user's request under way, as the number to compare with after the second
  // click. The second click adds one request and must end one, so an equal count shows the
  // cancellation.
  const std::size_t fetching = UserRecords::inFlight();
  click(row(1));
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 2; }));
  // The first user's request is cancelled, not only ignored.
  testing::drainMainLoop();
  EXPECT_EQ(UserRecords::inFlight(), fetching);
  // B's answer first, then A's late one.
  server_.releaseHeldAt(1, {200, userAnswer(user("2", {{"display_as", "Bea"}}))});
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->detailLoading(); }));
  server_.releaseHeldAt(0, {200, userAnswer(user("1", {{"display_as", "Ann"}}))});
  testing::drainMainLoop();
  settle();
  EXPECT_EQ(screen_->selectedUser()->id(), "2");
  EXPECT_EQ(screen_->panelTitle().get_text(), "Bea");
  // Events are asked for after the user's detail has arrived. User 1's opening was overtaken
  // before that, so the single request is user 2's.
  EXPECT_EQ(requests("events?").size(), 1u) << "the overtaken opening asks for no events";
}

TEST_F(UsersScreenTest, LateEventAnswersNeverOverwriteANewerStreamOrList) {
  open();
  waitForList();
  // The first page arrives normally with more to come, so that there is a further page to ask for.
  // Only the event answers after that are held.
  openUser(0);
  events_ = [](const std::string&) { return Reply{.hang = true}; };
  // The held request whose target has all of `parts`, once it has come.
  const auto held = [&](const std::vector<std::string>& parts) -> std::optional<std::size_t> {
    const auto& requests = server_.heldRequests();
    // Searches from the newest request backwards, because a cancelled request can still be held by
    // the server and match the same parts.
    for (std::size_t i = requests.size(); i-- > 0;) {
      const bool all = std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
        return requests[i].target.find(part) != std::string::npos;
      });
      if (all) return i;
    }
    return std::nullopt;
  };
  // Overtaken requests are cancelled; what reaches the server late is
  // answered anyway, after the newest.
  const auto answerLate = [&](const std::function<std::string(const std::string&)>& body) {
    // The answer is chosen by the request's target, since it is not certain which of the cancelled
    // requests ever reached the server.
    server_.releaseEachHeld([&](const testing::RecordedRequest& request) {
      return Reply{200, body(request.target)};
    });
    testing::drainMainLoop();
  };

  // A page asked for before a stream change lands after it: dropped.
  detach(screen_->_loadMoreEvents());
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  detach(screen_->_selectStream("ops"));
  detach(screen_->_selectStream("#billing"));
  // Searched without the '#', so the match does not depend on how that sign is written in the URL.
  ASSERT_TRUE(testing::iterateUntil([&] { return held({"billing"}).has_value(); }));
  server_.releaseHeldAt(*held({"billing"}), {200, page("billing", 2, true)});
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->detailLoading(); }));
  answerLate([&](const std::string& target) {
    return target.find("ops") != std::string::npos ? page("ops", 3, false) : page("old", 3, true);
  });
  // Each request has its own prefix and the chosen page has only 2 events, so neither ops nor the
  // old further page can pass for it.
  ASSERT_EQ(screen_->events().size(), 2u);
  EXPECT_EQ(screen_->events()[0].id(), "billing0");
  EXPECT_EQ(screen_->selectedStream(), "#billing");
  // A dropped page must also end its loading mark, or no further page could be asked for.
  EXPECT_FALSE(screen_->loadingMore());

  // A refresh overtaken by a stream change keeps the stream's events, and a
  // further page asked for during the refresh never joins the new list.
  detach(screen_->_loadMoreEvents());
  detach(screen_->_refreshDetail());
  // The first was the opening, the second is the refresh. detail_ still answers at once, so the
  // refresh goes on to ask for events, and only that part is held.
  ASSERT_TRUE(testing::iterateUntil([&] { return requests("users/").size() == 2u; }));
  // The stream's earlier first page has been released already, so this match is the refresh's
  // request. "page=1&" leaves out the further page, which is page 2.
  ASSERT_TRUE(testing::iterateUntil([&] { return held({"billing", "page=1&"}).has_value(); }));
  detach(screen_->_selectStream(std::nullopt));
  const auto all = [&] {
    // The newest held first page must have no stream. Until the request for all streams is in, the
    // newest is the refresh's, which has one, and the result stays empty.
    const auto found = held({"page=1&"});
    return found && server_.heldRequests()[*found].target.find("stream") == std::string::npos
               ? found
               : std::nullopt;
  };
  ASSERT_TRUE(testing::iterateUntil([&] { return all().has_value(); }));
  server_.releaseHeldAt(*all(), {200, page("all", 4, false)});
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->detailLoading(); }));
  // The lengths show what went wrong if something lands late: the refresh alone would leave 1
  // event, the further page added to the right list 7 instead of 4.
  answerLate([&](const std::string& target) {
    return target.find("page=1&") != std::string::npos ? page("refresh", 1, false)
                                                       : page("more", 3, false);
  });
  ASSERT_EQ(screen_->events().size(), 4u);
  EXPECT_EQ(screen_->events()[3].id(), "all3");
  EXPECT_EQ(screen_->userDetail().eventTiles().size(), 4u);
}

// ---- the detail body, on its own

class UserDetailTest : public UsersScreenTest {
 protected:
  detail::UserDetail& show(const json& u, const std::vector<std::string>& streams,
                           const std::string& events, bool hasMore) {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(520, 800);
    body_ = std::make_unique<detail::UserDetail>(context_);
    window_->add(*body_);
    window_->show_all();
    configure(u, streams, events, hasMore);
    return *body_;
  }
  // Leaves selectedStream unset, so the body shows all streams. A test that needs a chosen stream
  // calls the body's own configure().
  void configure(const json& u, const std::vector<std::string>& names, const std::string& events,
                 bool hasMore) {
    std::vector<StreamModel> streams;
    streams.reserve(names.size());
    for (const auto& name : names) streams.push_back(StreamModel::fromJson({{"name", name}}));
    // The events are kept in the fixture, so the list handed to the body stays in place after this
    // call returns. It is refilled on each call and not appended to.
    events_list_.clear();
    const json parsed = json::parse(events);
    for (const auto& e : parsed["events"]) events_list_.push_back(EventModel::fromJson(e));
    body_->configure(
        {.user = AppUserModel::fromJson(u),
         .streams = streams,
         .hasMore = hasMore,
         .onSelectStream = [this](const std::optional<std::string>& s) { chosen_.push_back(s); }},
        events_list_);
  }

  void TearDown() override {
    // The body goes before the base fixture is torn down. As a member it would otherwise last
    // until the fixture is destroyed, after TearDown has finished.
    body_.reset();
    UsersScreenTest::TearDown();
  }

  std::unique_ptr<detail::UserDetail> body_;
  std::vector<EventModel> events_list_;
  // Every call of onSelectStream adds an entry. An entry without a value means that all streams
  // were asked for, which is different from no call at all.
  std::vector<std::optional<std::string>> chosen_;
};

TEST_F(UserDetailTest, PropertiesShowOnlyWhatTheUserHasAndMetadataDropsNullValues) {
  show({{"id", "u-1"},
        {"country_code", "FR"},
        {"created_at", "2024-03-05T14:07:00+01:00"},
        {"metadata", {{"plan", "pro"}, {"seats", 3}, {"note", nullptr}}}},
       {}, page("a", 0, false), false);
  // The table's texts, row by row, key then value.
  auto labels = [](MetadataTable& table) {
    std::vector<std::string> texts;
    for (int row = 0; table.get_child_at(0, row) != nullptr; ++row) {
      for (const int column : {0, 42}) {
        Gtk::Widget* cell = table.get_child_at(column, row);
        // The ID's value is a widget with a copy button, the others are plain labels. Any other
        // kind of cell makes the cast to a reference throw, which fails the test.
        if (auto* copyable = dynamic_cast<detail::CopyableValue*>(cell)) {
          texts.push_back(copyable->valueLabel().get_text());
        } else {
          texts.push_back(dynamic_cast<Gtk::Label&>(*cell).get_text());
        }
      }
    }
    return texts;
  };
  // The row order is fixed, and a property the user lacks has no row at all. The time was given at
  // +01:00, so 14:07 there is 13:07 in UTC.
  EXPECT_EQ(
      labels(body_->propertiesTable()),
      (std::vector<std::string>{"ID", "u-1", "Country", "FR", "Created", "05/03/2024 13:07"}));
  ASSERT_NE(body_->metadataTable(), nullptr);
  // "note" is null and gets no row, while the number 3 is shown as text.
  EXPECT_EQ(labels(*body_->metadataTable()),
            (std::vector<std::string>{"Key", "Value", "plan", "pro", "seats", "3"}));
  EXPECT_FALSE(body_->streamsShown());
  EXPECT_TRUE(body_->noEventsLabel().get_visible());

  // Only the "ID" row; all-null metadata reads as none.
  configure({{"id", "u-2"}, {"metadata", {{"note", nullptr}}}}, {}, page("a", 0, false), false);
  // The second configure must also remove the rows left from the first user, not only add new
  // ones.
  EXPECT_EQ(labels(body_->propertiesTable()), (std::vector<std::string>{"ID", "u-2"}));
  EXPECT_EQ(body_->metadataTable(), nullptr);
  EXPECT_TRUE(body_->noMetadataLabel().get_visible());
}

TEST_F(UserDetailTest, AHundredThousandMetadataKeysBuildABoundedTable) {
  json metadata = json::object();
  // json keeps its keys sorted and "gone" comes before "key0", so the null value is met first. It
  // must not use up one of the table's rows, which is why key0 is expected right below the header.
  metadata["gone"] = nullptr;
  for (int i = 0; i < 100000; ++i) metadata["key" + std::to_string(i)] = i;
  show({{"id", "u-1"}, {"metadata", metadata}}, {}, page("a", 0, false), false);
  ASSERT_NE(body_->metadataTable(), nullptr);
  MetadataTable& table = *body_->metadataTable();
  int rows = 0;
  while (table.get_child_at(0, rows) != nullptr) ++rows;
  // The header, the first keys with a value, and a mark for the rest.
  EXPECT_EQ(rows, static_cast<int>(MetadataTable::kMaxRows) + 2);
  EXPECT_EQ(dynamic_cast<Gtk::Label&>(*table.get_child_at(0, 1)).get_text(), "key0");
  EXPECT_EQ(dynamic_cast<Gtk::Label&>(*table.get_child_at(0, rows - 1)).get_text(), "…");
}

TEST_F(UserDetailTest, AWordWiderThanThePanelStaysInsideIt) {
  // One word without a place to break, put in every field the panel shows. As a date it cannot be
  // parsed either, so it is shown as it came.
  const std::string word(200000, 'W');
  show({{"id", word},
        {"display_as", word},
        {"country_code", word},
        {"created_at", word},
        {"metadata", {{word, word}}}},
       {}, page("a", 0, false), false);
  ASSERT_TRUE(testing::iterateUntil([&] { return body_->get_mapped(); }));
  EXPECT_TRUE(testing::waitForPaintedFrame(*window_));
  // GTK widens a window to the minimum width of its content, so a text that refused to wrap or
  // shorten would show here as a window wider than 520.
  EXPECT_EQ(window_->get_width(), 520);
  EXPECT_EQ(testing::widgetsPastWidth(*window_, 520), std::vector<std::string>{});
  // Every wrapping text can wrap without a long search for a break.
  EXPECT_LE(testing::longestUnbrokenRun(*window_), kMaxUnbrokenRun);
}

TEST_F(UserDetailTest, TheIdentifierIsCopiedAndMarkedForTwoSeconds) {
  testing::ManualTimerSource timers;
  ScopedTimerSource useTimers(timers);
  show({{"id", "u-7"}}, {}, page("a", 0, false), false);
  detail::CopyableValue& value = body_->idValue();
  EXPECT_TRUE(value.valueLabel().get_selectable());
  EXPECT_NE(value.icon().path().find("copy-01.svg"), std::string::npos);
  // The click is sent to a place in the window, so the button must have its final position first.
  settle();
  testing::sendClick(value.copyButton());
  ASSERT_TRUE(value.copied());
  EXPECT_NE(value.icon().path().find("check.svg"), std::string::npos);
  EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), "u-7");
  // The mark lasts 2000 ms: still there at 1999, gone one step later. The manual timers make this
  // exact without waiting.
  timers.advance(1999ms);
  EXPECT_TRUE(value.copied());
  timers.advance(1ms);
  EXPECT_FALSE(value.copied());
  EXPECT_NE(value.icon().path().find("copy-01.svg"), std::string::npos);
}

TEST_F(UserDetailTest, EventRowsShowTheBellAndDatesAndLoadMoreNeedsEvents) {
  show({{"id", "u-1"}}, {"ops"}, page("a", 0, false), true);
  // hasMore is true here, yet the control stays hidden as long as no event is listed.
  EXPECT_FALSE(body_->loadMoreButton().get_parent()->get_visible())
      << "no load-more control without events";
  const std::string two =
      json{{"events",
            {{{"id", "e1"}, {"title", "Bell"}, {"ts", "2024-03-05T14:07:00Z"}},
             {{"id", "e2"}, {"title", "Pic"}, {"icon_image", "emoji_u1f600.png"}, {"ts", "2024"}}}}}
          .dump();
  configure({{"id", "u-1"}}, {"ops"}, two, true);
  // Checks the test's own data first: the json library decides from nested braces whether they
  // mean an array or an object, and a wrong guess would make the tile checks below misleading.
  ASSERT_EQ(events_list_.size(), 2u) << two;
  ASSERT_EQ(body_->eventTiles().size(), 2u);
  auto* bell =
      testing::findWidget<EmojiBadge>(*body_->eventTiles()[0], [](Gtk::Widget&) { return true; });
  ASSERT_NE(bell, nullptr);
  // The first event has no picture and gets the bell on this colour; the second names one in
  // icon_image.
  EXPECT_EQ(bell->color(), kNoPictureBadge);
  auto* date = testing::findWidget<Gtk::Label>(*body_->eventTiles()[0], [](Gtk::Widget& w) {
    return w.get_style_context()->has_class("sv-user-event-date");
  });
  EXPECT_EQ(date->get_text(), "2024-03-05");
  EXPECT_TRUE(body_->loadMoreButton().get_parent()->get_visible());

  // The chosen stream again asks for all streams.
  configure({{"id", "u-1"}}, {"ops"}, two, true);
  // Called on the body directly because the helper has no parameter for the chosen stream.
  body_->configure(
      {.user = AppUserModel::fromJson({{"id", "u-1"}}),
       .streams = {StreamModel::fromJson({{"name", "ops"}})},
       .selectedStream = "ops",
       .onSelectStream = [this](const std::optional<std::string>& s) { chosen_.push_back(s); }},
      events_list_);
  body_->streamTiles()[0]->row().clicked();
  ASSERT_EQ(chosen_.size(), 1u);
  // One call without a value: clicking the chosen stream takes the filter away instead of choosing
  // "ops" again.
  EXPECT_EQ(chosen_[0], std::nullopt);
}

TEST_F(UserDetailTest, ManyStreamsAndEventsAreBuiltAFewRowsATurnUntilAllAreThere) {
  std::vector<std::string> names;
  names.reserve(10000);
  for (int i = 0; i < 10000; ++i) names.push_back("s" + std::to_string(i));
  const int pageSize = static_cast<int>(EventService::kPageSize);
  show({{"id", "u-1"}}, names, page("e", pageSize, true), true);
  const auto built = [&] { return body_->streamTiles().size() + body_->eventTiles().size(); };
  // Already the call that configures the body keeps to one turn's share; the rest waits for the
  // main loop.
  EXPECT_LE(built(), detail::UserDetail::kRowsPerTurn);
  ASSERT_TRUE(body_->buildingRows());

  // A further page arrives while the first one's rows are still being built.
  bool extended = false;
  // The limit on turns ends the loop with a failed check if the building ever stops making
  // progress.
  int turns = 0;
  while (body_->buildingRows() && turns < 100000) {
    const std::size_t before = built();
    // One turn of the default main context without blocking, so the growth is measured turn by
    // turn.
    g_main_context_iteration(nullptr, FALSE);
    ++turns;
    // The sizes are unsigned: if rows were taken away during a turn, the difference would wrap to
    // a huge number and fail here too.
    ASSERT_LE(built() - before, detail::UserDetail::kRowsPerTurn) << "turn " << turns;
    // All stream tiles are there but event rows are still missing, which is the moment a further
    // page can interfere with. It is sent once only.
    if (!extended && body_->streamTiles().size() == detail::UserDetail::kMaxStreams) {
      configure({{"id", "u-1"}}, names, page("e", pageSize + 3, false), false);
      extended = true;
    }
  }
  ASSERT_FALSE(body_->buildingRows());
  ASSERT_EQ(body_->streamTiles().size(), detail::UserDetail::kMaxStreams);
  EXPECT_EQ(body_->streamTiles().back()->title().get_text(), "#s499");
  ASSERT_EQ(body_->eventTiles().size(), static_cast<std::size_t>(pageSize) + 3);
  // Checks each name against its position, so a row built twice, left out or put in the wrong
  // order by the change in the middle is found.
  for (std::size_t i = 0; i < body_->eventTiles().size(); ++i) {
    EXPECT_EQ(body_->eventTiles()[i]->get_name(), "user-event-e" + std::to_string(i));
  }
  auto* note = testing::findNamed<Gtk::Label>(*body_, "left-out-note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->get_text(), "9500 more not shown");

  // The last rows built answer like the first.
  body_->streamTiles().back()->row().clicked();
  // Rows from the last turn must be connected like those of the first; building them late must not
  // lose their click handler.
  ASSERT_EQ(chosen_.size(), 1u);
  EXPECT_EQ(chosen_[0], "s499");
}

TEST(UserDetailDates, TheyKeepTheirOwnShortForms) {
  // The list form keeps the first 10 characters, and a shorter text stays whole.
  EXPECT_EQ(user_detail::formatDate("2024-03-05T14:07:00Z"), "2024-03-05");
  EXPECT_EQ(user_detail::formatDate("2024"), "2024");
  // The cut counts characters, not bytes. "é" is the tenth character but takes two bytes in UTF-8,
  // so a cut after 10 bytes would split it.
  EXPECT_EQ(user_detail::formatDate("2024-03-0é5"), "2024-03-0é");
  // The tests run in UTC.
  EXPECT_EQ(user_detail::formatFullDate("2024-03-05T14:07:00Z"), "05/03/2024 14:07");
  // The offset is applied and the seconds are dropped, not rounded: 14:07:59 at +01:00 gives
  // 13:07.
  EXPECT_EQ(user_detail::formatFullDate("2024-03-05T14:07:59+01:00"), "05/03/2024 13:07");
  // A text that is not a date is returned as it came, and an empty one stays empty.
  EXPECT_EQ(user_detail::formatFullDate("yesterday"), "yesterday");
  EXPECT_EQ(user_detail::formatFullDate(""), "");
}

}  // namespace
}  // namespace sorvane
