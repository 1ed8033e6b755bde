// The organization and project switcher on a real window: the sidebar
// control, its two dialogs over a real navigator, and the selection of a
// signed-in session kept in this program's private keyring.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config.h"
#include "core/debug.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "support/input_events.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/signed_in_fixture.h"
#include "support/test_http_server.h"
#include "support/widget_tree.h"
#include "ui/navigator.h"
#include "widgets/org_project_switcher.h"

namespace sorvane {
namespace {

using nlohmann::json;
using testing::iterateUntil;
using testing::keyring;
using testing::runUntilComplete;

// Ada works in Acme (two projects), Beta (one), an organization without
// projects and one without a name.
const json kAda = {
    {"email", "ada@example.com"},
    {"organizations",
     {{{"id", "A"},
       {"name", "Acme"},
       {"projects", {{{"id", "A1"}, {"name", "Web"}}, {{"id", "A2"}, {"name", "Mobile"}}}}},
      {{"id", "B"}, {"name", "Beta"}, {"projects", {{{"id", "B1"}, {"name", "Shop"}}}}},
      {{"id", "E"}, {"name", "Empty"}, {"projects", json::array()}},
      {{"id", "N"}, {"projects", {{{"id", "N1"}}}}}}}};
// Unnamed: an organization and a project without names. Blank: their names
// are empty, which is a name too.
const json kUnnamed = {{"email", "unnamed@example.com"},
                       {"organizations", {{{"id", "N"}, {"projects", {{{"id", "N1"}}}}}}}};
const json kBlank = {
    {"email", "blank@example.com"},
    {"organizations", {{{"id", "N"}, {"name", ""}, {"projects", {{{"id", "N1"}, {"name", ""}}}}}}}};
// With no organization at all there is nothing to select, which is the extreme case for the
// placeholders.
const json kLoner = {{"email", "loner@example.com"}, {"organizations", json::array()}};

// A store whose writes all fail, as a locked or vanished keyring does.
class FailingStore final : public facilities::SecureStore {
 public:
  // Reading succeeds with nothing stored, so the provider starts on the user's first project and
  // only a later switch meets the failure.
  Future<std::optional<std::string>> read(std::string) override {
    return Future<std::optional<std::string>>::ready(std::nullopt);
  }
  // The error travels in the returned future instead of being thrown by the call, so it surfaces
  // where the write is awaited.
  Future<void> write(std::string, std::string) override {
    return Future<void>::failed(std::make_exception_ptr(std::runtime_error("keyring is locked")));
  }
  Future<void> remove(std::string) override { return Future<void>::ready(); }
};

using testing::findWidget;

// A test signs in, opens a dialog and clicks its controls by their accessible names. It then
// compares four things: the dialog count, the future of the dialog, the number of provider
// notifications and what the keyring holds.
class OrgProjectSwitcherTest : public testing::SignedInTest {
 protected:
  void SetUp() override {
    SignedInTest::SetUp();
    context_.navigator = &navigator_;
    window_.set_default_size(1000, 700);
    navigator_.setPage(page_);
    window_.add(navigator_.widget());
  }

  void TearDown() override {
    SignedInTest::TearDown();
    setPlatform({});
  }

  // The switcher needs no server data of its own, so whatever is asked here gets an empty object.
  testing::Reply answer(const testing::RecordedRequest&) override { return {200, "{}"}; }

  // Signs `user` in, over a selection kept in `store`, and shows the
  // switcher in the sidebar's place.
  void signIn(const json& user, std::shared_ptr<facilities::SecureStore> store = keyring()) {
    // May run more than once in a test: the provider, the subscription and the switcher are all
    // replaced. The caller has to take the old switcher out of the page first.
    user_ = user;
    logIn(user["email"]);
    orgs_ = std::make_shared<OrgProvider>(auth_, std::move(store));
    // Counts the provider's announcements, which is how tests tell a real switch from a choice
    // that changed nothing.
    notifications_ = orgs_->addListener([this] { ++notified_; });
    switcher_ = std::make_unique<OrgProjectSwitcher>(context_);
    page_.pack_start(*switcher_, false, false);
    window_.show_all();
    ASSERT_TRUE(iterateUntil([&] { return switcher_->get_mapped(); }));
  }

  // Opens `open`'s dialog and waits until it is laid out.
  Gtk::Widget& openDialog(Future<void> (*open)(ViewContext&, std::shared_ptr<OrgProvider>),
                          const std::string& name) {
    // The future is kept so that a test can ask later whether this dialog has closed. GTK reports
    // a width of 1 for a widget that has not been allocated, so anything larger means that layout
    // has happened.
    closed_ = open(context_, orgs_);
    Gtk::Widget* dialog = nullptr;
    EXPECT_TRUE(iterateUntil([&] {
      dialog = named(name);
      return dialog != nullptr && dialog->get_mapped() && dialog->get_allocated_width() > 1;
    }));
    // The expectation above records a failure but does not stop the function, and a reference has
    // to be returned, so a missing dialog ends the test by exception.
    if (dialog == nullptr) throw std::runtime_error("no dialog named " + name);
    return *dialog;
  }

  // Searches the live widget tree each time and gives null when there is no match, so it also
  // serves to check that a dialog is gone.
  Gtk::Widget* named(const std::string& name) {
    return findWidget(navigator_.widget(), [&](Gtk::Widget& w) { return w.get_name() == name; });
  }

  // The option row or link that assistive technology calls `name`.
  static Gtk::Button& control(Gtk::Widget& dialog, const std::string& name) {
    // Looking controls up by accessible name makes every test that clicks one also check that the
    // name is exposed.
    auto* button = findWidget<Gtk::Button>(
        dialog, [&](Gtk::Widget& w) { return w.get_accessible()->get_name() == name; });
    if (button == nullptr) throw std::runtime_error("no control named " + name);
    return *button;
  }

  // The tick is read from the style class of the row, not from the provider, so it shows what the
  // user sees even while a switch is under way.
  static bool ticked(Gtk::Widget& dialog, const std::string& name) {
    return control(dialog, name).get_style_context()->has_class("sv-selected");
  }

  // Uses the search as a plain walk: the predicate collects names and returns false each time, so
  // the search never stops early and the rows come out in tree order.
  static std::vector<std::string> rowNames(Gtk::Widget& dialog) {
    std::vector<std::string> names;
    findWidget(dialog, [&](Gtk::Widget& w) {
      if (w.get_name() == "selector-option") names.push_back(w.get_accessible()->get_name());
      return false;
    });
    return names;
  }

  // Reads the private keyring directly, past the provider, so it sees what was really saved and
  // not the choice held in memory.
  std::optional<std::string> stored(const char* key) {
    return runUntilComplete(keyring()->read(key));
  }

  Subscription notifications_;
  int notified_ = 0;
  Gtk::Window window_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<OrgProjectSwitcher> switcher_;
  Future<void> closed_ = Future<void>::ready();
};

TEST_F(OrgProjectSwitcherTest, TheSidebarControlNamesTheProjectAndOpensTheWorkspaceDialog) {
  signIn(kAda);
  // Nothing is stored yet, so the session starts on the first project of the first organization:
  // Web in Acme.
  EXPECT_EQ(switcher_->projectName().get_text(), "Web");
  EXPECT_EQ(switcher_->get_accessible()->get_name(), "Project, Web");
  EXPECT_TRUE(switcher_->get_can_focus());

  switcher_->clicked();
  // The dialog is counted straight after the click, with no main loop in between.
  ASSERT_EQ(navigator_.dialogCount(), 1u);
  Gtk::Widget& dialog = *named("workspace-dialog");
  EXPECT_EQ(findWidget<Gtk::Label>(
                dialog, [](Gtk::Widget& w) { return w.get_name() == "organization-name"; })
                ->get_text(),
            "Acme");
  EXPECT_EQ(rowNames(dialog), (std::vector<std::string>{"Web", "Mobile"}));
  EXPECT_TRUE(ticked(dialog, "Web"));
  EXPECT_FALSE(ticked(dialog, "Mobile"));
  EXPECT_TRUE(control(dialog, "Web").is_focus()) << "the keyboard starts on the current project";

  auto* close =
      findWidget<Gtk::Button>(dialog, [](Gtk::Widget& w) { return w.get_name() == "close"; });
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->get_accessible()->get_name(), "Close");
  EXPECT_EQ(close->get_tooltip_text(), "Close");
  close->clicked();
  EXPECT_EQ(navigator_.dialogCount(), 0u);
}

TEST_F(OrgProjectSwitcherTest, TheCurrentProjectClosesTheDialogWithoutASwitch) {
  signIn(kAda);
  Gtk::Widget& dialog = openDialog(_openWorkspaceDialog, "workspace-dialog");
  control(dialog, "Web").clicked();
  // Choosing the current project closes the dialog within the click itself. The main loop is
  // drained afterwards so that a switch started by mistake would have time to notify and to be
  // stored.
  EXPECT_TRUE(closed_.isReady());
  EXPECT_EQ(navigator_.dialogCount(), 0u);
  testing::drainMainLoop();
  EXPECT_EQ(notified_, 0);
  EXPECT_FALSE(stored("selected_project_id"));
}

TEST_F(OrgProjectSwitcherTest, AnotherProjectSwitchesOnceEvenWhenDoubleClickedAndCloses) {
  signIn(kAda);
  Gtk::Widget& dialog = openDialog(_openWorkspaceDialog, "workspace-dialog");
  Gtk::Button& mobile = control(dialog, "Mobile");
  mobile.clicked();
  // The second click lands while the first choice is still being stored, since the main loop has
  // not run between them. It must not start another switch, and the single notification checked at
  // the end shows that it did not.
  mobile.clicked();
  ASSERT_EQ(navigator_.dialogCount(), 1u) << "open until the choice is stored";
  // The tick stays put meanwhile.
  EXPECT_TRUE(ticked(dialog, "Web"));
  EXPECT_FALSE(ticked(dialog, "Mobile"));

  // Only running the main loop lets the write finish, and the dialog closes after that. The stored
  // ids are then A and A2, and the sidebar label has followed.
  ASSERT_TRUE(iterateUntil([&] { return navigator_.dialogCount() == 0; }));
  EXPECT_TRUE(closed_.isReady());
  testing::drainMainLoop();
  EXPECT_EQ(notified_, 1) << "one switch";
  EXPECT_EQ(stored("selected_org_id"), "A");
  EXPECT_EQ(stored("selected_project_id"), "A2");
  EXPECT_EQ(switcher_->projectName().get_text(), "Mobile");
}

TEST_F(OrgProjectSwitcherTest, AnOrganizationSwitchesToItsFirstProjectUnlessItHasNone) {
  signIn(kAda);
  // The rows share one session, so their order counts. Beta comes last because it moves the
  // selection away from Acme, which each round expects to find ticked. Until then no project id is
  // stored; afterwards it is B1, Beta's first project.
  const struct {
    const char* row;
    bool closes;
    int notifications;
    std::optional<std::string> projectId;
  } cases[] = {
      {"Empty", false, 0, std::nullopt},  // cannot be chosen
      {"Acme", true, 0, std::nullopt},    // already current
      {"Beta", true, 1, "B1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // Reset each round so that the count covers this row's click alone.
    notified_ = 0;
    Gtk::Widget& dialog = openDialog(openOrgSwitchDialog, "organization-dialog");
    EXPECT_EQ(rowNames(dialog), (std::vector<std::string>{"Acme", "Beta", "Empty", "—"}));
    EXPECT_TRUE(ticked(dialog, "Acme"));
    control(dialog, c.row).clicked();
    // A row that closes the dialog may do so only after its choice is stored, so this waits. For
    // Empty there is no event to wait for, and draining the loop has to be enough.
    if (c.closes) {
      ASSERT_TRUE(iterateUntil([&] { return navigator_.dialogCount() == 0; }));
    }
    testing::drainMainLoop();
    EXPECT_EQ(navigator_.dialogCount(), c.closes ? 0u : 1u);
    EXPECT_EQ(notified_, c.notifications);
    EXPECT_EQ(stored("selected_project_id"), c.projectId);
    // Empty leaves its dialog open, and the next round would otherwise stack a second one with the
    // same name on top of it.
    if (!c.closes) navigator_.pop();
  }
  EXPECT_EQ(orgs_->currentOrgId(), "B");
  EXPECT_EQ(switcher_->projectName().get_text(), "Shop");
}

TEST_F(OrgProjectSwitcherTest, TheOptionsAreOneTabStopOnTheCurrentOneAndTheArrowsMoveOn) {
  signIn(kAda);
  Gtk::Widget& dialog = openDialog(openOrgSwitchDialog, "organization-dialog");
  // The names of the rows that Tab can reach.
  const auto tabStops = [&] {
    std::vector<std::string> names;
    findWidget(dialog, [&](Gtk::Widget& w) {
      if (w.get_name() == "selector-option" && w.get_can_focus()) {
        names.push_back(w.get_accessible()->get_name());
      }
      return false;
    });
    return names;
  };
  EXPECT_TRUE(control(dialog, "Acme").is_focus()) << "the keyboard starts on what is current";
  EXPECT_EQ(tabStops(), std::vector<std::string>{"Acme"});

  // End goes to the last row, the unnamed organization shown as a dash. Home then returns to Acme
  // and Down moves one row on to Beta, and the tab stop moves along with the focus.
  testing::sendKey(dialog, GDK_KEY_End);
  EXPECT_TRUE(control(dialog, "—").is_focus());
  testing::sendKey(dialog, GDK_KEY_Home);
  testing::sendKey(dialog, GDK_KEY_Down);
  EXPECT_TRUE(control(dialog, "Beta").is_focus());
  EXPECT_EQ(tabStops(), std::vector<std::string>{"Beta"});

  // Moving with the arrows only shifts the focus; Return makes the choice, which is then stored
  // like a clicked one.
  testing::sendKey(dialog, GDK_KEY_Return);
  ASSERT_TRUE(iterateUntil([&] { return navigator_.dialogCount() == 0; }));
  EXPECT_EQ(stored("selected_org_id"), "B");
}

TEST_F(OrgProjectSwitcherTest, ChangeOrganizationLeavesOnlyTheOrganizationDialogOpen) {
  signIn(kAda);
  Gtk::Widget& dialog = openDialog(_openWorkspaceDialog, "workspace-dialog");
  control(dialog, "Change organization").clicked();
  // The first dialog's future is ready within the click, and the count of one belongs to the
  // organization dialog that took its place, with the keyboard on the current organization.
  EXPECT_TRUE(closed_.isReady()) << "the workspace dialog has closed";
  EXPECT_EQ(navigator_.dialogCount(), 1u);
  EXPECT_EQ(named("workspace-dialog"), nullptr);
  ASSERT_NE(named("organization-dialog"), nullptr);
  EXPECT_TRUE(control(*named("organization-dialog"), "Acme").is_focus());
}

TEST_F(OrgProjectSwitcherTest, AFailedSwitchKeepsTheDialogOpenForAnotherTry) {
  std::vector<std::string> debug;
  // The failure reaches the test only as a debug line, so the lines are collected to tell when
  // each attempt has ended.
  ScopedDebugSink sink([&](const std::string& line) { debug.push_back(line); });
  signIn(kAda, std::make_shared<FailingStore>());
  Gtk::Widget& dialog = openDialog(_openWorkspaceDialog, "workspace-dialog");
  // The choice in memory has moved to Mobile by the time its storing fails,
  // so the second try goes back to Web.
  const char* const tries[] = {"Mobile", "Web"};
  // Waiting for exactly as many failure lines as attempts keeps the tries apart: one line after
  // Mobile, two after Web. The second line also proves that the first failure left the rows able
  // to start another switch.
  for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
    control(dialog, tries[attempt - 1]).clicked();
    ASSERT_TRUE(iterateUntil([&] {
      return std::count_if(debug.begin(), debug.end(), [](const std::string& line) {
               return line.find("keyring is locked") != std::string::npos;
             }) == static_cast<std::ptrdiff_t>(attempt);
    })) << ::testing::PrintToString(debug);
  }
  testing::drainMainLoop();
  EXPECT_EQ(navigator_.dialogCount(), 1u);
  EXPECT_FALSE(closed_.isReady());
  // A switch that could not be stored is not announced, so listeners hear nothing, and the tick
  // stays on Web throughout.
  EXPECT_EQ(notified_, 0);
  EXPECT_TRUE(ticked(dialog, "Web"));
}

TEST_F(OrgProjectSwitcherTest, SiteLinksOpenUnderTheDesktopLanguage) {
  signIn(kAda);
  // Copied into a string because the pointer from g_getenv may stop being valid once the variable
  // is set again below.
  const std::optional<std::string> language =
      g_getenv("LANGUAGE") ? std::optional<std::string>(g_getenv("LANGUAGE")) : std::nullopt;
  // French has its own path on the site, so the link goes under /fr. German is expected to fall
  // back to /en.
  const struct {
    const char* language;
    Future<void> (*open)(ViewContext&, std::shared_ptr<OrgProvider>);
    const char* dialog;
    const char* link;
    std::string url;
  } cases[] = {
      {"fr", _openWorkspaceDialog, "workspace-dialog", "Manage projects",
       std::string(siteBaseUrl) + "/fr/my/projects"},
      {"de", openOrgSwitchDialog, "organization-dialog", "New organization",
       std::string(siteBaseUrl) + "/en/my/organization/create"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    // Set before the dialog is opened, so it holds both while the dialog is built and when the
    // link is clicked.
    g_setenv("LANGUAGE", c.language, TRUE);
    control(openDialog(c.open, c.dialog), c.link).clicked();
    ASSERT_FALSE(launcher_->launched.empty());
    EXPECT_EQ(launcher_->launched.back(), c.url);
    EXPECT_EQ(navigator_.dialogCount(), 1u) << "the dialog stays";
    navigator_.pop();
  }
  // Puts the environment back for later tests in the same process. A variable that was not set is
  // removed, since an empty value would not be the same thing.
  if (language) {
    g_setenv("LANGUAGE", language->c_str(), TRUE);
  } else {
    g_unsetenv("LANGUAGE");
  }
  EXPECT_EQ(launcher_->launched.size(), 2u);
}

TEST_F(OrgProjectSwitcherTest, MissingNamesAndOrganizationsShowPlaceholders) {
  // A missing name and an empty one are told apart: the missing one shows the dash in rows, while
  // the empty one is shown as it is. The workspace dialog's heading gives the same text for an
  // organization without a name as for no organization at all.
  const struct {
    const json& user;
    std::string project;
    std::string organization;
    std::vector<std::string> projectRows;
    std::vector<std::string> orgRows;
  } cases[] = {
      {kUnnamed, "—", "No organizations found", {"—"}, {"—"}},
      {kBlank, "", "", {""}, {""}},
      {kLoner, "—", "No organizations found", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user["email"].get<std::string>());
    // The previous round's switcher leaves the page before signIn replaces it with a new one. The
    // first round has none to remove.
    if (switcher_) page_.remove(*switcher_);
    signIn(c.user);
    EXPECT_EQ(switcher_->projectName().get_text(), c.project);

    Gtk::Widget& workspace = openDialog(_openWorkspaceDialog, "workspace-dialog");
    EXPECT_EQ(findWidget<Gtk::Label>(
                  workspace, [](Gtk::Widget& w) { return w.get_name() == "organization-name"; })
                  ->get_text(),
              c.organization);
    EXPECT_EQ(rowNames(workspace), c.projectRows);
    navigator_.pop();

    Gtk::Widget& orgDialog = openDialog(openOrgSwitchDialog, "organization-dialog");
    EXPECT_EQ(rowNames(orgDialog), c.orgRows);
    // The placeholder and the rows exclude each other: it is present exactly when the list of
    // organizations is empty, so a single unnamed row is enough to keep it away.
    EXPECT_EQ(named("no-organizations") != nullptr, c.orgRows.empty());
    navigator_.pop();
  }
}

}  // namespace
}  // namespace sorvane
