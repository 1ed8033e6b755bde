// The event panel and its chain on a real window over a real navigator,
// against an in-process service, driven by clicks and keys sent through the
// display.
#include "screens/events/event_detail_panel.h"

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "l10n/app_localizations.h"
#include "platform.h"
#include "screens/events/events_panel.h"
#include "services/auth_service.h"
#include "support/input_events.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/recording_url_launcher.h"
#include "support/test_http_server.h"
#include "support/widget_tree.h"
#include "theme/theme.h"
#include "ui/navigator.h"
#include "utils/service_text.h"
#include "widgets/metadata_table.h"
#include "widgets/sv_emoji_image.h"

namespace sorvane {
namespace {

using testing::iterateUntil;
using testing::Reply;

// answer() strips this prefix and requestsTo() puts it back, so the keys of `replies_` are written
// without it. A request for an emoji goes to the bare server address, keeps its whole path and so
// ends in the 404.
constexpr char kApi[] = "/api/v1/app";
// requestsTo() compares the whole request target with this text, so the order of the two
// parameters matters as much as their values.
constexpr char kQuery[] = "org_id=A&project_id=P1";

using testing::sendClick;
using testing::sendClickAt;
using testing::sendKey;

bool hasClass(Gtk::Widget& widget, const char* styleClass) {
  return widget.get_style_context()->has_class(styleClass);
}

// Whether the widget would be seen: it and all its ancestors are visible.
bool shown(Gtk::Widget& widget) {
  // A widget keeps its own visible flag when the row around it is hidden, so the flag alone would
  // call a label in a hidden row shown. The walk ends at the window, which has no parent.
  for (Gtk::Widget* at = &widget; at != nullptr; at = at->get_parent()) {
    if (!at->get_visible()) return false;
  }
  return true;
}

// The key and value texts of a metadata table, row by row.
std::vector<std::pair<std::string, std::string>> tableRows(MetadataTable& table) {
  // Keyed by grid row, so the result runs from top to bottom whatever order the table lists its
  // children in. A row with one label keeps an empty text for the other column.
  std::map<int, std::pair<std::string, std::string>> rows;
  for (Gtk::Widget* cell : table.get_children()) {
    auto* label = dynamic_cast<Gtk::Label*>(cell);
    if (label == nullptr) continue;
    const int top = table.child_property_top_attach(*cell);
    const int left = table.child_property_left_attach(*cell);
    (left == 0 ? rows[top].first : rows[top].second) = label->get_text();
  }
  std::vector<std::pair<std::string, std::string>> ordered;
  ordered.reserve(rows.size());
  for (auto& [top, row] : rows) ordered.push_back(std::move(row));
  return ordered;
}

// The key labels of a metadata table below its header.
std::vector<Gtk::Label*> keyLabels(MetadataTable& table) {
  // Labels come in the order the table lists its children, not sorted by row as in tableRows().
  // That is enough for a check made on each key alone.
  std::vector<Gtk::Label*> keys;
  for (Gtk::Widget* cell : table.get_children()) {
    if (table.child_property_left_attach(*cell) != 0) continue;
    if (table.child_property_top_attach(*cell) == 0) continue;
    if (auto* label = dynamic_cast<Gtk::Label*>(cell)) keys.push_back(label);
  }
  return keys;
}

// Built in order, as the service's metadata must stay.
Json eventJson(const std::string& id) {
  // The smallest event the tests use: no content, pictures, metadata, user or neighbours. A test
  // adds just the fields it is about, so whatever else the panel shows comes from those.
  return {
      {"id", id}, {"title", "Order " + id}, {"stream", "checkout"}, {"ts", "2024-03-05T07:08:09Z"}};
}

// The body of an answer under "/users/". The panel takes the name on its user card from
// `display_as`, as the tests show with "Ada" replacing an identifier.
std::string userReply(const std::string& displayAs) {
  return Json{{"user", {{"id", "42"}, {"display_as", displayAs}}}, {"streams", Json::array()}}
      .dump();
}

// A test fills `replies_`, opens one panel with open(config(event)), and then reads the panel or
// the counters its callbacks write to. Requests are answered from the map as it stands when they
// are handled, so a reply has to be in place before the step that asks for it.
class EventDetailPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform p;
    p.assetsPath = SORVANE_TEST_ASSETS_DIR;
    p.secureStore = testing::keyring();
    p.urlLauncher = launcher_;
    setPlatform(p);
    // The bell is fetched afresh: another test may have cached it.
    if (const auto bell = detail::emojiCachePath(kDefaultEmoji)) g_remove(bell->c_str());
    server_.setHandler([this](const testing::RecordedRequest& request) { return answer(request); });
    auth_ = std::make_shared<AuthService>(testing::keyring(), server_.apiBaseUrl());
    service_ = std::make_shared<EventService>(auth_, server_.apiBaseUrl());
    context_.navigator = &navigator_;
    context_.localizations = english_.get();
    context_.auth = auth_;
    window_.set_default_size(900, 800);
    // Keeps the page at the right edge at the width it asks for, instead of stretching it across
    // the 900 pixels of the window.
    page_.set_halign(Gtk::ALIGN_END);
    navigator_.setPage(page_);
    window_.add(navigator_.widget());
  }

  void TearDown() override {
    // The panel goes first and the main loop is drained next, while the platform is still set.
    // Work the panel left behind thus runs before setPlatform({}) takes the key store and the
    // launcher away.
    close();
    testing::drainMainLoop();
    setPlatform({});
  }

  // Answers from `replies_`, by the path between the API base and the query.
  Reply answer(const testing::RecordedRequest& request) {
    // For example "/api/v1/app/events/e1/context?org_id=A&project_id=P1" becomes
    // "/events/e1/context", which is the key looked up. A path with no entry gets a 404 at once
    // rather than being held, so a test that needs a request to wait must say so with `hang`.
    std::string path = request.target;
    if (path.starts_with(kApi)) path.erase(0, std::string(kApi).size());
    if (const auto query = path.find('?'); query != std::string::npos) path.resize(query);
    if (const auto found = replies_.find(path); found != replies_.end()) return found->second;
    return {404, "{}"};
  }

  // Requests that reached `path` (under the API base).
  [[nodiscard]] int requestsTo(const std::string& path) const {
    int count = 0;
    for (const auto& request : server_.requests()) {
      // The full target has to match, so a request to the right path with a missing or different
      // query is not counted.
      if (request.target == std::string(kApi) + path + "?" + kQuery) ++count;
    }
    return count;
  }

  // A full round trip on the service: whatever the panel asked before it
  // has arrived by then, and answers sent before it have landed.
  void roundTrip() {
    // Used before a check that something did not happen, such as a request count of 0, since there
    // is no condition to wait for there. The entry stays in `replies_`, which does no harm as no
    // test event has this id.
    replies_["/events/sentinel"] = {200, "{}"};
    testing::runUntilComplete(service_->getEvent("sentinel", kQuery));
    testing::drainMainLoop();
  }

  EventDetailPanel::Config config(const Json& event) {
    EventDetailPanel::Config config;
    config.event = EventModel::fromJson(event);
    config.eventService = service_;
    // The callbacks only record what they were given; none of them closes the panel or opens
    // another. A test can therefore click several controls of the same panel in turn and compare
    // the records afterwards.
    config.queryParams = kQuery;
    config.onClose = [this] { ++closed_; };
    config.onDelete = [this] { ++deleted_; };
    config.onOpenEvent = [this](const EventModel& chosen) { opened_.push_back(chosen.id()); };
    config.onOpenUser = [this](const std::string& uuid) { openedUsers_.push_back(uuid); };
    return config;
  }

  // Holds one panel at a time. Tests that open several call close() in between, so that the old
  // panel has left `page_` before the next is packed. Returning only once the panel is mapped lets
  // the caller click it.
  EventDetailPanel& open(EventDetailPanel::Config config) {
    panel_ = std::make_unique<EventDetailPanel>(context_, std::move(config));
    panel_->set_size_request(520, -1);
    page_.pack_start(*panel_, true, true);
    window_.show_all();
    EXPECT_TRUE(iterateUntil([&] { return panel_->get_mapped(); }));
    return *panel_;
  }

  // Lets due work run and waits for a frame to be drawn, so that the
  // windows clicks land on are current.
  void settle() { EXPECT_TRUE(testing::waitForPaintedFrame(window_)); }

  void click(Gtk::Widget& widget) {
    settle();
    sendClick(widget);
  }

  void close() {
    // The panel is taken out of its container before it is destroyed. With no panel this does
    // nothing, so TearDown() can call it after a test that has already closed its own.
    if (panel_) page_.remove(*panel_);
    panel_.reset();
  }

  // Waits for the chain section once the context has been answered.
  ChainSection& chain() {
    // A failed EXPECT does not stop the method, and ASSERT cannot be used in one that returns a
    // value. The exception ends the test instead of letting a null pointer be turned into a
    // reference.
    EXPECT_TRUE(iterateUntil([&] { return panel_->chainSection() != nullptr; }));
    if (panel_->chainSection() == nullptr) throw std::runtime_error("no chain section");
    settle();
    return *panel_->chainSection();
  }

  // Opens the chain dialog with the button and waits until it shows.
  detail::ChainDialog& openChain() {
    // chain() waits for the section, so the button exists before the click. The dialog is looked
    // for under the navigator, not in the panel, and the search is repeated because it may take
    // some turns of the main loop to appear and be mapped.
    click(chain().seeChainButton());
    detail::ChainDialog* dialog = nullptr;
    EXPECT_TRUE(iterateUntil([&] {
      dialog = testing::findNamed<detail::ChainDialog>(navigator_.widget(), "chain-dialog");
      return dialog != nullptr && dialog->get_mapped();
    }));
    if (dialog == nullptr) throw std::runtime_error("no chain dialog");
    return *dialog;
  }

  std::shared_ptr<testing::RecordingUrlLauncher> launcher_ =
      std::make_shared<testing::RecordingUrlLauncher>();
  testing::TestHttpServer server_;
  // Initialised from `server_`, which must therefore stay declared above it. It sends emoji
  // downloads to the test server, where they can be seen among the recorded requests.
  detail::ScopedEmojiObjectsBase emojis_{server_.baseUrl()};
  std::map<std::string, Reply> replies_;
  std::unique_ptr<AppLocalizations> english_ = lookupAppLocalizations(Locale{"en", "", ""});
  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<EventService> service_;
  Navigator navigator_;
  ViewContext context_;
  Gtk::Window window_;
  Gtk::Box page_{Gtk::ORIENTATION_HORIZONTAL};
  // Declared after the page, window, navigator and context it is used with, so it would also be
  // destroyed before them if TearDown() had not already released it.
  std::unique_ptr<EventDetailPanel> panel_;
  int closed_ = 0;
  int deleted_ = 0;
  std::vector<std::string> opened_;
  std::vector<std::string> openedUsers_;
};

TEST_F(EventDetailPanelTest, ShowsTheEventInFull) {
  Json event = eventJson("e1");
  event["content"] = "**Paid** with [card](https://pay.example/c)\n\n- cash back";
  // One picture is ready and one is pending, and the label still reads "IMAGES": a picture counts
  // before it is ready. A single one gives "IMAGE", as the next test shows.
  event["event_images"] =
      Json::array({{{"status", "ready"}, {"key_jpg", "a.jpg"}}, {{"status", "pending"}}});
  // The keys are deliberately out of alphabetical order, so the row check below fails if the table
  // sorts them instead of keeping the order of the event.
  event["metadata"] = {{"zeta", true}, {"amount", 12}, {"plan", "pro"}};
  open(config(event));

  EXPECT_EQ(panel_->titleLabel().get_text(), "Order e1");
  EXPECT_EQ(panel_->streamChip().get_text(), "#checkout");
  EXPECT_TRUE(hasClass(panel_->streamChip(), "sv-monospace"));
  // Neither a background nor a picture: the bell on pale yellow.
  EXPECT_EQ(panel_->iconBadge().color(), kNoPictureBadge);
  // The download starts on its own time, so the request is waited for. It is made at all because
  // SetUp() removed the cached bell; with the file in place there might be nothing to see here.
  EXPECT_TRUE(iterateUntil([&] {
    for (const auto& request : server_.requests()) {
      if (request.target == "/emojis/emoji_u1f514_alone.webp") return true;
    }
    return false;
  }));
  ASSERT_TRUE(shown(panel_->contentRow()));
  ASSERT_FALSE(panel_->content().labels().empty());
  std::vector<std::string> contentTexts;
  for (Gtk::Label* label : panel_->content().labels()) contentTexts.push_back(label->get_text());
  // The Markdown marks are gone from the texts, the link keeps its words but not its address, and
  // the list item gives two labels, one for the dash and one for its text.
  EXPECT_EQ(contentTexts, (std::vector<std::string>{"Paid with card", "-", "cash back"}));
  // Day before month: 2024-03-05 reads 05/03/2024.
  EXPECT_EQ(panel_->dateValue().get_text(), "05/03/2024 07:08:09");
  ASSERT_TRUE(shown(panel_->imagesRow()));
  EXPECT_EQ(panel_->imagesLabel().get_text(), "IMAGES");

  // Everything read-only can be selected and copied.
  for (Gtk::Label* label : {&panel_->titleLabel(), &panel_->streamChip(), &panel_->dateValue(),
                            panel_->content().labels().front()}) {
    EXPECT_TRUE(label->get_selectable()) << label->get_text();
  }

  MetadataTable* table = panel_->metadataTable();
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(shown(panel_->noMetadataLabel()));
  using Row = std::pair<std::string, std::string>;
  EXPECT_EQ(tableRows(*table), (std::vector<Row>{{english_->keyColumn(), english_->valueColumn()},
                                                 {"zeta", "true"},
                                                 {"amount", "12"},
                                                 {"plan", "pro"}}));
  for (Gtk::Label* key : keyLabels(*table)) EXPECT_TRUE(hasClass(*key, "sv-monospace"));

  EXPECT_TRUE(shown(panel_->noUserLabel()));
  EXPECT_FALSE(shown(panel_->userCard()));
}

TEST_F(EventDetailPanelTest, LeavesOutWhatTheEventDoesNotHave) {
  struct Case {
    const char* what;
    Json changes;
    bool contentRow;
    const char* imagesLabel;  // none: no pictures row
    bool metadata;
  };
  // The edges are what count here. An empty content text hides the row, an array is not taken as
  // metadata, and an entry whose value is null is still an entry, so {"a": null} gets a table
  // while {} gets the message.
  const Case cases[] = {
      {"one picture",
       {{"event_images", {{{"status", "ready"}, {"key_jpg", "a.jpg"}}}}},
       false,
       "IMAGE",
       false},
      {"empty content, empty metadata",
       {{"content", ""}, {"metadata", Json::object()}, {"event_images", Json::array()}},
       false,
       nullptr,
       false},
      {"metadata that is no map", {{"metadata", {1, 2}}, {"content", "x"}}, true, nullptr, false},
      {"one metadata entry", {{"metadata", {{"a", nullptr}}}}, false, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json event = eventJson("e1");
    // Fields named in the case replace those of the event and the rest stay, so each case starts
    // from the same plain event.
    event.update(c.changes);
    open(config(event));
    EXPECT_EQ(shown(panel_->contentRow()), c.contentRow);
    EXPECT_EQ(shown(panel_->imagesRow()), c.imagesLabel != nullptr);
    if (c.imagesLabel != nullptr) {
      EXPECT_EQ(panel_->imagesLabel().get_text(), c.imagesLabel);
    }
    EXPECT_EQ(panel_->metadataTable() != nullptr, c.metadata);
    EXPECT_EQ(shown(panel_->noMetadataLabel()), !c.metadata);
    if (!c.metadata) {
      EXPECT_EQ(panel_->noMetadataLabel().get_text(), english_->noMetadataForEvent());
    }
    close();
  }
}

TEST_F(EventDetailPanelTest, AWordWiderThanTheWindowStaysInsideThePanel) {
  // One unbroken word wherever the service sends text.
  const std::string word(200000, 'W');
  Json event = eventJson("e1");
  event["title"] = word;
  event["stream"] = word;
  event["ts"] = word;
  event["content"] = word + "\n\n- **" + word + "**\n\n`" + word + "`";
  event["metadata"] = {{word, word}, {"plan", Json::array({word, word})}};
  event["user_id"] = word;
  event["after"] = "e2";
  // The follower carries the long word too, so the rows of the chain section are measured along
  // with the panel's own texts. The event needs its `after` field, or the context is never asked
  // for.
  replies_["/events/e1/context"] = {
      200, Json{{"after", {{"id", "e2"}, {"title", word}, {"ts", word}}}}.dump()};
  open(config(event));
  chain();
  settle();
  // GTK widens a window whose content needs more than its width. Still being 900 wide shows that
  // no label asked for the full length of its word.
  EXPECT_EQ(window_.get_width(), 900);
  EXPECT_EQ(testing::widgetsPastWidth(window_, 900), std::vector<std::string>{});
  // Every wrapping text can wrap without a long search for a break.
  EXPECT_LE(testing::longestUnbrokenRun(window_), kMaxUnbrokenRun);
}

TEST_F(EventDetailPanelTest, MetadataOfAHundredThousandKeysBuildsABoundedTable) {
  // Filled in place: keyed insertion into an ordered map looks for the key
  // first, which would take the test far longer than the panel.
  Json metadata = Json::object();
  // Works on the container behind the JSON object, where emplace_back does not look for an equal
  // key. The keys must therefore differ by themselves, as "key0" to "key99999" do.
  auto& members = metadata.get_ref<Json::object_t&>();
  for (int i = 0; i < 100000; ++i) members.emplace_back("key" + std::to_string(i), i);
  Json event = eventJson("e1");
  event["metadata"] = metadata;
  open(config(event));
  MetadataTable* table = panel_->metadataTable();
  ASSERT_NE(table, nullptr);
  const auto rows = tableRows(*table);
  // The header, the first keys in their order, and a mark for the rest.
  ASSERT_EQ(rows.size(), MetadataTable::kMaxRows + 2);
  EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"key0", "0"}));
  EXPECT_EQ(rows[MetadataTable::kMaxRows].first,
            "key" + std::to_string(MetadataTable::kMaxRows - 1));
  EXPECT_EQ(rows.back().first, "…");
}

TEST_F(EventDetailPanelTest, TheUserCardShowsTheIdentifierUntilTheServiceNamesTheUser) {
  // Holding the answer keeps the card in its first state long enough to check it: the identifier
  // 42, sent as a number, shown as text in monospace.
  replies_["/users/u-1"] = {.hang = true};
  Json event = eventJson("e1");
  event["user_id"] = 42;
  event["user_uuid"] = "u-1";
  open(config(event));

  detail::UserCard& card = panel_->userCard();
  ASSERT_TRUE(shown(card));
  EXPECT_FALSE(shown(panel_->noUserLabel()));
  EXPECT_EQ(card.nameLabel().get_text(), "42");
  EXPECT_TRUE(hasClass(card.nameLabel(), "sv-monospace"));
  EXPECT_TRUE(card.showsChevron());
  EXPECT_TRUE(card.pressable());

  ASSERT_TRUE(iterateUntil([&] { return server_.heldCount() == 1; }));
  EXPECT_EQ(server_.lastRequest().target, std::string(kApi) + "/users/u-1?" + kQuery);
  server_.releaseHeld({200, userReply("Ada")});
  ASSERT_TRUE(iterateUntil([&] { return card.nameLabel().get_text() == "Ada"; }));
  EXPECT_FALSE(hasClass(card.nameLabel(), "sv-monospace"));

  // A click and the keyboard both open the user.
  click(card);
  EXPECT_EQ(openedUsers_, std::vector<std::string>{"u-1"});
  ASSERT_TRUE(card.is_focus());
  sendKey(card, GDK_KEY_Return);
  EXPECT_EQ(openedUsers_, (std::vector<std::string>{"u-1", "u-1"}));
}

TEST_F(EventDetailPanelTest, AUserWithoutTheServicesIdentifierIsShownButNotOpened) {
  struct Case {
    const char* what;
    Json user;
    bool card;
    const char* name;
    bool opens;
  };
  // Three fields decide three things: `user_id` whether there is a card, `user_uuid` whether it
  // opens, and `user_display_as` its name. A uuid without a `user_id` shows no card at all.
  const Case cases[] = {
      {"no user_id, only a uuid", {{"user_uuid", "u-1"}}, false, nullptr, false},
      {"a user_id alone", {{"user_id", "cust-7"}}, true, "cust-7", false},
      {"a display name",
       {{"user_id", "cust-7"}, {"user_uuid", "u-1"}, {"user_display_as", "Bo"}},
       true,
       "Bo",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json event = eventJson("e1");
    event.update(c.user);
    open(config(event));
    EXPECT_EQ(shown(panel_->userCard()), c.card);
    EXPECT_EQ(shown(panel_->noUserLabel()), !c.card);
    if (c.card) {
      detail::UserCard& card = panel_->userCard();
      EXPECT_EQ(card.nameLabel().get_text(), c.name);
      EXPECT_EQ(card.showsChevron(), c.opens);
      EXPECT_EQ(card.get_can_focus(), c.opens);
      // A card that cannot be opened is clicked as well, to show that nothing is reported. The
      // record is cleared after each case so that the expected size is 0 or 1 and not a running
      // total.
      click(card);
      EXPECT_EQ(openedUsers_.size(), c.opens ? 1u : 0u);
      openedUsers_.clear();
    }
    close();
  }
  // No name had to be asked for: none is missing, or there is no one to ask about.
  roundTrip();
  EXPECT_EQ(requestsTo("/users/u-1"), 0);
}

TEST_F(EventDetailPanelTest, TheHeaderFollowsWhereThePanelWasOpenedFrom) {
  open(config(eventJson("e1")));
  ASSERT_TRUE(shown(panel_->deleteButton()));
  EXPECT_EQ(panel_->deleteButton().get_accessible()->get_name(), english_->delete_());
  EXPECT_TRUE(panel_->closeIcon().path().ends_with("x-close.svg"));
  EXPECT_EQ(panel_->closeButton().get_accessible()->get_name(), english_->a11yClose());
  click(panel_->deleteButton());
  EXPECT_EQ(deleted_, 1);
  click(panel_->closeButton());
  EXPECT_EQ(closed_, 1);
  close();

  // From an end user's page: back, and never delete.
  auto fromUser = config(eventJson("e1"));
  // The delete callback from config() is still set here, so it is this flag alone that hides the
  // button. The last case is the reverse: the flag is off and the missing callback hides it.
  fromUser.fromUser = true;
  open(std::move(fromUser));
  EXPECT_FALSE(shown(panel_->deleteButton()));
  EXPECT_TRUE(panel_->closeIcon().path().ends_with("arrow-narrow-left.svg"));
  EXPECT_EQ(panel_->closeButton().get_accessible()->get_name(), english_->a11yBack());
  close();

  auto noDelete = config(eventJson("e1"));
  noDelete.onDelete = nullptr;
  open(std::move(noDelete));
  EXPECT_FALSE(shown(panel_->deleteButton()));
}

TEST_F(EventDetailPanelTest, AsksForNeighboursOnlyWhenTheEventHasSome) {
  open(config(eventJson("e1")));
  roundTrip();
  EXPECT_EQ(requestsTo("/events/e1/context"), 0);
  EXPECT_EQ(panel_->chainSection(), nullptr);
  close();

  // The event says it has a follower, but the service knows of none.
  replies_["/events/e2/context"] = {200, R"({"before":null,"after":null})"};
  Json event = eventJson("e2");
  event["after"] = "e3";
  open(config(event));
  // Two waits are needed: this one shows that the context was asked for, and the round trip after
  // it lets the empty answer land. Without the second, a missing section could just mean that the
  // answer was not there yet.
  ASSERT_TRUE(iterateUntil([&] { return requestsTo("/events/e2/context") == 1; }));
  roundTrip();
  EXPECT_EQ(panel_->chainSection(), nullptr);
  EXPECT_FALSE(panel_->chainContext().has_value());
}

TEST_F(EventDetailPanelTest, TheChainSectionShowsTheEventBetweenItsNeighbours) {
  // Only a follower, without picture or background of its own.
  replies_["/events/e1/context"] = {200, R"({"after":{"id":"e2","title":"Shipped"}})"};
  Json event = eventJson("e1");
  event["after"] = "e2";
  open(config(event));
  ChainSection& section = chain();
  EXPECT_EQ(section.beforeRow(), nullptr);
  detail::ChainRow& current = section.currentRow();
  EXPECT_EQ(current.title().get_text(), "Order e1");
  EXPECT_DOUBLE_EQ(current.get_opacity(), 1.0);
  // GTK keeps opacity in eight bits.
  EXPECT_EQ(current.badge().color(), kNoPictureBadge);
  ASSERT_NE(section.afterRow(), nullptr);
  EXPECT_EQ(section.afterRow()->title().get_text(), "Shipped");
  // Half of 255 is 127.5, so the stored step reads back about 0.002 away from 0.5, well inside the
  // tolerance.
  EXPECT_NEAR(section.afterRow()->get_opacity(), 0.5, 0.01);
  // A follower with no picture and no background gets this grey, while the event itself with
  // neither gets kNoPictureBadge. The event further down, which has a picture but no background,
  // gets the grey too.
  EXPECT_EQ(section.afterRow()->badge().color(), 0xFFEEF2F4u);
  // The rows come in chain order: the event above its follower.
  EXPECT_LT(current.get_allocation().get_y(), section.afterRow()->get_allocation().get_y());
  EXPECT_EQ(section.seeChainButton().get_label(), english_->seeChain());
  close();

  // A predecessor with its own background; the event has a picture.
  replies_["/events/e5/context"] = {
      200, R"({"before":{"title":"Cart","icon_bg":"#FFE4B5","icon_image":"emoji_u1f6d2.png"}})"};
  Json second = eventJson("e5");
  second["before"] = "e4";
  second["icon_image"] = "emoji_u1f4b3.png";
  open(config(second));
  ChainSection& other = chain();
  ASSERT_NE(other.beforeRow(), nullptr);
  // The colour is opaque alpha followed by the text's digits: "#FFE4B5" becomes 0xFF and then
  // FFE4B5.
  EXPECT_EQ(other.beforeRow()->badge().color(), 0xFFFFE4B5u);
  EXPECT_EQ(other.currentRow().badge().color(), 0xFFEEF2F4u);
  EXPECT_EQ(other.afterRow(), nullptr);
}

TEST_F(EventDetailPanelTest, ARefreshedCopyOfTheEventAsksNothingAgain) {
  replies_["/events/e1/context"] = {200, R"({"after":{"title":"Shipped"}})"};
  replies_["/users/u-1"] = {200, userReply("Ada")};
  Json event = eventJson("e1");
  event["after"] = "e2";
  event["user_id"] = "cust-7";
  event["user_uuid"] = "u-1";
  event["event_images"] = Json::array({{{"status", "pending"}}});
  open(config(event));
  chain();
  ASSERT_TRUE(iterateUntil([&] { return panel_->userCard().nameLabel().get_text() == "Ada"; }));

  // The pictures' polling hands over the same event with new statuses.
  event["event_images"] = Json::array({{{"status", "ready"}, {"key_jpg", "a.jpg"}}});
  event["title"] = "Order e1 (paid)";
  // The id is unchanged, so the panel takes over the new title and pictures but keeps the chain
  // context and the user's name. The checks follow without running the main loop, which shows that
  // neither is dropped and fetched again.
  panel_->reconfigure(config(event));
  EXPECT_EQ(panel_->titleLabel().get_text(), "Order e1 (paid)");
  EXPECT_NE(panel_->chainSection(), nullptr);
  EXPECT_EQ(panel_->chainSection()->currentRow().title().get_text(), "Order e1 (paid)");
  EXPECT_EQ(panel_->userCard().nameLabel().get_text(), "Ada");
  EXPECT_EQ(panel_->imagesLabel().get_text(), "IMAGE");
  roundTrip();
  EXPECT_EQ(requestsTo("/events/e1/context"), 1);
  EXPECT_EQ(requestsTo("/users/u-1"), 1);
}

TEST_F(EventDetailPanelTest, AnotherUsersEventNeverShowsTheFirstUsersName) {
  replies_["/users/u-1"] = {.hang = true};
  replies_["/users/u-2"] = {200, userReply("Second")};
  Json first = eventJson("e1");
  first["user_id"] = "one";
  first["user_uuid"] = "u-1";
  open(config(first));
  ASSERT_TRUE(iterateUntil([&] { return server_.heldCount() == 1; }));

  Json second = eventJson("e2");
  second["user_id"] = "two";
  second["user_uuid"] = "u-2";
  panel_->reconfigure(config(second));
  // The label is taken once and read to the end of the test, through both names. It falls back to
  // "two" as soon as the event changes, before any answer for the second user.
  Gtk::Label& name = panel_->userCard().nameLabel();
  EXPECT_EQ(name.get_text(), "two");
  ASSERT_TRUE(iterateUntil([&] { return name.get_text() == "Second"; }));

  // The first user's name arrives late.
  server_.releaseHeld({200, userReply("First")});
  roundTrip();
  EXPECT_EQ(name.get_text(), "Second");
}

TEST_F(EventDetailPanelTest, ALateContextForTheEarlierEventIsDropped) {
  replies_["/events/e1/context"] = {.hang = true};
  Json first = eventJson("e1");
  first["after"] = "e9";
  open(config(first));
  ASSERT_TRUE(iterateUntil([&] { return server_.heldCount() == 1; }));

  // The new event has no neighbours and asks for no context, so a chain section showing up
  // afterwards could come only from the held answer for e1.
  panel_->reconfigure(config(eventJson("e2")));
  server_.releaseHeld({200, R"({"after":{"title":"Next of e1"}})"});
  roundTrip();
  EXPECT_EQ(panel_->chainSection(), nullptr);
  EXPECT_FALSE(panel_->chainContext().has_value());
}

// Tests here start with openMiddle(), then set the reply for "/events/e2/chain", then open the
// dialog. The reply can wait until then because the chain is asked for when the dialog opens, not
// with the panel.
class ChainDialogTest : public EventDetailPanelTest {
 protected:
  // Opens the panel of e2, which sits between e1 and e3.
  void openMiddle() {
    replies_["/events/e2/context"] = {
        200, R"({"before":{"title":"Order e1"},"after":{"title":"Order e3"}})"};
    Json event = eventJson("e2");
    event["before"] = "e1";
    event["after"] = "e3";
    open(config(event));
    chain();
  }

  // With no id given the field is left out of the answer, not sent as null. The events differ on
  // purpose: e1 has content for a preview, e2 is plain, and e3 has its own background and picture.
  static std::string chainOf(std::optional<std::string> currentId) {
    Json first = eventJson("e1");
    first["content"] = "**Paid**  with\n`card`";
    Json third = eventJson("e3");
    third["icon_bg"] = "#FFE4B5";
    third["icon_image"] = "emoji_u1f4e6.png";
    Json answer = {{"events", {first, eventJson("e2"), third}}};
    if (currentId) answer["current_id"] = *currentId;
    return answer.dump();
  }

  detail::ChainDialog& loadedChain() {
    detail::ChainDialog& dialog = openChain();
    // Waits for loading to end, whichever way it ends. A failed chain returns from here too, so
    // callers check state() themselves where it matters.
    EXPECT_TRUE(iterateUntil([&] { return dialog.state() != PageState::loading; }));
    settle();
    return dialog;
  }

  void waitClosed() {
    ASSERT_TRUE(iterateUntil([&] { return navigator_.dialogCount() == 0; }));
  }

  // The tile of the chain's event at `index`, scrolled into view.
  detail::ChainDialogEventTile& tile(detail::ChainDialog& dialog, std::size_t index) {
    // The list builds widgets for the rows around the view and not for the whole chain, so a row
    // further away has none until it is scrolled to and a frame has been drawn. That is why the
    // row is asked for again below.
    if (dialog.row(index) == nullptr) {
      dialog.list().scrollToIndex(index);
      settle();
    }
    detail::ChainDialogEventTile* found = dialog.row(index);
    EXPECT_NE(found, nullptr) << index;
    return *found;
  }
  // The list's frame around the tile, which takes the clicks and the focus.
  Gtk::Widget& row(detail::ChainDialog& dialog, std::size_t index) {
    return *tile(dialog, index).get_parent();
  }
};

TEST_F(ChainDialogTest, ListsTheChainAndHandsTheChosenEventToTheHost) {
  openMiddle();
  replies_["/events/e2/chain"] = {.hang = true};
  detail::ChainDialog& dialog = openChain();
  EXPECT_EQ(dialog.state(), PageState::loading);
  ASSERT_TRUE(iterateUntil([&] { return server_.heldCount() == 1; }));
  EXPECT_EQ(server_.lastRequest().target, std::string(kApi) + "/events/e2/chain?" + kQuery);
  // The panel was opened on e2 but the service names e3 as current, and e3 is the one highlighted
  // below: the id in the answer wins over the opened event.
  server_.releaseHeld({200, chainOf("e3")});
  ASSERT_TRUE(iterateUntil([&] { return dialog.state() == PageState::content; }));

  settle();
  ASSERT_EQ(dialog.list().rowCount(), 3u);
  std::vector<detail::ChainDialogEventTile*> rows;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < 3; ++i) {
    rows.push_back(&tile(dialog, i));
    ids.push_back(rows.back()->eventId());
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"e1", "e2", "e3"}));
  EXPECT_FALSE(rows[0]->current());
  EXPECT_FALSE(rows[1]->current());
  EXPECT_TRUE(rows[2]->current());
  EXPECT_EQ(rows[0]->title().get_text(), "Order e1");
  EXPECT_EQ(rows[0]->stream().get_text(), "#checkout");
  EXPECT_TRUE(hasClass(rows[0]->stream(), "sv-monospace"));
  EXPECT_EQ(rows[0]->meta().get_text(), " · 05/03/2024");
  EXPECT_TRUE(shown(rows[0]->preview()));
  // The source is "**Paid**  with", a line break and "`card`". The preview drops the marks and
  // folds the double space and the line break into single spaces.
  EXPECT_EQ(rows[0]->preview().get_text(), "Paid with card");
  EXPECT_FALSE(shown(rows[1]->preview()));
  EXPECT_EQ(rows[1]->badge().color(), kNoPictureBadge);
  EXPECT_EQ(rows[2]->badge().color(), 0xFFFFE4B5u);
  EXPECT_LE(dialog.get_allocated_width(), detail::ChainDialog::kMaxWidth);
  EXPECT_LE(dialog.get_allocated_height(), detail::ChainDialog::kMaxHeight);

  settle();
  click(row(dialog, 0));
  waitClosed();
  EXPECT_EQ(opened_, std::vector<std::string>{"e1"});
}

TEST_F(ChainDialogTest, AChainOfTenThousandEventsBuildsOnlyTheRowsInViewAndTheLastOneOpens) {
  openMiddle();
  Json events = Json::array();
  for (int i = 0; i < 10000; ++i) events.push_back(eventJson("c" + std::to_string(i)));
  replies_["/events/e2/chain"] = {200, Json{{"events", events}, {"current_id", "c5"}}.dump()};
  detail::ChainDialog& dialog = loadedChain();
  ASSERT_EQ(dialog.state(), PageState::content);
  ASSERT_EQ(dialog.list().rowCount(), 10000u);
  EXPECT_EQ(tile(dialog, 0).eventId(), "c0");
  EXPECT_TRUE(tile(dialog, 5).current());
  // These limits do not depend on the 10000 events. Building a widget for each would exceed them
  // many times over, and the row count is checked again after the jump to the end.
  EXPECT_LE(dialog.list().rowWidgetCount(), 100u);
  EXPECT_LE(testing::countWidgets(dialog), 1500u);
  EXPECT_LE(dialog.get_allocated_height(), detail::ChainDialog::kMaxHeight);

  // End reaches the last event, and Enter hands it to the host.
  Gtk::Widget& first = row(dialog, 0);
  first.grab_focus();
  sendKey(first, GDK_KEY_End);
  settle();
  ASSERT_EQ(dialog.list().focusedIndex(), 9999u);
  EXPECT_EQ(tile(dialog, 9999).eventId(), "c9999");
  EXPECT_LE(dialog.list().rowWidgetCount(), 100u);
  sendKey(row(dialog, 9999), GDK_KEY_Return);
  waitClosed();
  EXPECT_EQ(opened_, std::vector<std::string>{"c9999"});
}

TEST_F(ChainDialogTest, WithoutACurrentIdTheOpenedEventIsHighlightedAndKeysChoose) {
  openMiddle();
  replies_["/events/e2/chain"] = {200, chainOf(std::nullopt)};
  detail::ChainDialog& dialog = loadedChain();
  ASSERT_EQ(dialog.list().rowCount(), 3u);
  // With no id in the answer the highlight falls to the event the panel shows, e2, which is at
  // index 1.
  EXPECT_TRUE(tile(dialog, 1).current());
  EXPECT_FALSE(tile(dialog, 0).current());

  // The rows are one stop in the Tab order, on the first; the arrows move
  // on to the others.
  Gtk::Widget& first = row(dialog, 0);
  first.grab_focus();
  ASSERT_TRUE(first.is_focus());
  // Both presses name the first row, but the second acts on the row that has the focus by then, so
  // the focus goes from 0 to 1 to 2.
  sendKey(first, GDK_KEY_Down);
  sendKey(first, GDK_KEY_Down);
  Gtk::Widget& last = row(dialog, 2);
  ASSERT_TRUE(last.is_focus());
  EXPECT_EQ(dialog.list().focusedIndex(), 2u);
  sendKey(last, GDK_KEY_space);
  waitClosed();
  EXPECT_EQ(opened_, std::vector<std::string>{"e3"});
}

TEST_F(ChainDialogTest, ClosingWithoutAChoiceOpensNothing) {
  openMiddle();
  replies_["/events/e2/chain"] = {200, chainOf("e2")};
  const std::vector<std::pair<const char*, std::function<void(detail::ChainDialog&)>>> ways = {
      {"close icon", [&](detail::ChainDialog& dialog) { click(dialog.closeButton()); }},
      {"Escape", [&](detail::ChainDialog& dialog) { sendKey(dialog, GDK_KEY_Escape); }},
      {"barrier",
       [&](detail::ChainDialog&) {
         // click() settles by itself, but sendClickAt() is called directly here, so the frame has
         // to be waited for first. The point lies near the window's top left corner, outside the
         // dialog.
         settle();
         sendClickAt(window_, 5, 5);
       }},
  };
  for (const auto& [what, closeIt] : ways) {
    SCOPED_TRACE(what);
    detail::ChainDialog& dialog = loadedChain();
    closeIt(dialog);
    waitClosed();
    EXPECT_TRUE(opened_.empty());
  }
  // Every opening asks the service anew.
  EXPECT_EQ(requestsTo("/events/e2/chain"), 3);
}

TEST_F(ChainDialogTest, AFailedOrEmptyChainShowsTheMessage) {
  openMiddle();
  // A server error and a successful answer with no events end in the same state and message. The
  // reply is replaced before each opening, which asks the service again.
  for (const Reply& reply : {Reply{500, R"({"error":"down"})"}, Reply{200, R"({"events":[]})"}}) {
    SCOPED_TRACE(reply.body);
    replies_["/events/e2/chain"] = reply;
    detail::ChainDialog& dialog = loadedChain();
    EXPECT_EQ(dialog.state(), PageState::error);
    EXPECT_TRUE(shown(dialog.failureLabel()));
    EXPECT_EQ(dialog.failureLabel().get_text(), english_->somethingWentWrongTapToRetry());
    EXPECT_EQ(dialog.list().rowCount(), 0u);
    sendKey(dialog, GDK_KEY_Escape);
    waitClosed();
  }
  EXPECT_TRUE(opened_.empty());
}

TEST_F(ChainDialogTest, AChoiceAfterThePanelHasGoneOpensNothing) {
  openMiddle();
  replies_["/events/e2/chain"] = {200, chainOf("e2")};
  detail::ChainDialog& dialog = loadedChain();
  // The dialog belongs to the navigator, so it outlives the panel that opened it and keeps its
  // rows. The click still closes it, but the panel's callback must no longer be reached.
  close();
  ASSERT_EQ(dialog.list().rowCount(), 3u);
  click(row(dialog, 0));
  waitClosed();
  EXPECT_TRUE(opened_.empty());
}

// The dialog's close button is the square its screen drew, whichever
// screens were built before or after it: the feed, built later, leaves it as
// it is.
TEST_F(ChainDialogTest, TheCloseButtonKeepsItsSquareWhenTheFeedIsBuiltAfter) {
  openMiddle();
  replies_["/events/e2/chain"] = {200, chainOf("e2")};
  detail::ChainDialog& dialog = loadedChain();
  auto* closeButton = testing::findNamed<Gtk::Button>(dialog, "chain-dialog-close");
  ASSERT_NE(closeButton, nullptr);
  ASSERT_EQ(closeButton->get_allocated_width(), 28);

  // The feed is built but never put in the window, and it stays alive until the test ends.
  // Whatever changes the button from here on comes from its being built, not from its layout.
  EventsPanel feed(context_, {.stream = {}, .eventService = service_});
  // Asks for a new measurement. Otherwise the button could simply keep its earlier size and the
  // checks below would prove nothing.
  closeButton->queue_resize();
  settle();
  EXPECT_EQ(closeButton->get_allocated_width(), 28);
  EXPECT_EQ(closeButton->get_allocated_height(), 28);
}

}  // namespace
}  // namespace sorvane
