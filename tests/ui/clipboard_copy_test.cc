// Copying from the screens with a clipboard manager on the desktop: a copy
// gives the main loop back at once, however long the manager takes, and the
// text is left marked for the manager to keep when the client quits.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

#include "l10n/app_localizations.h"
#include "platform.h"
#include "screens/dashboard/onboarding_card.h"
#include "screens/users/user_detail.h"
#include "support/clipboard_manager_peer.h"
#include "support/input_events.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/signed_in_fixture.h"
#include "ui/clipboard_text.h"

namespace sorvane {
namespace {

using testing::ClipboardManagerPeer;

class ClipboardCopyTest : public testing::ViewInWindow<Gtk::Widget> {
 protected:
  void SetUp() override {
    Platform p;
    p.assetsPath = SORVANE_TEST_ASSETS_DIR;
    setPlatform(p);
  }

  static std::string clipboardText() {
    return Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text();
  }

  testing::ManualTimerSource timers_;
  ScopedTimerSource installed_{timers_};
  std::unique_ptr<AppLocalizations> localizations_ = lookupAppLocalizations(Locale{"en", "", ""});
};

// Two clicks on a copy control, each sent from its own turn of the main
// loop, then one more turn. A click still being handled when the loop turns
// means the copy runs the loop inside itself, waiting for the manager. The
// second click is then held back: made inside that loop it would leave the
// first copy waiting for good, where on its own the first gives up after
// the toolkit's ten seconds and the test can fail.
struct TwoClicks {
  Gtk::Widget* control = nullptr;
  bool inClick = false;
  bool reentered = false;
  int handled = 0;
  bool turnedAfter = false;

  void click() {
    if (inClick) {
      reentered = true;
      return;
    }
    inClick = true;
    testing::sendClick(*control);
    inClick = false;
    ++handled;
  }

  void run() {
    for (int i = 0; i < 2; ++i) {
      g_idle_add(
          [](gpointer self) -> gboolean {
            static_cast<TwoClicks*>(self)->click();
            return G_SOURCE_REMOVE;
          },
          this);
    }
    g_idle_add(
        [](gpointer self) -> gboolean {
          auto* clicks = static_cast<TwoClicks*>(self);
          clicks->reentered = clicks->reentered || clicks->inClick;
          clicks->turnedAfter = true;
          return G_SOURCE_REMOVE;
        },
        this);
  }
};

TEST_F(ClipboardCopyTest, CopyingReturnsAtOnceWhileTheClipboardManagerNeverAnswers) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<Gtk::Widget>()> make;
    std::function<Gtk::Widget&(Gtk::Widget&)> control;
    const char* text;
  } cases[] = {
      {"the guide's copy button",
       [this] {
         return std::make_unique<OnboardingCard>(
             *localizations_,
             OnboardingCard::Options{
                 .projectId = "P-42",
                 .onboarding =
                     Json{{"setupSteps", {{{"type", "project_id"}, {"title", "Copy"}}}}}});
       },
       [](Gtk::Widget& view) -> Gtk::Widget& {
         return *dynamic_cast<OnboardingCard&>(view).stepCards().front()->copyButton();
       },
       "P-42"},
      {"the user's identifier",
       [] { return std::make_unique<detail::CopyableValue>("u-7", "Copy"); },
       [](Gtk::Widget& view) -> Gtk::Widget& {
         return dynamic_cast<detail::CopyableValue&>(view).copyButton();
       },
       "u-7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Gtk::Widget& view = showInWindow(c.make(), 600, 400);
    settle();
    ClipboardManagerPeer manager(ClipboardManagerPeer::Mode::silent);
    ASSERT_TRUE(manager.owns());
    ASSERT_TRUE(gdk_display_supports_clipboard_persistence(gdk_display_get_default()))
        << "the toolkit does not see the manager";

    TwoClicks clicks{.control = &c.control(view)};
    clicks.run();
    ASSERT_TRUE(testing::iterateUntil([&] { return clicks.turnedAfter && !clicks.inClick; }));
    EXPECT_FALSE(clicks.reentered) << "the copy waited for the clipboard manager in a loop of its "
                                      "own, where a second click never lets it return";
    EXPECT_EQ(clicks.handled, 2);
    EXPECT_EQ(clipboardText(), c.text);
    close();
  }
}

TEST_F(ClipboardCopyTest, TheCopiedTextIsLeftForTheClipboardManagerToKeep) {
  Gtk::Label source;
  copyText(source, "kept after quitting");
  ClipboardManagerPeer manager(ClipboardManagerPeer::Mode::keeping);
  ASSERT_TRUE(manager.owns());
  // What the application does as it shuts down.
  gtk_clipboard_store(
      gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD));
  EXPECT_EQ(manager.saveRequests(), 1);
  EXPECT_EQ(manager.kept(), "kept after quitting");
}

}  // namespace
}  // namespace sorvane
