// The events screen on a real window against an in-process service: the
// streams column, the feed's pages and states, the sliding event panel, the
// realtime reload, picture polling and deletions.
#include "screens/events/events_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>

#include "config.h"
#include "main.h"
#include "screens/events/event_card.h"
#include "screens/events/event_detail_panel.h"
#include "screens/events/events_panel.h"
#include "screens/events/stream_item.h"
#include "screens/users/user_detail_panel.h"
#include "services/realtime_service.h"
#include "support/input_events.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/signed_in_fixture.h"
#include "support/test_http_server.h"
#include "support/test_socket_server.h"
#include "support/widget_tree.h"
#include "ui/keyboard_focus_rings.h"
#include "ui/network_picture.h"
#include "utils/service_text.h"
#include "widgets/sv_emoji_image.h"
#include "widgets/sv_list_tile.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::kApi;
using testing::kSelection;
using testing::Reply;

// An event with default fields, onto which `extra` is merged: a member it names replaces the
// default, as a title given there takes the place of "Event " + id, and other members such as
// user_id are added.
json event(const std::string& id, const std::string& stream, const json& extra = json::object()) {
  json e = {{"id", id},
            {"title", "Event " + id},
            {"stream", stream},
            {"ts", "2024-05-01T10:00:00Z"},
            {"content", "Some **content** of " + id}};
  e.update(extra);
  return e;
}

// A page of the events with these ids, in their order.
std::string pageOf(const std::vector<std::string>& ids, bool more) {
  json events = json::array();
  for (const auto& id : ids) events.push_back(event(id, "signups"));
  return json{{"events", events}, {"has_more", more}}.dump();
}

// The ids e{from}, … e{to - 1}, after those given first.
std::vector<std::string> ids(int from, int to, std::vector<std::string> first = {}) {
  // ids(0, 28, {"n1", "n0"}) gives n1, n0, e0 … e27, thirty in all: a page of thirty after two
  // newer events have pushed the last two off it. With `from` at or past `to` just `first` comes
  // back.
  for (int i = from; i < to; ++i) first.push_back("e" + std::to_string(i));
  return first;
}

// A page of `count` events named prefix0, prefix1, …
std::string page(const std::string& prefix, const std::string& stream, int count, bool more) {
  json events = json::array();
  for (int i = 0; i < count; ++i) events.push_back(event(prefix + std::to_string(i), stream));
  return json{{"events", events}, {"has_more", more}}.dump();
}

// Runs the whole screen, signed in, against an HTTP server and a socket server in the test's own
// process. answer() hands requests to the replies and functions kept as members at the bottom and
// looks them up for each request, so a test changes what the service says next by assigning to
// pages_ or streams_ in the middle of its run. A reply marked hang is held until the test releases
// it, which lets a test choose the order in which answers arrive.
class EventsScreenTest
    : public testing::SignedInScreenTest<EventsScreen, testing::Placement::beneathDialogs> {
 protected:
  void SetUp() override {
    SignedInScreenTest::SetUp();
    addRealtime(socket_.url());
    // The realtime service gets a notifier that takes any arguments and does nothing; it is in
    // place before a test connects.
    realtime_->setLocalNotifier([](auto...) {});
    logIn();
    loadSelection();
  }

  // A new event of `stream` from the realtime channel, once it has arrived.
  void pushEvent(const std::string& stream) {
    // The count before the push makes the next id, n0, then n1, and is what the wait compares
    // with: it ends when the service has taken in one more event.
    const std::size_t before = realtime_->recentEvents().size();
    socket_.send(json{
        {"type", "notification"},
        {"event_id", "n" + std::to_string(before)},
        {"org_id", "A"},
        {"project_id", "P1"},
        {"stream",
         stream}}.dump());
    EXPECT_TRUE(
        testing::iterateUntil([&] { return realtime_->recentEvents().size() == before + 1; }));
    // Arrival alone is not enough: the screen reacts to it in the main loop, so this lets a reload
    // begin before the test counts requests.
    testing::drainMainLoop();
  }
  void connectRealtime() {
    testing::runUntilComplete(realtime_->connect());
    // Waits for the server's side too, since a message sent before it knows the client would reach
    // nobody.
    ASSERT_TRUE(testing::iterateUntil([&] { return socket_.clientCount() == 1; }));
  }
  // Where the card's top is on the screen, below the top of the view.
  double onScreen(std::size_t index) {
    RecyclingList& list = feed().list();
    // rowTop is a position in the whole list; taking off the scroll offset gives the one in view.
    // A row at 1200 in a list scrolled by 1000 shows 200 below the top. Comparing this before and
    // after a reload tells whether a card moved for the user.
    return static_cast<double>(list.rowTop(index)) - list.get_vadjustment()->get_value();
  }
  // The labels of the menu's items, in order.
  static std::vector<std::string> labels(Gtk::Menu& menu) {
    std::vector<std::string> texts;
    for (Gtk::Widget* child : menu.get_children()) {
      texts.push_back(static_cast<Gtk::MenuItem*>(child)->get_label());
    }
    return texts;
  }
  // Chooses the menu's item, as a click or Enter on it does.
  static void choose(Gtk::Menu& menu, const char* name) {
    auto* item = testing::findNamed<Gtk::MenuItem>(menu, name);
    ASSERT_NE(item, nullptr) << name;
    menu.activate_item(*item, true);
  }

  // Pages and streams come from the handlers the test sets; the rest is fixed.
  Reply answer(const testing::RecordedRequest& request) override {
    // The order of the checks carries meaning: "/events?" is a page of the list and "/events/" a
    // single event, and the method is checked there so that a DELETE falls through to its own
    // answer. Handlers get the target without the API prefix and slash, for example
    // events/e0?org_id=A&project_id=P1. Anything else, the emoji objects included, gets a 404.
    const std::string& target = request.target;
    const std::string api = kApi;
    if (target == "/realtime/ticket") return {200, R"({"ticket":"t-1"})"};
    if (target.starts_with(api + "/streams?")) return streams_;
    if (target.starts_with(api + "/users/")) return userAnswer_(target.substr(api.size() + 1));
    if (target.starts_with(api + "/events?")) return pages_(target.substr(api.size() + 1));
    if (target.starts_with(api + "/events/") && request.method == "GET") {
      return eventAnswer_(target.substr(api.size() + 1));
    }
    if (request.method == "DELETE") return {200, R"({"ok":true})"};
    return {404, "{}"};
  }

  // The feed's page requests so far, without the selection and page size.
  std::vector<std::string> pageRequests() const {
    std::vector<std::string> seen;
    for (const auto& request : server_.requests()) {
      // Reduces a target to the part that tests compare: after the selection,
      // "stream=orders&page=1&limit=…" is cut to "stream=orders&page=1".
      const std::string prefix = std::string(kApi) + "/events?" + kSelection + "&";
      if (!request.target.starts_with(prefix)) continue;
      std::string rest = request.target.substr(prefix.size());
      // A user's events are the user panel's, not the feed's.
      if (rest.find("user=") != std::string::npos) continue;
      rest = rest.substr(0, rest.find("&limit="));
      seen.push_back(rest);
    }
    return seen;
  }
  // Matches by prefix, so how much is given decides what counts: "/events/" takes in requests for
  // any single event, while the question mark in "/users/u-42?" keeps longer ids out.
  std::size_t requestsTo(const std::string& start, const std::string& method = "GET") const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) {
      if (request.method == method && request.target.starts_with(std::string(kApi) + start)) {
        ++count;
      }
    }
    return count;
  }

  EventsScreen& open(std::optional<std::string> stream = std::nullopt,
                     std::shared_ptr<const EventModel> initial = nullptr) {
    return openScreen(1200, 800, std::move(stream), std::move(initial));
  }
  EventsPanel& feed() { return screen_->feed(); }
  // Returns at once if no load is running, so whatever starts the load must come first. settle()
  // then lets the new rows take their places.
  void waitForFeed() {
    ASSERT_TRUE(testing::iterateUntil([&] { return !feed().loading(); }));
    settle();
  }
  // The stream's row in the column, scrolled into view.
  StreamRow& streamRow(std::size_t index) {
    // The list builds row widgets only around the visible part, so a row out of view is null until
    // it is scrolled in. For the same reason a reference from here should be asked for again after
    // a scroll.
    if (screen_->streamRow(index) == nullptr) {
      screen_->streamList().scrollToIndex(index);
      settle();
    }
    StreamRow* row = screen_->streamRow(index);
    EXPECT_NE(row, nullptr) << index;
    return *row;
  }
  // The list's frame around the stream's row, which takes clicks and focus.
  Gtk::Widget& streamItem(std::size_t index) { return *streamRow(index).get_parent(); }
  // Where a click on the card lands: its badge, clear of the panel that
  // covers the feed's right part.
  Gtk::Widget& card(std::size_t index) {
    // Scrolling to the card is a side effect to keep in mind: a test that checks the scroll
    // position asks the list for the row itself instead.
    feed().list().scrollToIndex(index);
    settle();
    auto* row = dynamic_cast<EventCard*>(feed().list().rowWidget(index));
    EXPECT_NE(row, nullptr) << index;
    return row->badge();
  }
  // get_child_revealed turns true when the slide has finished, not when it starts, so a click
  // after this wait meets a panel at rest. panelClosed() likewise asks for the end of the slide
  // and a cleared selection.
  bool panelOpen() { return feed().panel().shown() && feed().panel().get_child_revealed(); }
  bool panelClosed() { return !feed().selected() && feed().panel().hiddenAtRest(); }
  // The button of the open dialog with this name.
  Gtk::Button& dialogButton(const char* name) {
    auto* button = testing::findNamed<Gtk::Button>(navigator_.widget(), name);
    EXPECT_NE(button, nullptr) << name;
    return *button;
  }

  testing::TestSocketServer socket_;
  detail::ScopedEmojiObjectsBase emojis_{server_.baseUrl() + "/objects"};

  // The second stream has no event_count, which must show as 0.
  Reply streams_{200, R"({"streams":[{"name":"orders","event_count":12},{"name":"signups"}]})"};
  // Three events on one last page, o0 to o2 when orders is asked for and e0 to e2 otherwise, so an
  // id tells which list it came from.
  std::function<Reply(const std::string&)> pages_ = [](const std::string& target) -> Reply {
    const bool orders = target.find("stream=orders") != std::string::npos;
    return {200, page(orders ? "o" : "e", orders ? "orders" : "signups", 3, false)};
  };
  // The picture polling asks for a single event, so the tests of it set their own answer here.
  std::function<Reply(const std::string&)> eventAnswer_ = [](const std::string&) -> Reply {
    return {404, "{}"};
  };
  std::function<Reply(const std::string&)> userAnswer_ = [](const std::string&) -> Reply {
    return {200, json{{"user", {{"id", "42"}, {"uuid", "u-42"}, {"display_as", "Ada"}}},
                      {"streams", {{{"name", "signups"}, {"event_count", 3}}}}}
                     .dump()};
  };
};

TEST_F(EventsScreenTest, AHandedOverStreamAndEventOpenOnceTheFirstFrameIsDrawn) {
  auto handed = std::make_shared<const EventModel>(EventModel::fromJson(event("o7", "orders")));
  open("orders", handed);
  EXPECT_FALSE(feed().selected()) << "nothing opens before the first frame";
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen(); }));
  EXPECT_EQ(feed().selected()->id(), "o7");
  EXPECT_EQ(feed().title().get_text(), "#orders");
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
  EXPECT_FALSE(screen_->feedSelected());
  ASSERT_EQ(screen_->streamList().rowCount(), 2u);
  settle();
  EXPECT_TRUE(streamRow(0).selected());
  EXPECT_EQ(streamRow(0).label().get_text(), "#orders");
  EXPECT_EQ(streamRow(0).count().get_text(), "12");
  EXPECT_EQ(streamRow(1).count().get_text(), "0");
  waitForFeed();
  // One request, although a stream and an event were handed over: the feed loads for the stream
  // straight away instead of loading everything first.
  EXPECT_EQ(pageRequests(), (std::vector<std::string>{"stream=orders&page=1"}));

  // A newer hand-over on the same stream opens its event and reloads.
  auto newer = std::make_shared<const EventModel>(EventModel::fromJson(event("o8", "orders")));
  screen_->reconfigure("orders", newer);
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return panelOpen() && feed().selected() && feed().selected()->id() == "o8"; }));
  waitForFeed();
  EXPECT_EQ(pageRequests().size(), 2u);
  // The same hand-over again is not a new one.
  screen_->reconfigure("orders", newer);
  // Nothing is expected to happen, so there is no condition to wait for; settling gives a wrong
  // further reload the time to show in the count.
  settle();
  EXPECT_EQ(pageRequests().size(), 2u);
}

TEST_F(EventsScreenTest, TenThousandStreamsBuildOnlyTheRowsInViewAndTheLastOneOpens) {
  json many = json::array();
  for (int i = 0; i < 10000; ++i)
    many.push_back({{"name", "s" + std::to_string(i)}, {"event_count", i}});
  streams_ = {200, json{{"streams", many}}.dump()};
  open();
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
  waitForFeed();
  ASSERT_EQ(screen_->streamsState(), PageState::content);
  ASSERT_EQ(screen_->streamList().rowCount(), 10000u);
  EXPECT_EQ(streamRow(0).label().get_text(), "#s0");
  // A limit instead of an exact number, as the number of rows built depends on the height of the
  // column. What matters is that it does not grow with the 10,000 streams.
  EXPECT_LE(screen_->streamList().rowWidgetCount(), 100u);
  EXPECT_LE(testing::countWidgets(*screen_), 1500u);

  // End reaches the last stream, and Enter shows its events.
  window_->present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_->is_active(); }));
  streamItem(0).grab_focus();
  press(GDK_KEY_End);
  settle();
  ASSERT_EQ(screen_->streamList().focusedIndex(), 9999u);
  // The count equals the index by construction, so 9999 proves that the row was filled for the
  // last stream.
  EXPECT_EQ(streamRow(9999).count().get_text(), "9999");
  press(GDK_KEY_Return);
  EXPECT_EQ(screen_->selectedStream(), "s9999");
  EXPECT_EQ(feed().title().get_text(), "#s9999");
  settle();
  EXPECT_TRUE(streamRow(9999).selected());
  EXPECT_LE(screen_->streamList().rowWidgetCount(), 100u);
}

TEST_F(EventsScreenTest, AHandedOverEventWaitsUntilTheScreenIsOnShow) {
  auto handed = std::make_shared<const EventModel>(EventModel::fromJson(event("o7", "orders")));
  // Built but in no window yet. Draining the main loop gives an idle callback or timer that is due
  // its chance, so the check after it shows that the opening hangs on being drawn and not just on
  // time.
  auto built = std::make_unique<EventsScreen>(context_, "orders", handed);
  EventsScreen& screen = *built;
  testing::drainMainLoop();
  EXPECT_FALSE(screen.feed().selected()) << "opened before any frame showed the screen";
  navigator_.setPage(screen);
  showInWindow(std::move(built), 1200, 800, &navigator_.widget());
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen(); }));
  EXPECT_EQ(feed().selected()->id(), "o7");
}

TEST_F(EventsScreenTest, FurtherPagesAppendOneAtATimeAndAFailedOneKeepsTheList) {
  std::vector<Reply> answers = {
      {200, page("a", "signups", 100, true)}, {.hang = true}, {500, R"({"error":"down"})"}};
  std::size_t next = 0;
  // Each request takes the next answer and the last one repeats, so page 1 comes at once, page 2
  // is held, and page 3 and any later one fail.
  pages_ = [&](const std::string&) { return answers[std::min(next++, answers.size() - 1)]; };
  open();
  waitForFeed();
  EXPECT_EQ(feed().state(), PageState::content);
  EXPECT_EQ(feed().list().rowCount(), 100u);
  ASSERT_TRUE(feed().loadMoreButton().get_visible());

  // A second click while the page loads asks for nothing more.
  feed().list().scrollToIndex(99);
  feed().loadMoreButton().clicked();
  // The click meets a load in flight and has to be dropped; queued, it would ask for page 3 or for
  // page 2 twice.
  feed().loadMoreButton().clicked();
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  EXPECT_EQ(pageRequests(), (std::vector<std::string>{"page=1", "page=2"}));
  EXPECT_EQ(feed().state(), PageState::content) << "the list stays while a further page loads";
  server_.releaseHeld({200, page("b", "signups", 100, true)});
  waitForFeed();
  EXPECT_EQ(feed().list().rowCount(), 200u);
  // Page 1 filled 0 to 99, so index 100 is the first of the second page: appended in order and not
  // replacing.
  EXPECT_EQ(feed().events()[100].id(), "b0");

  feed().loadMoreButton().clicked();
  // Page 3 is answered with a 500. The 200 cards and the content state stay, as a failed further
  // page takes nothing away from what is shown.
  waitForFeed();
  EXPECT_EQ(pageRequests().back(), "page=3");
  EXPECT_EQ(feed().list().rowCount(), 200u);
  EXPECT_EQ(feed().state(), PageState::content);
  EXPECT_TRUE(feed().loadMoreButton().get_visible()) << "Load more stays offered";
}

TEST_F(EventsScreenTest, StreamsChosenDuringALoadCancelTheOvertakenPagesOnTheWire) {
  // The clock stands still, so no time limit closes a connection: only a
  // cancel does. It outlives the test: a request the screen's pictures leave
  // out settles on it after the test has ended.
  static testing::ManualTimerSource timers;
  ScopedTimerSource useTimers(timers);
  pages_ = [](const std::string&) { return Reply{.hang = true}; };
  open();
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));

  click(streamItem(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.abandonedRequests().size() == 1; }));
  EXPECT_EQ(server_.abandonedRequests()[0].target.find("stream="), std::string::npos)
      << "the feed's page goes first";
  click(streamItem(1));
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.abandonedRequests().size() == 2; }));
  EXPECT_NE(server_.abandonedRequests()[1].target.find("stream=orders"), std::string::npos);
  // A request the client gave up still counts as held: the two abandoned ones and the newest make
  // three.
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 3; }));

  // The newest page still lands.
  server_.releaseEachHeld([](const testing::RecordedRequest& request) {
    // The overtaken pages are answered too, with events of a stream called other, so their ids
    // would give them away if the feed took them.
    const bool signups = request.target.find("stream=signups") != std::string::npos;
    return Reply{200, page(signups ? "s" : "x", signups ? "signups" : "other", 2, false)};
  });
  waitForFeed();
  EXPECT_EQ(feed().title().get_text(), "#signups");
  ASSERT_EQ(feed().events().size(), 2u);
  EXPECT_EQ(feed().events()[0].id(), "s0");
  EXPECT_EQ(server_.abandonedRequests().size(), 2u) << "the newest page was waited for";
}

TEST_F(EventsScreenTest, AStreamChosenDuringALoadNeverShowsTheOldStreamsEvents) {
  pages_ = [](const std::string&) { return Reply{.hang = true}; };
  open();
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
  click(streamItem(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 2; }));
  EXPECT_EQ(feed().title().get_text(), "#orders");
  ASSERT_NE(feed().deleteStreamButton(), nullptr);

  // The stream's answer first, then the feed's late one.
  server_.releaseHeldAt(1, {200, page("o", "orders", 2, false)});
  waitForFeed();
  // Requests are numbered by arrival, so 0 is the feed's page, still held after the stream's at 1
  // was answered. Its signups events must be thrown away although they arrive last.
  server_.releaseHeldAt(0, {200, page("e", "signups", 3, false)});
  testing::drainMainLoop();
  ASSERT_EQ(feed().events().size(), 2u);
  EXPECT_EQ(feed().events()[0].stream(), "orders");
  EXPECT_EQ(feed().events()[1].stream(), "orders");

  // Back to the feed: no delete button, all streams again.
  pages_ = [](const std::string&) { return Reply{200, page("e", "signups", 3, false)}; };
  click(screen_->feedItem());
  waitForFeed();
  EXPECT_EQ(feed().title().get_text(), "Feed");
  EXPECT_EQ(feed().deleteStreamButton(), nullptr);
}

TEST_F(EventsScreenTest, CardsOpenAndSwitchThePanelAndTheOpenCardOrEscapeClosesIt) {
  open();
  waitForFeed();
  press(GDK_KEY_Escape);
  EXPECT_TRUE(panelClosed()) << "Escape with nothing open does nothing";

  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen(); }));
  EXPECT_EQ(feed().selected()->id(), "e0");
  EXPECT_NE(feed().detailPanel(), nullptr);
  EXPECT_TRUE(static_cast<EventCard&>(*feed().list().rowWidget(0)).selected());

  // Another card: out and back in with that event.
  click(card(1));
  // Waiting for the panel alone could end at once, since it is still open with e0; the id makes
  // sure that the switch has happened.
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return panelOpen() && feed().selected() && feed().selected()->id() == "e1"; }));
  EXPECT_FALSE(static_cast<EventCard&>(*feed().list().rowWidget(0)).selected());

  // The open card closes it; so does Escape.
  click(card(1));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
  click(card(2));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen(); }));
  press(GDK_KEY_Escape);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));

  // Enter on a focused card opens it too.
  feed().list().focusIndex(1);
  press(GDK_KEY_Return);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen(); }));
  EXPECT_EQ(feed().selected()->id(), "e1");
}

TEST_F(EventsScreenTest, AWordWiderThanTheWindowStaysInsideItsCardAndThePanel) {
  // A single word without a break is the hardest case for a wrapping label: if its full length
  // entered the minimum width of a widget, the window would have to grow beyond 1200 to hold it.
  const std::string word(200000, 'W');
  pages_ = [word](const std::string&) -> Reply {
    const json long_ = event("w1", word,
                             {{"title", word},
                              {"ts", word},
                              {"content", word},
                              {"metadata", {{word, word}}},
                              {"user_id", word}});
    // A braced list turns into a JSON object only if every element is a pair that starts with a
    // string. These two are objects themselves, so the list becomes an array.
    return {200, json{{"events", {long_, event("e1", "signups")}}, {"has_more", false}}.dump()};
  };
  open();
  waitForFeed();
  EXPECT_EQ(window_->get_width(), 1200);
  EXPECT_EQ(testing::widgetsPastWidth(*window_, 1200), std::vector<std::string>{});
  // Every wrapping text can wrap without a long search for a break.
  EXPECT_LE(testing::longestUnbrokenRun(*window_), kMaxUnbrokenRun);

  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen(); }));
  settle();
  EXPECT_EQ(window_->get_width(), 1200);
  EXPECT_EQ(testing::widgetsPastWidth(*window_, 1200), std::vector<std::string>{});
  // Every wrapping text can wrap without a long search for a break.
  EXPECT_LE(testing::longestUnbrokenRun(*window_), kMaxUnbrokenRun);
}

TEST_F(EventsScreenTest, AStreamOfAHugeNameHeadsTheFeedInABoundedLine) {
  open(std::string(200000, 'W'));
  // The limit counts bytes and not letters, and the ellipsis that marks the cut takes three bytes
  // in UTF-8 on top of it.
  EXPECT_LE(feed().title().get_text().bytes(), kMaxShownTextBytes + std::string("…").size());
  EXPECT_EQ(testing::widgetsPastWidth(*window_, 1200), std::vector<std::string>{});
}

TEST_F(EventsScreenTest, TabFromTheStreamsColumnReachesACardAndAReloadKeepsItFocused) {
  open();
  waitForFeed();
  // The card whose row holds the keyboard focus.
  const auto focusedCard = [&]() -> std::optional<std::size_t> {
    // The list gives the focus to the frame around a row and not to the card, so the parent is
    // compared. Rows that are out of view have no widget and are passed over.
    Gtk::Widget* focus = window_->get_focus();
    for (std::size_t i = 0; i < feed().list().rowCount(); ++i) {
      Gtk::Widget* row = feed().list().rowWidget(i);
      if (row != nullptr && focus == row->get_parent()) return i;
    }
    return std::nullopt;
  };
  // Tab moves the focus only in a window that has the keyboard.
  window_->present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_->is_active(); }));
  screen_->feedItem().grab_focus();
  press(GDK_KEY_Tab);
  ASSERT_EQ(window_->get_focus(), &streamItem(0)) << "the streams are one stop";
  press(GDK_KEY_Tab);
  ASSERT_EQ(focusedCard(), 0u) << "Tab goes on from the streams into the first card";
  EXPECT_TRUE(window_->get_focus()->has_visible_focus()) << "with its focus ring";

  // Down moves on within the list, so Enter opens the second card, e1, and the focus is expected
  // back on index 1 after closing.
  press(GDK_KEY_Down);
  press(GDK_KEY_Return);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen(); }));
  EXPECT_EQ(feed().selected()->id(), "e1");
  press(GDK_KEY_Escape);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
  ASSERT_EQ(focusedCard(), 1u);

  // F5 brings a new event at the top: the focus stays with e1.
  pages_ = [](const std::string&) -> Reply {
    // With n0 on top e1 moves from index 1 to 2. The focus has to follow the event, as keeping the
    // index would leave it on e0.
    json events = {event("n0", "signups"), event("e0", "signups"), event("e1", "signups")};
    return {200, json{{"events", events}, {"has_more", false}}.dump()};
  };
  press(GDK_KEY_F5);
  // The content is part of the condition, because loading() by itself could still be false if the
  // reload had not started.
  ASSERT_TRUE(testing::iterateUntil([&] {
    return !feed().loading() && feed().events().size() == 3 && feed().events()[0].id() == "n0";
  }));
  settle();
  EXPECT_EQ(focusedCard(), 2u);
  press(GDK_KEY_Return);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen(); }));
  EXPECT_EQ(feed().selected()->id(), "e1");

  // Tab goes on from the card into the open event, Shift+Tab back; Escape
  // in the panel gives the keyboard back to the card.
  press(GDK_KEY_Tab);
  ASSERT_TRUE(window_->get_focus()->is_ancestor(feed().panel()));
  // X11 reports Shift+Tab with this key symbol and not as Tab with a modifier, so the pair is what
  // a real keyboard sends.
  press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  EXPECT_EQ(focusedCard(), 2u);
  press(GDK_KEY_Tab);
  press(GDK_KEY_Escape);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
  EXPECT_EQ(focusedCard(), 2u);
}

TEST_F(EventsScreenTest, StreamsAndCardsShowNoFocusRingAfterAClickOnlyAfterTheKeyboard) {
  open();
  waitForFeed();
  KeyboardFocusRings rings(*window_);
  window_->present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_->is_active(); }));
  screen_->feedItem().grab_focus();
  for (const bool card : {true, false}) {
    // A key first: the toolkit shows rings from then on.
    press(GDK_KEY_Tab);
    ASSERT_TRUE(window_->get_focus_visible());
    // The frame that takes the focus. The click on a card lands on its badge instead, and this->
    // is needed there because the loop variable hides the method card().
    Gtk::Widget& target = card ? *feed().list().rowWidget(0)->get_parent() : streamItem(1);
    click(card ? this->card(0) : target);
    settle();
    EXPECT_TRUE(target.has_focus()) << card;
    EXPECT_FALSE(target.has_visible_focus()) << card;
    // From the second stream Up moves to another row, so the ring is looked for on the widget that
    // has the focus now and not on target.
    press(GDK_KEY_Up);
    EXPECT_TRUE(window_->get_focus()->has_visible_focus()) << "the arrows show it again";
    // The click on the card opened the panel; it is closed before the round with the streams.
    if (card) {
      press(GDK_KEY_Escape);
      ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
    }
  }
}

TEST_F(EventsScreenTest, EscapeClosesTheEventWhereverTheFocusIsInTheSection) {
  open("orders");
  waitForFeed();
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
  const struct {
    const char* name;
    // Functions and not references: the refresh reloads the streams and may rebuild their rows, so
    // the widget is looked up when it is about to be clicked.
    std::function<Gtk::Widget&()> control;
  } controls[] = {
      {"refresh", [&]() -> Gtk::Widget& { return screen_->refreshButton(); }},
      {"selected stream", [&]() -> Gtk::Widget& { return streamItem(0); }},
  };
  for (const auto& control : controls) {
    click(card(0));
    ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen(); })) << control.name;
    // Clicking refresh or the stream that is already chosen takes the focus out of the feed but
    // must leave the event open; Escape then has to work from there.
    click(control.control());
    ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
    ASSERT_TRUE(feed().selected()) << control.name;
    press(GDK_KEY_Escape);
    ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); })) << control.name;
  }

  // From the retry of a failed stream list too.
  streams_ = {500, "{}"};
  click(screen_->refreshButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->streamsState() == PageState::error; }));
  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen(); }));
  click(screen_->retryButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->streamsState() == PageState::error; }));
  // The failed reload hid the button for a moment, and with it the focus.
  EXPECT_NE(window_->get_focus(), nullptr);
  // Pressed without moving the focus first, so it works only if the focus went somewhere inside
  // the section when GTK took it from the hidden button.
  press(GDK_KEY_Escape);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
}

TEST_F(EventsScreenTest, RealtimeEventsReloadTheFeedOnlyForTheStreamShown) {
  testing::runUntilComplete(realtime_->connect());
  ASSERT_TRUE(testing::iterateUntil([&] { return socket_.clientCount() == 1; }));
  open("orders");
  waitForFeed();
  auto push = [&](const std::string& stream) {
    const std::size_t before = realtime_->recentEvents().size();
    socket_.send(json{
        {"type", "notification"},
        {"event_id", "n" + std::to_string(before)},
        {"org_id", "A"},
        {"project_id", "P1"},
        {"stream", stream},
        {"title",
         "New"}}.dump());
    EXPECT_TRUE(
        testing::iterateUntil([&] { return realtime_->recentEvents().size() == before + 1; }));
    testing::drainMainLoop();
  };
  push("signups");
  EXPECT_EQ(pageRequests().size(), 1u) << "another stream's event leaves the feed alone";
  push("orders");
  waitForFeed();
  EXPECT_EQ(pageRequests(),
            (std::vector<std::string>{"stream=orders&page=1", "stream=orders&page=1"}));
  // A status change reloads too, as the newest event still matches.
  realtime_->toggleMute();
  waitForFeed();
  EXPECT_EQ(pageRequests().size(), 3u);

  click(screen_->feedItem());
  waitForFeed();
  push("signups");
  waitForFeed();
  EXPECT_EQ(pageRequests().back(), "page=1");
  // Three from the stream, one for choosing the feed and one for the signups event, which now
  // counts because the feed shows all streams.
  EXPECT_EQ(pageRequests().size(), 5u);
}

TEST_F(EventsScreenTest, ABurstOfRealtimeEventsQueuesOneReloadBehindTheOneInFlight) {
  testing::runUntilComplete(realtime_->connect());
  ASSERT_TRUE(testing::iterateUntil([&] { return socket_.clientCount() == 1; }));
  open();
  waitForFeed();
  pages_ = [](const std::string&) { return Reply{.hang = true}; };
  constexpr int kBurst = 10'000;
  for (int i = 0; i < kBurst; ++i) {
    socket_.send(json{
        {"type", "notification"},
        {"event_id", "n" + std::to_string(i)},
        {"org_id", "A"},
        {"project_id", "P1"},
        {"stream",
         "signups"}}.dump());
  }
  // The newest event stands first, so n9999 in front means that the whole burst has been read.
  // Asking for the id and not the length needs no assumption about how many events the service
  // keeps.
  ASSERT_TRUE(testing::iterateUntil([&] {
    const auto recent = realtime_->recentEvents();
    return !recent.empty() && recent.front().eventId() == "n9999";
  }));
  testing::drainMainLoop();
  // The first entry is the load at opening, the second the reload set off by the start of the
  // burst; the thousands of events after it add no request while that one is unanswered.
  EXPECT_EQ(pageRequests(), (std::vector<std::string>{"page=1", "page=1"}))
      << "one reload in flight, the rest of the burst waits behind it";

  // The reload answers: the events that came meanwhile make one more.
  pages_ = [](const std::string&) { return Reply{200, page("r", "signups", 3, false)}; };
  // The new handler is set before this release, because the queued reload is asked for once the
  // answer lands; with the old one it would be held as well.
  server_.releaseHeld({200, page("h", "signups", 3, false)});
  waitForFeed();
  testing::drainMainLoop();
  EXPECT_EQ(pageRequests().size(), 3u);
  EXPECT_EQ(feed().events()[0].id(), "r0") << "the newest page is shown";
  EXPECT_FALSE(feed().loading()) << "nothing more queued";
}

TEST_F(EventsScreenTest, ARealtimeReloadWhileScrolledKeepsTheCardsInViewWhereTheyAre) {
  connectRealtime();
  pages_ = [](const std::string&) { return Reply{200, pageOf(ids(0, 30), true)}; };
  open();
  waitForFeed();
  // A pointer that happens to rest over the window would count as being on the cards and could
  // change what a reload does, so the window is moved away first.
  ASSERT_TRUE(testing::moveWindowOffThePointer(*window_));
  feed().list().scrollToIndex(10);
  settle();
  const double e10 = onScreen(10);

  // Two new events: the cards stay on screen while page 1 comes.
  pages_ = [](const std::string&) { return Reply{.hang = true}; };
  pushEvent("signups");
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  EXPECT_EQ(feed().state(), PageState::content);
  EXPECT_EQ(feed().events().size(), 30u);
  // Page 1 now holds n1, n0 and e0 to e27. e28 and e29 have slipped off it but stay in the list,
  // so 2 + 30 = 32 events remain and e10 goes from index 10 to 12.
  server_.releaseHeld({200, pageOf(ids(0, 28, {"n1", "n0"}), true)});
  waitForFeed();
  ASSERT_EQ(feed().events().size(), 32u) << "the new ones above, the rest kept";
  EXPECT_EQ(feed().events()[0].id(), "n1");
  EXPECT_EQ(feed().events()[31].id(), "e29");
  EXPECT_EQ(feed().list().firstIndexInView(), 12u);
  // Exact equality is wanted: the scroll offset has to grow by just the height of the two cards
  // put in above.
  EXPECT_EQ(onScreen(12), e10) << "e10 has not moved on the screen";
  EXPECT_TRUE(feed().newEventsButton().get_visible());
  EXPECT_EQ(feed().newEventsButton().get_label(), "2 new events");

  // Page 2 now starts two events earlier: those are not shown twice.
  pages_ = [](const std::string&) { return Reply{200, pageOf({"e28", "e29", "e30"}, false)}; };
  // Of e28, e29 and e30 only the last is new, so 32 becomes 33, with e28 still at 30 behind n1, n0
  // and e0 to e27.
  feed().loadMoreButton().clicked();
  waitForFeed();
  ASSERT_EQ(feed().events().size(), 33u);
  EXPECT_EQ(feed().events()[30].id(), "e28");
  EXPECT_EQ(feed().events()[32].id(), "e30");

  // From the keyboard: Shift+Tab from a card reaches the button, which leads
  // up to the new events, takes the keyboard there and goes.
  window_->present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_->is_active(); }));
  feed().list().focusIndex(12);
  press(GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  ASSERT_TRUE(feed().newEventsButton().has_focus());
  press(GDK_KEY_Return);
  settle();
  EXPECT_EQ(feed().list().get_vadjustment()->get_value(), 0);
  EXPECT_FALSE(feed().newEventsButton().get_visible());
  // The button hides itself with the focus on it, so the first card has to take the keyboard or it
  // would be lost.
  EXPECT_EQ(feed().list().focusedIndex(), 0u);
  EXPECT_EQ(window_->get_focus(), feed().list().rowWidget(0)->get_parent());
}

TEST_F(EventsScreenTest, ARealtimeReloadUnderThePointerKeepsTheCardsElsewhereAtTheTopReloads) {
  connectRealtime();
  pages_ = [](const std::string&) { return Reply{200, pageOf(ids(0, 20), false)}; };
  open();
  waitForFeed();
  ASSERT_TRUE(testing::moveWindowOffThePointer(*window_));
  Gtk::Widget& first = *feed().list().rowWidget(0);
  // The enter event is made up, as no real pointer is moved. It has to reach the list for
  // pointerInside(), which the next line confirms.
  testing::sendCrossing(first, GDK_ENTER_NOTIFY);
  ASSERT_TRUE(feed().list().pointerInside());
  const double e0 = onScreen(0);

  pages_ = [](const std::string&) { return Reply{200, pageOf(ids(0, 20, {"n0"}), false)}; };
  pushEvent("signups");
  waitForFeed();
  ASSERT_EQ(feed().events().size(), 21u);
  EXPECT_EQ(feed().events()[1].id(), "e0");
  EXPECT_EQ(onScreen(1), e0) << "the card under the pointer stays under it";
  EXPECT_EQ(feed().newEventsButton().get_label(), "1 new event");

  // With the pointer gone and the list back at its top, a new event
  // reloads the feed in view, as a refresh does.
  testing::sendCrossing(*feed().list().rowWidget(1), GDK_LEAVE_NOTIFY);
  ASSERT_FALSE(feed().list().pointerInside());
  click(feed().newEventsButton());
  settle();
  ASSERT_FALSE(feed().newEventsButton().get_visible());
  pages_ = [](const std::string&) { return Reply{.hang = true}; };
  pushEvent("signups");
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  // This time the cards give way to the loading state, while the reload under the pointer kept
  // them. Which of the two happens depends on whether the user is reading: scrolled down or with
  // the pointer on the list.
  EXPECT_EQ(feed().state(), PageState::loading);
  server_.releaseHeld({200, pageOf(ids(0, 20, {"n1", "n0"}), false)});
  waitForFeed();
  EXPECT_EQ(feed().events().size(), 22u);
  EXPECT_EQ(feed().list().get_vadjustment()->get_value(), 0);
  EXPECT_FALSE(feed().newEventsButton().get_visible());
}

TEST_F(EventsScreenTest, ACardsMenuOpensCopiesAndDeletesItsEventFromTheMouseAndTheKeyboard) {
  open("orders");
  waitForFeed();
  window_->present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_->is_active(); }));
  RecyclingList& list = feed().list();

  // A secondary click: the card's menu at the pointer, and the card focused.
  Gtk::Widget& second = card(1);
  settle();
  testing::sendClick(second, GDK_BUTTON_SECONDARY);
  // menu() is asked again after each opening below, so the test does not rely on the same menu
  // object being reused.
  Gtk::Menu* menu = feed().cardMenu().menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(testing::iterateUntil([&] { return menu->get_visible(); }));
  EXPECT_EQ(labels(*menu), (std::vector<std::string>{"Open", "Copy event ID", "Delete…"}));
  EXPECT_EQ(list.focusedIndex(), 1u);
  choose(*menu, "card-menu-open");
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen(); }));
  EXPECT_EQ(feed().selected()->id(), "o1");

  // The Menu key on a focused card starts on the first item; "Open" on the
  // open event leaves it open.
  list.focusIndex(1);
  press(GDK_KEY_Menu);
  menu = feed().cardMenu().menu();
  ASSERT_TRUE(testing::iterateUntil([&] { return menu->get_visible(); }));
  // Opened from the keyboard the menu has an item selected, so that Enter or the arrows work at
  // once.
  EXPECT_EQ(menu->get_selected_item(), testing::findNamed<Gtk::MenuItem>(*menu, "card-menu-open"));
  choose(*menu, "card-menu-open");
  settle();
  EXPECT_TRUE(panelOpen());

  // Shift+F10 on another card: its identifier to the clipboard.
  list.focusIndex(0);
  press(GDK_KEY_F10, GDK_SHIFT_MASK);
  menu = feed().cardMenu().menu();
  ASSERT_TRUE(testing::iterateUntil([&] { return menu->get_visible(); }));
  choose(*menu, "card-menu-copy");
  EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(), "o0");

  // "Delete…" asks first, as the panel's delete does, then drops the card.
  list.focusIndex(2);
  press(GDK_KEY_Menu);
  menu = feed().cardMenu().menu();
  ASSERT_TRUE(testing::iterateUntil([&] { return menu->get_visible(); }));
  choose(*menu, "card-menu-delete");
  ASSERT_TRUE(testing::iterateUntil([&] { return navigator_.dialogCount() == 1; }));
  click(dialogButton("delete"));
  ASSERT_TRUE(testing::iterateUntil([&] { return feed().events().size() == 2; }));
  // o2 was deleted while the panel shows o1, which is why one event goes from the list and the
  // selection stays.
  EXPECT_EQ(requestsTo("/events/o2?org_id=A&project_id=P1", "DELETE"), 1u);
  EXPECT_EQ(feed().selected()->id(), "o1") << "another event's deletion leaves the panel";
}

TEST_F(EventsScreenTest, AnOpenEventWithAPendingPictureIsFetchedAgainUntilItIsReady) {
  testing::ManualTimerSource timers;
  ScopedTimerSource useTimers(timers);
  const json pending = {{"status", "pending"}};
  const json ready = {{"status", "ready"}, {"key_jpg", "event-images/e0/1.jpg"}};
  pages_ = [&](const std::string&) {
    return Reply{
        200, json{{"events",
                   {event("e0", "signups", {{"event_images", {pending}}}), event("e1", "signups")}}}
                 .dump()};
  };
  int polls = 0;
  eventAnswer_ = [&](const std::string& target) -> Reply {
    EXPECT_EQ(target, std::string("events/e0?") + kSelection);
    ++polls;
    // The three answers differ by the count: a 500, then pending, then ready. The polling has to
    // survive the first, as an error says nothing about the picture.
    if (polls == 1) return {500, "{}"};
    json images = json::array({polls < 3 ? pending : ready});
    return {200, json{{"event", event("e0", "signups", {{"event_images", images}})}}.dump()};
  };
  open();
  waitForFeed();
  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return feed().polling(); }));

  // A failed tick and a still-pending answer keep it going; ready stops it.
  for (int tick = 1; tick <= 3; ++tick) {
    // Two seconds bring one poll. Waiting for it inside the loop keeps the next tick from falling
    // into a poll that is still unanswered.
    timers.advance(2s);
    ASSERT_TRUE(testing::iterateUntil([&] { return polls == tick; }));
    testing::drainMainLoop();
  }
  EXPECT_FALSE(feed().polling());
  EXPECT_EQ(feed().selected()->images()[0].status(), "ready");
  EXPECT_EQ(feed().events()[0].images()[0].status(), "pending") << "the card keeps its copy";
  // Room for five more ticks, in which a polling that had not stopped would raise the count.
  timers.advance(10s);
  testing::drainMainLoop();
  EXPECT_EQ(polls, 3);

  // Closing the panel stops a poll that is still running.
  polls = 0;
  // The first click closes the open event. Opening it again starts from the card's copy, which
  // still says pending, and so the polling starts anew.
  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return feed().polling(); }));
  press(GDK_KEY_Escape);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
  EXPECT_FALSE(feed().polling());
  timers.advance(10s);
  testing::drainMainLoop();
  EXPECT_EQ(polls, 0);
  // The thumbnail's download keeps its time limit on this test's timer source.
  EXPECT_TRUE(testing::iterateUntil([] { return detail::pictureDownloadsInFlight() == 0; }));
}

TEST_F(EventsScreenTest, AnOlderPollAnswerNeverUndoesANewerOne) {
  testing::ManualTimerSource timers;
  ScopedTimerSource useTimers(timers);
  const json pending = {{"status", "pending"}};
  const json ready = {{"status", "ready"}, {"key_jpg", "event-images/e0/1.jpg"}};
  auto withImage = [&](const json& image) {
    return json{{"event", event("e0", "signups", {{"event_images", {image}}})}}.dump();
  };
  pages_ = [&](const std::string&) {
    return Reply{200,
                 json{{"events", {event("e0", "signups", {{"event_images", {pending}}})}}}.dump()};
  };
  eventAnswer_ = [](const std::string&) { return Reply{.hang = true}; };
  open();
  waitForFeed();
  auto shown = [&] { return feed().selected()->images()[0].status(); };

  // A slow service: ticks keep coming while the first poll is unanswered.
  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return feed().polling(); }));
  timers.advance(2s);
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  // These two ticks find the first poll unanswered and must not send another, so one request stays
  // held.
  timers.advance(2s);
  timers.advance(2s);
  testing::drainMainLoop();
  // Newest first: the latest asked says ready, any older one still pending.
  const std::size_t held = server_.heldCount();
  // Counts down without an unsigned index going below zero. Releasing from the end keeps the lower
  // positions valid. With one request held it is also the newest and gets ready.
  for (std::size_t i = held; i-- > 0;) {
    server_.releaseHeldAt(i, {200, withImage(i + 1 == held ? ready : pending)});
    testing::drainMainLoop();
  }
  ASSERT_TRUE(testing::iterateUntil([&] { return !feed().polling(); }));
  settle();
  EXPECT_EQ(shown(), "ready");
  EXPECT_EQ(server_.heldCount(), 0u) << "a tick asked again while a poll was unanswered";

  // Closed and opened again while a poll is out: the new polling's answer
  // comes first, the old one's after it is dropped.
  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return feed().polling(); }));
  timers.advance(2s);
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return feed().polling(); }));
  // Now two polls are out: position 0 belongs to the polling that ended with the panel, position 1
  // to the present one.
  timers.advance(2s);
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 2; }));
  server_.releaseHeldAt(1, {200, withImage(ready)});
  ASSERT_TRUE(testing::iterateUntil([&] { return !feed().polling(); }));
  // The late answer still says pending. Taken over, it would undo the ready picture, and there
  // would be no polling left to correct it.
  server_.releaseHeldAt(0, {200, withImage(pending)});
  settle();
  settle();
  EXPECT_EQ(shown(), "ready");
  EXPECT_FALSE(feed().polling());
  // The thumbnail's download keeps its time limit on this test's timer source.
  EXPECT_TRUE(testing::iterateUntil([] { return detail::pictureDownloadsInFlight() == 0; }));
}

TEST_F(EventsScreenTest, DeletingAsksFirstAndThenDropsTheEventOrTheStream) {
  open("orders");
  waitForFeed();
  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen(); }));

  // Cancel changes nothing.
  detach(feed()._deleteEvent(feed().events()[0]));
  // The deletion waits for the dialog, so it was detached: awaiting it here would block before the
  // test could press a button.
  ASSERT_TRUE(testing::iterateUntil([&] { return navigator_.dialogCount() == 1; }));
  EXPECT_EQ(testing::findNamed<Gtk::Label>(navigator_.widget(), "delete-message")->get_text(),
            localizations_->deleteEventMessage());
  click(dialogButton("cancel"));
  ASSERT_TRUE(testing::iterateUntil([&] { return navigator_.dialogCount() == 0; }));
  EXPECT_EQ(requestsTo("/events/", "DELETE"), 0u);
  EXPECT_TRUE(feed().selected());

  // Delete closes the panel and drops the card.
  detach(feed()._deleteEvent(feed().events()[0]));
  ASSERT_TRUE(testing::iterateUntil([&] { return navigator_.dialogCount() == 1; }));
  click(dialogButton("delete"));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
  // The last request is the deletion: the card is dropped from the list in memory, without loading
  // the page again.
  EXPECT_EQ(server_.requests().back().method, "DELETE");
  EXPECT_EQ(requestsTo("/events/o0?org_id=A&project_id=P1", "DELETE"), 1u);
  ASSERT_EQ(feed().events().size(), 2u);
  EXPECT_EQ(feed().events()[0].id(), "o1");
  EXPECT_EQ(feed().list().rowCount(), 2u);

  // The selected stream: confirmed, deleted, then the feed and a fresh list.
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
  // Counted after the column has finished loading, so the one further request can be put down to
  // the deletion.
  const std::size_t streamLoads = requestsTo("/streams?");
  click(*feed().deleteStreamButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return navigator_.dialogCount() == 1; }));
  EXPECT_EQ(testing::findNamed<Gtk::Label>(navigator_.widget(), "delete-message")->get_text(),
            "All events in \"#orders\" will be permanently deleted.");
  click(dialogButton("delete"));
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->feedSelected(); }));
  EXPECT_EQ(requestsTo("/streams/orders?org_id=A&project_id=P1", "DELETE"), 1u);
  ASSERT_TRUE(testing::iterateUntil([&] { return requestsTo("/streams?") == streamLoads + 1; }));
}

TEST_F(EventsScreenTest, TheStreamsColumnKeepsOnlyItsNewestAnswer) {
  const std::string both = R"({"streams":[{"name":"orders"},{"name":"signups"}]})";
  const std::string signupsOnly = R"({"streams":[{"name":"signups"}]})";
  streams_ = {.hang = true};
  open();
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  click(screen_->refreshButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 2; }));

  // The first load's late answer neither lands nor stops the spinner.
  server_.releaseHeldAt(0, {200, both});
  testing::drainMainLoop();
  EXPECT_TRUE(screen_->loading());
  EXPECT_EQ(screen_->streamsState(), PageState::loading);
  // Answering position 0 moved the second request up, so this is the refresh and no longer the
  // first load.
  server_.releaseHeldAt(0, {200, signupsOnly});
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
  ASSERT_EQ(screen_->streams().size(), 1u);

  // A refresh overtaken by a deletion's reload: the deleted stream stays gone.
  streams_ = {200, both};
  click(screen_->refreshButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->streams().size() == 2u; }));
  // The delete button belongs to a chosen stream, so orders is selected before its deletion.
  click(streamItem(0));
  streams_ = {.hang = true};
  click(screen_->refreshButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  click(*feed().deleteStreamButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return navigator_.dialogCount() == 1; }));
  click(dialogButton("delete"));
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 2; }));
  // Position 0 is the refresh, 1 the reload after the deletion. The DELETE itself is answered at
  // once by answer() and is not among the held ones.
  server_.releaseHeldAt(1, {200, signupsOnly});
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
  // This answer belongs to a request from before the deletion and still lists orders; accepting it
  // because it comes last would bring the stream back.
  server_.releaseHeldAt(0, {200, both});
  testing::drainMainLoop();
  ASSERT_EQ(screen_->streams().size(), 1u);
  EXPECT_EQ(screen_->streams()[0].name(), "signups");
  EXPECT_FALSE(screen_->loading());
}

// Without a browser, or with one that fails to start, the docs link says so
// over the window and offers its address to copy.
TEST_F(EventsScreenTest, ADocsLinkNoBrowserOpensShowsItsAddressToCopy) {
  // The interface's navigator, as the root's is.
  struct Attached {
    ViewContext& context;
    // Attached in the constructor and detached in the destructor, so that a failing ASSERT, which
    // returns from the test, does not leave the key attached to this context.
    explicit Attached(ViewContext& c) : context(c) { _navigatorKey().attach(&context); }
    ~Attached() { _navigatorKey().detach(&context); }
  } attached{context_};
  streams_ = {200, R"({"streams":[]})"};
  open();
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->streamsState() == PageState::empty; }));
  const struct {
    bool hasBrowser;
    bool starts;
  } desktops[] = {{false, false}, {true, false}};
  // One desktop has no browser, the other has one that does not start. Both must end in the same
  // alert.
  for (const auto& desktop : desktops) {
    launcher_->hasBrowser = desktop.hasBrowser;
    launcher_->browserStarts = desktop.starts;
    click(screen_->documentationButton());
    ASSERT_TRUE(testing::iterateUntil([&] { return navigator_.dialogCount() == 1; }));
    auto* address = testing::findNamed<Gtk::Label>(navigator_.widget(), "link-failed-address");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->get_text(), prodSiteUrl("/docs"));
    EXPECT_TRUE(address->get_selectable());
    auto* title = testing::findWidget<Gtk::Label>(navigator_.widget(), [](Gtk::Widget& widget) {
      auto* label = dynamic_cast<Gtk::Label*>(&widget);
      return label != nullptr && label->get_text() == "Couldn't open the link";
    });
    EXPECT_NE(title, nullptr);
    click(dialogButton("copy-link"));
    // The next round waits for a count of one, so a dialog left over here would satisfy it too
    // early.
    EXPECT_EQ(navigator_.dialogCount(), 0u) << "copied, the alert is done";
    EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(), prodSiteUrl("/docs"));
  }
}

TEST_F(EventsScreenTest, TheStreamsColumnOffersRetryAfterAFailureAndTheDocsWhenEmpty) {
  streams_ = {500, R"({"error":"down"})"};
  open();
  ASSERT_TRUE(testing::iterateUntil([&] { return !screen_->loading(); }));
  EXPECT_EQ(screen_->streamsState(), PageState::error);

  streams_ = {200, R"({"streams":[]})"};
  click(screen_->retryButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->streamsState() == PageState::empty; }));
  click(screen_->documentationButton());
  ASSERT_EQ(launcher_->launched.size(), 1u);
  EXPECT_EQ(launcher_->launched[0], prodSiteUrl("/docs"));

  // The feed's own states: an empty feed, then a failed one with retry.
  waitForFeed();
  // The feed has its own request and state: it has loaded events although the column failed and
  // then came back empty.
  EXPECT_EQ(feed().state(), PageState::content);
  pages_ = [](const std::string&) { return Reply{200, R"({"events":[]})"}; };
  detach(feed()._refresh());
  waitForFeed();
  EXPECT_EQ(feed().state(), PageState::empty);
  pages_ = [](const std::string&) { return Reply{500, "{}"}; };
  detach(feed()._refresh());
  waitForFeed();
  EXPECT_EQ(feed().state(), PageState::error);
  pages_ = [](const std::string&) { return Reply{200, page("e", "signups", 1, false)}; };
  click(feed().retryButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return feed().state() == PageState::content; }));
}

TEST_F(EventsScreenTest, AnEventsUserOpensInThePanelAndBackReturnsToTheSameEvent) {
  pages_ = [](const std::string&) {
    json events = json::array();
    // The id is a number here and a string in the tests further down; the panel goes by the uuid
    // in either case.
    for (const char* id : {"e0", "e1"}) {
      events.push_back(event(id, "signups", {{"user_id", 42}, {"user_uuid", "u-42"}}));
    }
    return Reply{200, json{{"events", events}}.dump()};
  };
  open();
  waitForFeed();
  click(card(1));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen() && feed().detailPanel(); }));

  // The user card opens the user in the panel; the event stays underneath.
  click(feed().detailPanel()->userCard());
  // panelOpen() may still hold from the event, so the wait also asks which content the panel has.
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen() && feed().userPanel(); }));
  UserDetailPanel& user = *feed().userPanel();
  EXPECT_EQ(user.userUuid(), "u-42");
  EXPECT_EQ(feed().selected()->id(), "e1");
  ASSERT_TRUE(testing::iterateUntil([&] { return !user.loading(); }));
  EXPECT_EQ(user.titleLabel().get_text(), "Ada");
  EXPECT_EQ(user.state(), PageState::content);
  // This target has user= after the selection, which pageRequests() leaves out, so the page counts
  // below are about the feed alone.
  EXPECT_EQ(requestsTo("/events?org_id=A&project_id=P1&user=u-42&page=1"), 1u);

  // F5 reloads the user panel, not the feed behind it.
  const std::size_t pages = pageRequests().size();
  const std::size_t userLoads = requestsTo("/users/u-42?");
  press(GDK_KEY_F5);
  ASSERT_TRUE(testing::iterateUntil([&] { return requestsTo("/users/u-42?") == userLoads + 1; }));
  testing::drainMainLoop();
  EXPECT_EQ(pageRequests().size(), pages);

  // Back returns to the same event.
  click(user.backButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen() && feed().detailPanel(); }));
  EXPECT_FALSE(feed().openUserUuid());
  EXPECT_EQ(feed().detailPanel()->event().id(), "e1");

  // An event of the user opens in the feed's panel.
  click(feed().detailPanel()->userCard());
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen() && feed().userPanel(); }));
  ASSERT_TRUE(testing::iterateUntil([&] { return feed().userPanel()->events().size() == 2u; }));
  settle();
  // pages_ gives the same two events whatever is asked, so the user's first tile is e0, a
  // different event from the one the panel came from.
  click(feed().userPanel()->body().eventTiles()[0]->row());
  ASSERT_TRUE(testing::iterateUntil(
      [&] { return panelOpen() && feed().detailPanel() && feed().selected()->id() == "e0"; }));

  // Closing from the user panel closes the whole panel.
  click(feed().detailPanel()->userCard());
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen() && feed().userPanel(); }));
  click(feed().userPanel()->closeButton());
  ASSERT_TRUE(testing::iterateUntil([&] { return panelClosed(); }));
  // Closing clears the user as well as the selected event, so nothing of the user panel is left to
  // go back to.
  EXPECT_FALSE(feed().openUserUuid());
}

TEST_F(EventsScreenTest, TheUserPanelShowsTheKeyWhileLoadingAndTheFailureWhenTheUserFails) {
  pages_ = [](const std::string&) {
    return Reply{
        200, json{{"events", {event("e0", "signups", {{"user_id", "7"}, {"user_uuid", "u-7"}})}}}
                 .dump()};
  };
  userAnswer_ = [](const std::string&) { return Reply{.hang = true}; };
  open();
  waitForFeed();
  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen() && feed().detailPanel(); }));
  // The card's own name request is held as well.
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  click(feed().detailPanel()->userCard());
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen() && feed().userPanel(); }));
  UserDetailPanel& user = *feed().userPanel();
  // Until the user's name is known the uuid stands in as the title, and it stays there after the
  // failure.
  EXPECT_EQ(user.titleLabel().get_text(), "u-7");
  EXPECT_EQ(user.state(), PageState::loading);
  // The panel shares the card's request for the same user rather than
  // asking again; its failure reaches both.
  testing::drainMainLoop();
  EXPECT_EQ(server_.heldCount(), 1u);
  EXPECT_EQ(requestsTo("/users/u-7?"), 1u);
  // One answer ends the card's and the panel's wait. The error line carries the status and the raw
  // body of the reply.
  server_.releaseHeldAt(0, {500, R"({"error":"boom"})"});
  ASSERT_TRUE(testing::iterateUntil([&] { return user.state() == PageState::error; }));
  EXPECT_EQ(user.errorLabel().get_text(), R"(Exception: API error 500: {"error":"boom"})");
  EXPECT_EQ(user.titleLabel().get_text(), "u-7");
}

TEST_F(EventsScreenTest, TheKeyboardStaysInThePanelFromEventToUserAndBack) {
  pages_ = [](const std::string&) {
    return Reply{
        200, json{{"events", {event("e0", "signups", {{"user_id", "7"}, {"user_uuid", "u-7"}})}}}
                 .dump()};
  };
  open();
  waitForFeed();
  window_->present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_->is_active(); }));
  const auto inPanel = [&] {
    Gtk::Widget* focus = window_->get_focus();
    // No focus at all is a case of its own: it counts as having left the panel.
    return focus != nullptr && focus->is_ancestor(feed().panel());
  };
  feed().list().focusIndex(0);
  press(GDK_KEY_Return);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen() && feed().detailPanel(); }));

  feed().detailPanel()->userCard().grab_focus();
  press(GDK_KEY_Return);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen() && feed().userPanel(); }));
  EXPECT_TRUE(testing::iterateUntil(inPanel)) << "the user's panel takes the keyboard";

  // Return on the back button makes the button itself disappear with its panel, so the focus has
  // to move on to the event's content.
  feed().userPanel()->backButton().grab_focus();
  press(GDK_KEY_Return);
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen() && feed().detailPanel(); }));
  EXPECT_TRUE(testing::iterateUntil(inPanel)) << "and the event's again";
}

TEST_F(EventsScreenTest, TheUserPanelsLateStreamAndPageAnswersNeverReplaceNewerOnes) {
  pages_ = [](const std::string& target) {
    // Pages of the user are held and those of the feed answered at once; both use the same
    // /events? address and differ by the user parameter.
    if (target.find("user=") != std::string::npos) return Reply{.hang = true};
    return Reply{
        200, json{{"events", {event("e0", "signups", {{"user_id", "7"}, {"user_uuid", "u-7"}})}}}
                 .dump()};
  };
  open();
  waitForFeed();
  click(card(0));
  ASSERT_TRUE(testing::iterateUntil([&] { return panelOpen() && feed().detailPanel(); }));
  click(feed().detailPanel()->userCard());
  ASSERT_TRUE(testing::iterateUntil([&] { return feed().userPanel(); }));
  UserDetailPanel& user = *feed().userPanel();
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  // The true for has_more says that there is a further page to load below.
  server_.releaseHeld({200, page("p", "signups", 2, true)});
  ASSERT_TRUE(testing::iterateUntil([&] { return !user.loading(); }));

  // A further page, then two stream changes, answered newest first.
  detach(user._loadMoreEvents());
  // Each wait lets a request arrive before the next one is sent, which fixes the positions: 0 is
  // the further page, 1 is stream a and 2 is stream b.
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 1; }));
  detach(user._selectStream("a"));
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 2; }));
  detach(user._selectStream("b"));
  ASSERT_TRUE(testing::iterateUntil([&] { return server_.heldCount() == 3; }));
  server_.releaseHeldAt(2, {200, page("b", "b", 1, false)});
  ASSERT_TRUE(testing::iterateUntil([&] { return !user.loading(); }));
  server_.releaseHeldAt(1, {200, page("a", "a", 3, false)});
  // Both late answers are dropped, the further page too: its three events belong to the list
  // before the stream was changed.
  server_.releaseHeldAt(0, {200, page("more", "signups", 3, false)});
  testing::drainMainLoop();
  ASSERT_EQ(user.events().size(), 1u);
  EXPECT_EQ(user.events()[0].id(), "b0");
  EXPECT_EQ(user.selectedStream(), "b");
  // The further page was overtaken and its events dropped, but its flag has to be cleared all the
  // same, or the panel would go on reporting a load.
  EXPECT_FALSE(user.loadingMore());
  EXPECT_EQ(user.body().eventsHeading().get_text(), "#b");
}

}  // namespace
}  // namespace sorvane
