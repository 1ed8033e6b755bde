/*
 * Drives a real navigator inside a mapped window and checks how its stacked dialogs close, hold
 * input and hand the keyboard back. The fixture puts a label in as the page, and the tests then
 * open dialogs, run the main loop so that they are laid out and focused, and send synthetic keys.
 * What a dialog did is read from the future that showDialog returned, from the dialog count and
 * from GTK's focus and grab state. The last test works without the fixture, because it has to
 * destroy the navigator while a dialog is open.
 */
#include "ui/navigator.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "core/cancelled.h"
#include "support/main_loop.h"
#include "ui/alert_dialog.h"

namespace sorvane {
namespace {

class NavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.set_default_size(800, 600);
    navigator_.setPage(page_);
    window_.add(navigator_.widget());
    window_.show_all();
    ASSERT_TRUE(testing::iterateUntil([&] { return window_.get_mapped(); }));
  }

  // Delivers a key press synchronously, so a test can check its effect on the next line. The event
  // takes its own reference to the window because gdk_event_free drops one.
  void sendKey(guint keyval) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window_.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  Gtk::Window window_;
  Navigator navigator_;
  Gtk::Label page_{"page"};
};

TEST_F(NavigatorTest, DialogsStackAndEscapeClosesTheTopmost) {
  auto first = navigator_.showDialog(std::make_unique<Gtk::Label>("first"));
  auto second = navigator_.showDialog(std::make_unique<Gtk::Button>("second"));
  testing::drainMainLoop();
  EXPECT_EQ(navigator_.dialogCount(), 2u);

  sendKey(GDK_KEY_Escape);
  EXPECT_TRUE(second.isReady());
  // One Escape closes one dialog: the lower one stays pending until the explicit pop.
  EXPECT_FALSE(first.isReady());
  navigator_.pop();
  EXPECT_TRUE(first.isReady());
  EXPECT_EQ(navigator_.dialogCount(), 0u);
}

TEST_F(NavigatorTest, NonDismissibleDialogIgnoresEscape) {
  auto shown = navigator_.showDialog(std::make_unique<Gtk::Label>("must answer"), false);
  testing::drainMainLoop();
  sendKey(GDK_KEY_Escape);
  EXPECT_FALSE(shown.isReady());
  navigator_.pop();
  EXPECT_TRUE(shown.isReady());
}

TEST_F(NavigatorTest, OpenDialogTakesInputFromThePageBeneath) {
  auto shown = navigator_.showDialog(std::make_unique<Gtk::Label>("modal"));
  testing::drainMainLoop();
  GtkWidget* grabbed = gtk_grab_get_current();
  ASSERT_NE(grabbed, nullptr);
  EXPECT_STREQ(gtk_widget_get_name(grabbed), "navigator-barrier");
  navigator_.pop();
  EXPECT_EQ(gtk_grab_get_current(), nullptr);
}

TEST_F(NavigatorTest, ClosingADialogGivesTheKeyboardBackToWhereItWas) {
  Gtk::Entry field;
  navigator_.setPage(field);
  field.grab_focus();
  ASSERT_TRUE(field.is_focus());
  auto shown = navigator_.showDialog(std::make_unique<Gtk::Button>("OK"));
  testing::drainMainLoop();
  EXPECT_FALSE(field.is_focus());
  sendKey(GDK_KEY_Escape);
  EXPECT_TRUE(field.is_focus()) << "typing goes on where it was";
  // The entry is local to this test, so the fixture's label goes back in as the page before the
  // entry is destroyed.
  navigator_.setPage(page_);
}

TEST_F(NavigatorTest, TabGoesRoundTheDialogAndNeverReachesThePage) {
  // Tab moves the focus of the window that has the keyboard.
  window_.present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_.is_active(); }));
  Gtk::Entry field;
  navigator_.setPage(field);
  field.grab_focus();
  auto content = std::make_unique<Gtk::Box>();
  Gtk::Button first("first"), second("second");
  content->add(first);
  content->add(second);
  auto shown = navigator_.showDialog(std::move(content));
  testing::drainMainLoop();
  ASSERT_TRUE(first.is_focus());

  const struct {
    guint key;
    Gtk::Button* focused;
  } presses[] = {{GDK_KEY_Tab, &second},
                 {GDK_KEY_Tab, &first},
                 {GDK_KEY_ISO_Left_Tab, &second},
                 {GDK_KEY_ISO_Left_Tab, &first}};
  // From first, Tab goes to second and wraps to first; the two backward presses then wrap to
  // second and return to first.
  for (const auto& press : presses) {
    sendKey(press.key);
    EXPECT_TRUE(press.focused->is_focus()) << press.focused->get_label();
    EXPECT_FALSE(field.is_focus());
  }
  navigator_.pop();
  navigator_.setPage(page_);
}

TEST_F(NavigatorTest, ADeleteConfirmationStartsOnCancelAndTabStillGoesRound) {
  window_.present();
  ASSERT_TRUE(testing::iterateUntil([&] { return window_.is_active(); }));
  auto alert = std::make_unique<AlertDialog>("Delete stream?");
  Gtk::Button cancel("Cancel"), remove("Delete");
  alert->addAction(cancel);
  alert->addAction(remove);
  alert->setInitialAction(cancel);
  auto shown = navigator_.showDialog(std::move(alert));
  testing::drainMainLoop();
  EXPECT_TRUE(cancel.is_focus()) << "Enter never deletes";
  sendKey(GDK_KEY_Tab);
  EXPECT_TRUE(remove.is_focus());
  sendKey(GDK_KEY_Tab);
  EXPECT_TRUE(cancel.is_focus()) << "round to the first control, not stuck on one";
  navigator_.pop();
}

// Tells a normal close from a cancellation by what the await does. The coroutine writes through
// the pointer when it resumes, so the string must outlive it.
Future<void> awaitDialog(Future<void> dialog, std::string* outcome) {
  try {
    co_await dialog;
    *outcome = "closed";
  } catch (const Cancelled&) {
    *outcome = "cancelled";
  }
}

TEST(NavigatorLifetime, DestroyingTheNavigatorCancelsTheDialogsStillOpen) {
  std::string outcome;
  // Declared outside the block so that the waiting coroutine outlives the navigator. No main loop
  // runs before the checks, so the cancellation has to arrive during destruction.
  Future<void> waiting = Future<void>::ready();
  {
    Navigator navigator;
    waiting = awaitDialog(navigator.showDialog(std::make_unique<Gtk::Label>("open")), &outcome);
    EXPECT_TRUE(outcome.empty());
  }
  EXPECT_EQ(outcome, "cancelled");
  EXPECT_TRUE(waiting.isReady());
}

}  // namespace
}  // namespace sorvane
