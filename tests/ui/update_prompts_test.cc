// The update dialog, the forced-update page and the tray's explicit check,
// over a real navigator in a real window, with this program's private
// keyring as the secure store.
#include <gdk/gdkkeysyms.h>
#include <glibmm/markup.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>

#include "config.h"
#include "core/debug.h"
#include "l10n/app_localizations.h"
#include "main.h"
#include "platform.h"
#include "services/update_service.h"
#include "shell/tray_menu.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/recording_url_launcher.h"
#include "support/test_http_server.h"
#include "support/widget_tree.h"
#include "ui/navigator.h"
#include "widgets/force_update_screen.h"
#include "widgets/update_available_dialog.h"

namespace sorvane {
namespace {

using testing::keyring;
using testing::runUntilComplete;

using testing::findNamed;

// Each test gets a window with a navigator in it, and the context handed to the dialogs points at
// both the navigator and the texts. `open` shows a dialog and leaves in `closed` the future that
// becomes ready when it goes. Tests then click or send keys and look at the launcher and the
// keyring for what came of it.
class UpdatePromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform p;
    p.secureStore = keyring();
    p.urlLauncher = launcher;
    setPlatform(p);
    // The keyring outlasts a single test, so a release postponed by an earlier one must be
    // forgotten first.
    runUntilComplete(keyring()->remove(UpdateService::kPostponedKey));
    // The context holds plain pointers into this fixture, so whatever is built with it must be
    // gone before the fixture is.
    context.navigator = &navigator;
    context.localizations = english.get();
    window.set_default_size(800, 600);
    navigator.setPage(page);
    window.add(navigator.widget());
    window.show_all();
    // Dialogs can be laid out and keys delivered once the window is mapped, so no test starts
    // before that.
    ASSERT_TRUE(testing::iterateUntil([&] { return window.get_mapped(); }));
  }
  void TearDown() override { setPlatform({}); }

  // Opens a dialog for `release` and waits until it is laid out.
  UpdateAvailableDialog& open(DesktopRelease release) {
    auto dialog = std::make_unique<UpdateAvailableDialog>(context, std::move(release));
    // Taken before ownership moves to the navigator. The reference is good until the dialog
    // closes.
    UpdateAvailableDialog& shown = *dialog;
    closed = navigator.showDialog(std::move(dialog));
    // Laid out: the notes and the actions have their places.
    EXPECT_TRUE(testing::iterateUntil([&] {
      // GTK reports a size of 1 for a widget that has had no allocation, so more than 1 means that
      // the layout has run.
      return shown.installButton().get_mapped() && shown.notesArea().get_allocated_height() > 1 &&
             shown.installButton().get_allocated_height() > 1;
    }));
    // Handles what the layout left queued, so that sizes and focus have settled for the caller.
    testing::drainMainLoop();
    return shown;
  }

  std::optional<std::string> postponed() {
    return runUntilComplete(keyring()->read(UpdateService::kPostponedKey));
  }

  void sendEscape() { sendKey(GDK_KEY_Escape); }

  // Hands GTK a key press made by hand. It is handled before the call returns, so a test can check
  // the effect on the next line.
  void sendKey(guint keyval) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // Freeing the event drops a reference to its window, so the event needs one of its own;
    // without it the window would lose one with each key.
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  std::shared_ptr<testing::RecordingUrlLauncher> launcher =
      std::make_shared<testing::RecordingUrlLauncher>();
  std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(Locale{"en", "", ""});
  Gtk::Window window;
  Navigator navigator;
  Gtk::Label page{"page"};
  ViewContext context;
  // Ready until `open` replaces it, so a check of it means something only after a dialog has been
  // shown.
  Future<void> closed = Future<void>::ready();
};

TEST_F(UpdatePromptTest, LaterPostponesTheReleaseAndCloses) {
  UpdateAvailableDialog& dialog =
      open({"1000.5.0", "Fixes **everything**", "https://example.com/sorvane.deb"});
  EXPECT_EQ(dialog.titleLabel().get_text(), "Update available – 1000.5.0");
  EXPECT_EQ(dialog.laterButton().get_label(), "Later");
  EXPECT_EQ(dialog.laterButton().get_accessible()->get_name(), "Later");
  EXPECT_EQ(dialog.installButton().get_accessible()->get_name(), "Install");
  // The notes can take focus as well, and with focus there the keyboard would not start on an
  // action.
  EXPECT_TRUE(dialog.installButton().is_focus()) << "not the selectable notes";

  // Emits the signal directly, so the handler has run when this returns and the dialog can be
  // checked at once.
  dialog.laterButton().clicked();
  EXPECT_TRUE(closed.isReady());
  EXPECT_EQ(navigator.dialogCount(), 0u);
  // The write was started, not awaited: read until it has landed.
  std::optional<std::string> stored;
  ASSERT_TRUE(testing::iterateUntil([&] {
    // Each look is a full read of the keyring, which also turns the main loop and so lets the
    // write go on.
    stored = postponed();
    return stored.has_value();
  }));
  EXPECT_EQ(stored, "1000.5.0");
  EXPECT_TRUE(launcher->launched.empty());
}

TEST_F(UpdatePromptTest, InstallOpensTheDownloadWhenItsAddressParses) {
  open({"1000.5.0", "", "https://example.com/sorvane.deb"}).installButton().clicked();
  EXPECT_TRUE(closed.isReady());
  EXPECT_EQ(launcher->launched, std::vector<std::string>{"https://example.com/sorvane.deb"});

  // Nothing but a well-formed web address reaches the browser; the dialog
  // closes all the same.
  for (const char* refused : {"not an address", "file:///etc/passwd", "https:no-host",
                              "https://example.com/a b\n--new-window file:///etc/passwd"}) {
    // Forgets the address of the round before, or the valid one opened above.
    launcher->launched.clear();
    // The four addresses fail in different ways: no scheme, a scheme other than the web's, no
    // host, and a space and line break with an option hidden behind them.
    open({"1000.5.0", "", refused}).installButton().clicked();
    EXPECT_TRUE(closed.isReady()) << refused;
    EXPECT_TRUE(launcher->launched.empty()) << refused;
  }

  // Escape dismisses: nothing is postponed, nothing opened.
  launcher->launched.clear();
  open({"1000.5.0", "", "https://example.com/sorvane.deb"});
  sendEscape();
  EXPECT_TRUE(closed.isReady());
  EXPECT_TRUE(launcher->launched.empty());
  // Unlike "Later", closing with Escape leaves no trace, so the same release can be offered again.
  EXPECT_EQ(postponed(), std::nullopt);
}

TEST_F(UpdatePromptTest, EmptyNotesShowTheDefaultText) {
  UpdateAvailableDialog& dialog = open({"1000.5.0", "", "https://example.com/s.deb"});
  EXPECT_TRUE(dialog.defaultText().get_mapped());
  EXPECT_EQ(dialog.defaultText().get_text(), "A new version of Sorvane is available.");
  // One of the two is mapped at a time: an empty notes view would otherwise take up room beside
  // the default text.
  EXPECT_FALSE(dialog.notes().get_mapped());
  navigator.pop();
}

TEST_F(UpdatePromptTest, LongNotesScrollWithinTheLimitWhileTitleAndButtonsStay) {
  std::string notes;
  for (int i = 0; i < 80; ++i)
    notes += "- A change worth a line of its own, number " + std::to_string(i) + "\n";
  UpdateAvailableDialog& dialog = open({"1000.5.0", notes, "https://example.com/s.deb"});
  Gtk::ScrolledWindow& area = dialog.notesArea();
  // Together with the next line this holds the height between half the limit and the limit: 80
  // lines must fill the area without growing it.
  EXPECT_LE(area.get_allocated_height(), UpdateAvailableDialog::kMaxContentHeight);
  EXPECT_GE(area.get_allocated_height(), UpdateAvailableDialog::kMaxContentHeight / 2);
  EXPECT_LE(area.get_allocated_width(), UpdateAvailableDialog::kMaxContentWidth);
  auto adjustment = area.get_vadjustment();
  EXPECT_GT(adjustment->get_upper(), adjustment->get_page_size()) << "the notes scroll";

  // The casts give the list a single element type, since the title and the buttons are of
  // different classes.
  for (Gtk::Widget* fixed : {static_cast<Gtk::Widget*>(&dialog.titleLabel()),
                             static_cast<Gtk::Widget*>(&dialog.laterButton()),
                             static_cast<Gtk::Widget*>(&dialog.installButton())}) {
    int x = 0;
    int y = 0;
    // Turns the widget's own origin into window coordinates, so that the y below can be compared
    // with the window's height.
    ASSERT_TRUE(fixed->translate_coordinates(window, 0, 0, x, y));
    EXPECT_GE(y, 0);
    EXPECT_LE(y + fixed->get_allocated_height(), window.get_allocated_height());
    EXPECT_TRUE(fixed->get_child_visible() && fixed->get_mapped());
  }

  // Short notes take only the room they need.
  navigator.pop();
  UpdateAvailableDialog& brief = open({"1000.5.0", "Small fix.", "https://example.com/s.deb"});
  auto briefAdjustment = brief.notesArea().get_vadjustment();
  EXPECT_LT(brief.notesArea().get_allocated_height(), UpdateAvailableDialog::kMaxContentHeight / 2);
  // The content is no taller than the part in view, so there is nothing to scroll.
  EXPECT_LE(briefAdjustment->get_upper(), briefAdjustment->get_page_size());
  navigator.pop();
}

// A window too short for the whole dialog: the notes give up room, so the
// title and the actions stay inside the window, and the keyboard, which
// starts on an action, still reaches the end of the notes.
TEST_F(UpdatePromptTest, LongNotesInAShortWindowStayInsideItAndScrollByKeyboard) {
  window.resize(800, 340);
  // A resize is a request that the window manager or display answers later; opened before that,
  // the dialog would be laid out for the old height.
  ASSERT_TRUE(testing::iterateUntil([&] { return window.get_allocated_height() == 340; }));
  std::string notes;
  for (int i = 0; i < 60; ++i)
    notes += "- A change worth a line of its own, number " + std::to_string(i) + "\n";
  notes += "\nThe last word.";
  UpdateAvailableDialog& dialog = open({"1000.5.0", notes, "https://example.com/s.deb"});
  // Looks at the vertical extent alone, since it is the height that is short here. A failed
  // translation is reported, and the test goes on.
  const auto insideWindow = [&](Gtk::Widget& widget) {
    int x = 0;
    int y = 0;
    EXPECT_TRUE(widget.translate_coordinates(window, 0, 0, x, y));
    return y >= 0 && y + widget.get_allocated_height() <= window.get_allocated_height();
  };
  EXPECT_TRUE(insideWindow(dialog));
  EXPECT_TRUE(insideWindow(dialog.titleLabel()));
  EXPECT_TRUE(insideWindow(dialog.installButton()));
  Gtk::ScrolledWindow& area = dialog.notesArea();
  // Strictly below the limit, which shows that the notes gave up room; the next line holds the
  // least they may keep.
  EXPECT_LT(area.get_allocated_height(), UpdateAvailableDialog::kMaxContentHeight);
  EXPECT_GE(area.get_allocated_height(), UpdateAvailableDialog::kMinContentHeight);
  ASSERT_TRUE(dialog.installButton().is_focus());

  auto adjustment = area.get_vadjustment();
  const auto atEnd = [&] {
    // An adjustment's value stops a page short of its upper end: with an upper of 1000 and a page
    // of 200, the largest value is 800, and 800 + 200 reaches the end.
    return adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper();
  };
  // Without this, notes that fitted whole would pass the check after the End key with nothing
  // scrolled.
  ASSERT_FALSE(atEnd());
  sendKey(GDK_KEY_Down);
  EXPECT_GT(adjustment->get_value(), 0);
  sendKey(GDK_KEY_Page_Down);
  // Counts from the top: the small step of the Down key and then a page must come to at least one
  // page.
  EXPECT_GE(adjustment->get_value(), adjustment->get_page_size());
  sendKey(GDK_KEY_End);
  EXPECT_TRUE(atEnd());
  // The new scroll value moves the labels at their next allocation, so their places are read after
  // that.
  testing::drainMainLoop();
  // The last paragraph is in view.
  Gtk::Label& last = *dialog.notes().labels().back();
  EXPECT_EQ(last.get_text(), "The last word.");
  int x = 0;
  int y = 0;
  // Measured against the scrolled area and not the window: a paragraph scrolled out of view would
  // have a y below 0 or beyond the area's height.
  ASSERT_TRUE(last.translate_coordinates(area, 0, 0, x, y));
  EXPECT_GE(y, 0);
  EXPECT_LE(y + last.get_allocated_height(), area.get_allocated_height());
  sendKey(GDK_KEY_Page_Up);
  EXPECT_FALSE(atEnd());
  sendKey(GDK_KEY_Home);
  EXPECT_EQ(adjustment->get_value(), 0);
  EXPECT_TRUE(dialog.installButton().is_focus()) << "the keys scroll, they do not move focus";
  navigator.pop();
}

// Like every other text of the client, the page's texts are sized in pixels:
// a larger desktop text scale leaves them as they are.
TEST_F(UpdatePromptTest, TheForcedUpdateTextsKeepTheirSizeWhateverTheTextScale) {
  const auto settings = Gtk::Settings::get_default();
  const int dpi = settings->property_gtk_xft_dpi();
  struct Restore {
    Glib::RefPtr<Gtk::Settings> settings;
    int dpi;
    // Runs on every way out, a failed ASSERT included. The setting belongs to the whole process,
    // and later tests would otherwise measure their texts at the changed scale.
    ~Restore() { settings->property_gtk_xft_dpi() = dpi; }
  } restore{settings, dpi};
  // The setting counts in 1024ths of a dot per inch, so this is 96 dpi. Fixing it first makes the
  // result independent of the desktop's own value.
  settings->property_gtk_xft_dpi() = 96 * 1024;

  ForceUpdateScreen screen(context);
  // Sized in points, as a text that follows the scale would be.
  Gtk::Label scaled;
  // Pango sizes are also in 1024ths: 12288 is 12 points. Points grow with the dpi, so this label
  // shows when the change has arrived.
  scaled.set_markup("<span size='12288'>" + Glib::Markup::escape_text(english->updateRequired()) +
                    "</span>");
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  box.pack_start(screen, true, true);
  box.pack_start(scaled, false, false);
  navigator.setPage(box);
  box.show_all();
  auto* title = testing::findNamed<Gtk::Label>(screen, "force-update-title");
  auto* message = testing::findNamed<Gtk::Label>(screen, "force-update-message");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(message, nullptr);
  ASSERT_TRUE(testing::iterateUntil([&] { return scaled.get_mapped() && title->get_mapped(); }));
  // Of the first line: a wrapping text's line count follows its width.
  const auto height = [](Gtk::Label& label) {
    Pango::Rectangle ink;
    Pango::Rectangle logical;
    // The logical rectangle follows the font's line height; the ink rectangle would depend on
    // which letters the text holds.
    label.get_layout()->get_line(0)->get_pixel_extents(ink, logical);
    return logical.get_height();
  };
  const int titleHeight = height(*title);
  const int messageHeight = height(*message);
  const int scaledHeight = height(scaled);

  settings->property_gtk_xft_dpi() = 192 * 1024;
  // The scale doubles, so a line of 20 pixels should near 40, and the wait ends above 30. Measured
  // any sooner, the page's texts could look unchanged just because nothing had been laid out
  // again.
  ASSERT_TRUE(testing::iterateUntil([&] { return height(scaled) > scaledHeight * 3 / 2; }));
  EXPECT_EQ(height(*title), titleHeight);
  EXPECT_EQ(height(*message), messageHeight);
  // The box is a local and is about to go, so the navigator gets back a page that outlives it.
  navigator.setPage(page);
}

// A desktop without a browser, under the interface's own navigator.
class NoBrowserTest : public UpdatePromptTest {
 protected:
  void SetUp() override {
    UpdatePromptTest::SetUp();
    launcher->hasBrowser = false;
    // Makes this navigator the one found through the shared key, so an alert raised by code that
    // was handed no context appears in this window.
    _navigatorKey().attach(&context);
  }
  void TearDown() override {
    // The key holds a pointer to this fixture's context, so it must let go before the fixture is
    // destroyed.
    _navigatorKey().detach(&context);
    UpdatePromptTest::TearDown();
  }

  // The address the alert of a link no browser opened shows; none without one.
  std::optional<std::string> alertedAddress() {
    // Exactly one dialog may be up: with none the alert has not come yet, and with two the dialog
    // that raised it has failed to close.
    if (navigator.dialogCount() != 1) return std::nullopt;
    auto* address = findNamed<Gtk::Label>(navigator.widget(), "link-failed-address");
    if (address == nullptr) return std::nullopt;
    return std::string(address->get_text());
  }
};

// The dialog closes as it hands the address on: the alert that follows must
// not be what it closes.
TEST_F(NoBrowserTest, InstallLeavesTheAlertWithTheDownloadToCopy) {
  open({"1000.5.0", "", "https://example.com/sorvane.deb"}).installButton().clicked();
  EXPECT_TRUE(closed.isReady());
  // The alert follows once the launch has failed, which takes turns of the main loop after the
  // click.
  ASSERT_TRUE(testing::iterateUntil([&] { return alertedAddress().has_value(); }));
  EXPECT_EQ(alertedAddress(), "https://example.com/sorvane.deb");
  auto* copy = findNamed<Gtk::Button>(navigator.widget(), "copy-link");
  ASSERT_NE(copy, nullptr);
  copy->clicked();
  // Copying also closes the alert.
  EXPECT_EQ(navigator.dialogCount(), 0u);
  EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(),
            "https://example.com/sorvane.deb");
}

TEST_F(NoBrowserTest, TheForcedUpdateSaysSoAndTheDownloadPageStays) {
  // The page itself is in no window here; the alert finds its place through the attached
  // navigator.
  ForceUpdateScreen screen(context);
  auto* update = findNamed<Gtk::Button>(screen, "update");
  ASSERT_NE(update, nullptr);
  update->clicked();
  ASSERT_TRUE(testing::iterateUntil([&] { return alertedAddress().has_value(); }));
  EXPECT_EQ(alertedAddress(), prodSiteUrl("/download"));
  auto* close = findNamed<Gtk::Button>(navigator.widget(), "link-failed-close");
  ASSERT_NE(close, nullptr);
  close->clicked();
  EXPECT_EQ(navigator.dialogCount(), 0u);
}

// The tray's check with the navigator up: the feed's outcome as a dialog.
class TrayCheckTest : public UpdatePromptTest {
 protected:
  void SetUp() override {
    UpdatePromptTest::SetUp();
    _navigatorKey().attach(&context);
    // Points the check at this test's server, so each test decides what the feed says.
    UpdateService::setFeedUrl(server.baseUrl() + "/desktop/p/latest.json");
  }
  void TearDown() override {
    UpdateService::setFeedUrl("");
    _navigatorKey().detach(&context);
    UpdatePromptTest::TearDown();
  }

  testing::TestHttpServer server;
  // Swallows debug lines for as long as the fixture lives.
  ScopedDebugSink quiet{[](const std::string&) {}};
};

TEST_F(TrayCheckTest, UpToDateNamesTheRunningVersion) {
  for (const int status : {200, 404}) {
    // The body names the running version, so there is nothing newer to offer. With status 404 the
    // same body must lead to the same message.
    server.replyWith({status, R"({"version": ")" + std::string(appVersion) +
                                  R"(", "linux_url": "https://x/s"})"});
    // Ends while the dialog is still open, so the dialog can be examined right after it.
    runUntilComplete(_checkForUpdatesNow());
    ASSERT_EQ(navigator.dialogCount(), 1u) << status;
    auto* message = findNamed<Gtk::Label>(navigator.widget(), "up-to-date-message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->get_text(),
              "Sorvane " + std::string(appVersion) + " is the latest version.");
    auto* dialog = findNamed<AlertDialog>(navigator.widget(), "up-to-date-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel().get_text(), "You're up to date");
    auto* ok = findNamed<Gtk::Button>(navigator.widget(), "ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->get_label(), "OK");
    ok->clicked();
    // The round must leave no dialog behind, or the count of one would fail in the next.
    EXPECT_EQ(navigator.dialogCount(), 0u);
  }
}

TEST_F(TrayCheckTest, APostponedReleaseIsOfferedAgain) {
  // Waited for, so the postponement is stored before the check looks at the feed.
  runUntilComplete(UpdateService::postpone("1000.5.0"));
  server.replyWith({200, R"({"version": "1000.5.0", "linux_url": "https://x/s"})"});
  runUntilComplete(_checkForUpdatesNow());
  ASSERT_EQ(navigator.dialogCount(), 1u);
  // A check the user asks for offers the release in spite of the postponement.
  EXPECT_NE(findNamed<UpdateAvailableDialog>(navigator.widget(), "update-available-dialog"),
            nullptr);
  navigator.pop();
}

}  // namespace
}  // namespace sorvane
