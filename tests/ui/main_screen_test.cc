// The main screen on a real window: sections, the switch of organization or
// project, and the stream and event a notification hands over.
#include "screens/main_screen.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "screens/events/event_detail_panel.h"
#include "screens/events/events_panel.h"
#include "screens/events/events_screen.h"
#include "screens/settings/settings_screen.h"
#include "shell/shortcuts_window.h"
#include "support/input_events.h"
#include "support/main_loop.h"
#include "support/shortcuts.h"
#include "support/signed_in_fixture.h"
#include "support/test_http_server.h"
#include "support/widget_tree.h"
#include "ui/keyboard_focus_rings.h"

namespace sorvane {
namespace {

using nlohmann::json;
using Section = MainScreen::Section;

const json kUser = {
    {"email", "ada@example.com"},
    {"organizations",
     {{{"id", "A"}, {"name", "Acme"}, {"projects", {{{"id", "A1"}, {"name", "Web"}}}}},
      {{"id", "B"},
       {"name", "Beta"},
       {"projects", {{{"id", "B1"}, {"name", "Shop"}}, {{"id", "B2"}, {"name", "App"}}}}}}}};

class MainScreenTest
    : public testing::SignedInScreenTest<MainScreen, testing::Placement::beneathDialogs> {
 protected:
  testing::Reply answer(const testing::RecordedRequest&) override { return {200, "{}"}; }

  void signIn(const json& user) {
    user_ = user;
    logIn();
    openScreen(1100, 700);
  }

  [[nodiscard]] std::string shown() const { return screen_->content()->get_name(); }

  // Marks the content now shown, to tell later whether it is still the same.
  void mark() { screen_->content()->set_data("marked", this); }
  [[nodiscard]] bool stillMarked() const { return screen_->content()->get_data("marked") == this; }
};

TEST_F(MainScreenTest, SidebarEntriesChooseTheSection) {
  signIn(kUser);
  EXPECT_EQ(shown(), "section-dashboard");
  const struct {
    Section section;
    const char* content;
    const char* label;
  } entries[] = {{Section::events, "section-events", "Events"},
                 {Section::users, "section-users", "Users"},
                 {Section::metrics, "section-metrics", "Metrics"},
                 {Section::settings, "section-settings", "Settings"},
                 {Section::dashboard, "section-dashboard", "Dashboard"}};
  for (const auto& entry : entries) {
    Gtk::Button& item = screen_->navItem(entry.section);
    item.clicked();
    EXPECT_EQ(shown(), entry.content);
    EXPECT_EQ(item.get_accessible()->get_name(), entry.label);
    for (const auto& other : entries) {
      EXPECT_EQ(screen_->navItem(other.section).get_style_context()->has_class("sv-nav-active"),
                other.section == entry.section)
          << entry.content << " " << other.content;
    }
  }
  // Clicking the active entry again keeps its screen and its state.
  mark();
  screen_->navItem(Section::dashboard).clicked();
  EXPECT_TRUE(stillMarked());
  EXPECT_NE(screen_->switcher(), nullptr);
}

TEST_F(MainScreenTest, FocusRingsShowAfterTheKeyboardAndNotAfterAClick) {
  signIn(kUser);
  // As the interface's root has them in the main window.
  KeyboardFocusRings rings(*screen_);
  window_->present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_->is_active(); }));
  ASSERT_NE(screen_->switcher(), nullptr);
  for (Gtk::Widget* target :
       {static_cast<Gtk::Widget*>(&screen_->navItem(Section::users)),
        static_cast<Gtk::Widget*>(&screen_->navItem(Section::events)), screen_->switcher()}) {
    press(GDK_KEY_Tab);
    ASSERT_NE(window_->get_focus(), nullptr);
    EXPECT_TRUE(window_->get_focus()->has_visible_focus()) << "Tab shows the ring";
    click(*target);
    settle();
    EXPECT_FALSE(window_->get_focus_visible()) << target->get_name();
    EXPECT_FALSE(target->has_visible_focus()) << target->get_name();
  }
  // The switcher's dialog: the keyboard shows the rings again inside it.
  ASSERT_TRUE(testing::iterateUntil([&] { return navigator_.dialogCount() == 1; }));
  press(GDK_KEY_Tab);
  EXPECT_TRUE(window_->get_focus_visible());
  ASSERT_NE(window_->get_focus(), nullptr);
  EXPECT_TRUE(window_->get_focus()->has_visible_focus());
}

TEST_F(MainScreenTest, ASwitchOfProjectBuildsAFreshDashboard) {
  signIn(kUser);
  screen_->navItem(Section::users).clicked();
  mark();
  testing::runUntilComplete(orgs_->switchTo("B", "B2"));
  EXPECT_EQ(shown(), "section-dashboard");

  // Same section, other project: still a new screen.
  mark();
  testing::runUntilComplete(orgs_->switchTo("B", "B1"));
  EXPECT_EQ(shown(), "section-dashboard");
  EXPECT_FALSE(stillMarked());

  // A notification that changes nothing keeps the screen.
  mark();
  testing::runUntilComplete(orgs_->switchTo("B", "B1"));
  EXPECT_TRUE(stillMarked());
}

TEST_F(MainScreenTest, AHandOverOpensTheEventsSectionOnce) {
  signIn(kUser);
  screen_->navItem(Section::metrics).clicked();
  const EventModel event = EventModel::fromJson({{"id", "e1"}, {"title", "Order paid"}});
  testing::runUntilComplete(orgs_->switchTo("B", "B2", "orders", event));

  // Opened once the frame is drawn, on the notification's stream, not the
  // dashboard of the new project.
  ASSERT_TRUE(testing::iterateUntil([&] { return shown() == "section-events"; }));
  EXPECT_EQ(screen_->stream(), "orders");
  ASSERT_TRUE(screen_->event());
  EXPECT_EQ(screen_->event()->id(), "e1");
  EXPECT_FALSE(orgs_->pendingStream);
  EXPECT_FALSE(orgs_->pendingEvent);

  // Used once: away and back finds the section without them, and a later
  // notification does not bring them back.
  screen_->navItem(Section::metrics).clicked();
  screen_->navItem(Section::events).clicked();
  EXPECT_EQ(shown(), "section-events");
  EXPECT_FALSE(screen_->stream());
  EXPECT_FALSE(screen_->event());
  testing::runUntilComplete(orgs_->switchTo("B", "B2"));
  testing::drainMainLoop();
  EXPECT_FALSE(screen_->stream());
}

TEST_F(MainScreenTest, AHandOverToAnotherOrganizationOpensItsOwnStream) {
  signIn(kUser);
  // The feed already shows a stream handed over earlier: Acme's #errors.
  testing::runUntilComplete(orgs_->switchTo("A", "A1", "errors"));
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->stream() == "errors"; }));

  // A notification of Beta's shop, as its activation hands it over: the
  // stream first, then the stream with the event.
  const EventModel event =
      EventModel::fromJson({{"id", "c1"}, {"title", "Commande"}, {"stream", "commandes"}});
  testing::runUntilComplete(orgs_->switchTo("B", "B1", "commandes"));
  testing::runUntilComplete(orgs_->switchTo("B", "B1", "commandes", event));
  ASSERT_TRUE(testing::iterateUntil([&] { return screen_->event() != nullptr; }));
  auto* events = dynamic_cast<EventsScreen*>(screen_->content());
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->selectedStream(), "commandes");
  EXPECT_FALSE(events->feedSelected());
  EXPECT_EQ(events->feed().title().get_text(), "#commandes");
  ASSERT_TRUE(testing::iterateUntil([&] { return events->feed().selected().has_value(); }));
  EXPECT_EQ(events->feed().selected()->id(), "c1");

  // Beta's project is never asked for Acme's stream.
  testing::drainMainLoop();
  std::size_t pages = 0;
  for (const auto& request : server_.requests()) {
    if (!request.target.starts_with("/api/v1/app/events?org_id=B&project_id=B1&")) continue;
    ++pages;
    EXPECT_NE(request.target.find("stream=commandes"), std::string::npos) << request.target;
  }
  EXPECT_GT(pages, 0u);
}

TEST_F(MainScreenTest, SettingsChangesTheOrganizationThroughItsDialog) {
  signIn(kUser);
  screen_->navItem(Section::settings).clicked();
  auto* settings = dynamic_cast<SettingsScreen*>(screen_->content());
  ASSERT_NE(settings, nullptr);
  settings->changeOrganizationButton().clicked();
  testing::drainMainLoop();
  ASSERT_EQ(navigator_.dialogCount(), 1u);

  // Beta is the other organization; its first project is B1.
  auto* beta = testing::findWidget<Gtk::Button>(navigator_.widget(), [](Gtk::Widget& widget) {
    return widget.get_accessible()->get_name() == "Beta";
  });
  ASSERT_NE(beta, nullptr);
  beta->clicked();
  ASSERT_TRUE(testing::iterateUntil([&] { return navigator_.dialogCount() == 0; }));
  EXPECT_EQ(orgs_->queryParams(), "org_id=B&project_id=B1");
  EXPECT_EQ(shown(), "section-dashboard");
}

TEST_F(MainScreenTest, TheSettingsEntryKeepsTheEntriesGapBelowItsDivider) {
  signIn(kUser);
  Gtk::Button& settings = screen_->navItem(Section::settings);
  auto* sidebar = dynamic_cast<Gtk::Container*>(settings.get_parent());
  ASSERT_NE(sidebar, nullptr);
  const std::vector<Gtk::Widget*> entries = sidebar->get_children();
  const auto at = std::find(entries.begin(), entries.end(), &settings);
  ASSERT_NE(at, entries.begin());
  const Gtk::Allocation line = (*std::prev(at))->get_allocation();
  ASSERT_EQ(line.get_height(), 1);
  // The divider's 4 of space, then the 5 above every entry but the first.
  EXPECT_EQ(settings.get_allocation().get_y() - (line.get_y() + line.get_height()), 4 + 5);
}

TEST_F(MainScreenTest, AUserWithoutOrganizationsHasNoSwitcher) {
  signIn({{"email", "solo@example.com"}});
  EXPECT_EQ(screen_->switcher(), nullptr);
  EXPECT_TRUE(screen_->navItem(Section::settings).is_visible());
  screen_->navItem(Section::settings).clicked();
  EXPECT_EQ(shown(), "section-settings");
}

// Alt+1…5 and Ctrl+1…5 choose the sections in the sidebar's order, wherever
// the keyboard is in the window, but never from beneath a dialog; the
// shortcuts window lists them while they work.
// The feed answers one event of a user, and that user.
class MainScreenFeedTest : public MainScreenTest {
 protected:
  testing::Reply answer(const testing::RecordedRequest& request) override {
    const std::string& target = request.target;
    if (target.find("/events?") != std::string::npos) {
      const json e = {{"id", "e0"},         {"title", "Signed up"},         {"stream", "signups"},
                      {"user_uuid", "u-7"}, {"ts", "2024-05-01T10:00:00Z"}, {"user_id", "7"}};
      return {200, json{{"events", {e}}}.dump()};
    }
    if (target.find("/users/u-7") != std::string::npos) {
      return {200,
              json{{"user", {{"uuid", "u-7"}, {"id", "7"}}}, {"streams", json::array()}}.dump()};
    }
    return MainScreenTest::answer(request);
  }
};

TEST_F(MainScreenFeedTest, ASectionKeyWhileTheFeedsPanelSlidesLeavesNoKeyboardInTheScreenThatWent) {
  signIn(kUser);
  gtk_window_set_application(window_->gobj(), testing::testApplication());
  window_->present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_->is_active(); }));
  press(GDK_KEY_2, GDK_MOD1_MASK);
  auto* events = dynamic_cast<EventsScreen*>(screen_->content());
  ASSERT_NE(events, nullptr);
  EventsPanel& feed = events->feed();
  ASSERT_TRUE(
      testing::iterateUntil([&] { return !feed.loading() && feed.list().rowCount() == 1; }));
  detach(feed._openEvent(feed.events()[0]));
  ASSERT_TRUE(testing::iterateUntil([&] { return feed.detailPanel() != nullptr; }));
  feed.detailPanel()->userCard().grab_focus();
  press(GDK_KEY_Return);
  ASSERT_TRUE(testing::iterateUntil([&] {
    Gtk::Widget* focus = window_->get_focus();
    return feed.userPanel() != nullptr && focus != nullptr && focus->is_ancestor(feed.panel());
  }));

  // Escape starts the panel's slide out; the next section comes before it ends.
  press(GDK_KEY_Escape);
  press(GDK_KEY_4, GDK_MOD1_MASK);
  EXPECT_EQ(shown(), "section-metrics");
  testing::drainMainLoop();
  GtkWidget* focus = gtk_window_get_focus(window_->gobj());
  if (focus != nullptr) {
    EXPECT_EQ(gtk_widget_get_toplevel(focus), GTK_WIDGET(window_->gobj()));
    EXPECT_NE(window_->get_focus(), nullptr);
  }
}

TEST_F(MainScreenTest, DigitKeysChooseTheSectionsInSidebarOrder) {
  signIn(kUser);
  gtk_window_set_application(window_->gobj(), testing::testApplication());
  const struct {
    guint key;
    GdkModifierType modifier;
    Section section;
    const char* content;
  } cases[] = {
      {GDK_KEY_2, GDK_MOD1_MASK, Section::events, "section-events"},
      {GDK_KEY_3, GDK_CONTROL_MASK, Section::users, "section-users"},
      {GDK_KEY_4, GDK_MOD1_MASK, Section::metrics, "section-metrics"},
      {GDK_KEY_5, GDK_CONTROL_MASK, Section::settings, "section-settings"},
      {GDK_KEY_1, GDK_MOD1_MASK, Section::dashboard, "section-dashboard"},
      {GDK_KEY_3, GDK_MOD1_MASK, Section::users, "section-users"},
      {GDK_KEY_1, GDK_CONTROL_MASK, Section::dashboard, "section-dashboard"},
  };
  for (const auto& c : cases) {
    press(c.key, c.modifier);
    EXPECT_EQ(shown(), c.content);
    EXPECT_TRUE(screen_->navItem(c.section).get_style_context()->has_class("sv-nav-active"))
        << c.content;
    // The keyboard is still somewhere in the window, not with the screen
    // that went.
    EXPECT_NE(window_->get_focus(), nullptr) << c.content;
  }

  // Beneath a dialog the page stays as it is.
  auto closed = navigator_.showDialog(std::make_unique<Gtk::Label>("a dialog"));
  press(GDK_KEY_2, GDK_MOD1_MASK);
  EXPECT_EQ(shown(), "section-dashboard");
  navigator_.pop();
  press(GDK_KEY_2, GDK_MOD1_MASK);
  EXPECT_EQ(shown(), "section-events");

  const auto en = lookupAppLocalizations(Locale::parse("en"));
  auto listed =
      testing::listedShortcuts(GTK_WIDGET(shortcutsWindow(*en, testing::testApplication()).gobj()));
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed[0], (testing::ListedGroup{"Sections",
                                             {{"Dashboard", "<Alt>1 <Primary>1"},
                                              {"Events", "<Alt>2 <Primary>2"},
                                              {"Users", "<Alt>3 <Primary>3"},
                                              {"Metrics", "<Alt>4 <Primary>4"},
                                              {"Settings", "<Alt>5 <Primary>5"}}}));
  // Without the main screen the keys are gone, and not listed.
  close();
  listed =
      testing::listedShortcuts(GTK_WIDGET(shortcutsWindow(*en, testing::testApplication()).gobj()));
  for (const auto& group : listed) EXPECT_NE(group.title, "Sections");
  gchar** actions = gtk_application_get_actions_for_accel(testing::testApplication(), "<Alt>1");
  EXPECT_EQ(actions[0], nullptr);
  g_strfreev(actions);
}

}  // namespace
}  // namespace sorvane
