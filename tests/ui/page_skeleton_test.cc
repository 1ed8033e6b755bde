// The page skeleton in a window of its own: which page each state shows,
// the spinner, the message pages' buttons, the pull and its keys, and where
// the keyboard goes when the page holding it goes.
#include "ui/page_skeleton.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>

#include "support/input_events.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"

namespace sorvane {
namespace {

class PageSkeletonTest : public ::testing::Test {
 protected:
  // A skeleton with both message pages and a list as its content, shown in
  // a window of its own beside a button that can take the keyboard.
  PageSkeleton& open(bool refreshes) {
    PageSkeleton::Options options{.onFocusLost = [this] { ++focusLost_; }};
    if (refreshes) {
      options.onRefresh = [this]() -> Future<void> {
        ++refreshes_;
        co_return;
      };
    }
    skeleton_ = std::make_unique<PageSkeleton>(std::move(options));
    skeleton_->setError({.text = "Something went wrong",
                         .actionLabel = "Retry",
                         .onAction = [this] { ++retries_; },
                         .top = 120});
    skeleton_->setEmpty({.text = "Nothing yet", .top = 80});
    skeleton_->setContent(list_);
    box_.pack_start(outside_, false, false);
    box_.pack_start(*skeleton_, true, true);
    window_.set_default_size(400, 400);
    window_.add(box_);
    window_.show_all();
    EXPECT_TRUE(testing::waitForPaintedFrame(window_));
    return *skeleton_;
  }

  void TearDown() override {
    window_.remove();
    testing::drainMainLoop();
  }

  testing::ManualTimerSource clock_;
  ScopedTimerSource installed_{clock_};
  Gtk::Window window_;
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button outside_{"Outside"};
  Gtk::ScrolledWindow list_;
  std::unique_ptr<PageSkeleton> skeleton_;
  int refreshes_ = 0;
  int retries_ = 0;
  int focusLost_ = 0;
};

TEST_F(PageSkeletonTest, EachStateShowsItsPageAndTheSpinnerTurnsOnlyWhileLoading) {
  PageSkeleton& page = open(true);
  EXPECT_EQ(page.state(), PageState::loading) << "a new skeleton shows that it loads";
  const PageState states[] = {PageState::loading, PageState::error, PageState::empty,
                              PageState::content, PageState::error, PageState::loading};
  for (const PageState state : states) {
    page.show(state);
    EXPECT_EQ(page.state(), state);
    EXPECT_EQ(page.spinner().property_active().get_value(), state == PageState::loading);
    Gtk::Widget* shown = page.get_visible_child();
    ASSERT_NE(shown, nullptr);
    if (state == PageState::content) {
      EXPECT_TRUE(list_.is_ancestor(*shown));
    } else if (state == PageState::loading) {
      EXPECT_EQ(shown, &page.spinner());
    } else {
      EXPECT_EQ(shown, page.refresh(state)) << "a message page can be pulled";
    }
  }

  EXPECT_EQ(page.action(PageState::empty), nullptr) << "no label, no button";
  page.show(PageState::error);
  ASSERT_NE(page.action(PageState::error), nullptr);
  EXPECT_EQ(page.action(PageState::error)->get_label(), "Retry");
  ASSERT_TRUE(testing::waitForPaintedFrame(window_));
  testing::sendClick(*page.action(PageState::error));
  EXPECT_EQ(retries_, 1);

  // F5 on a message page refreshes as a pull would.
  page.show(PageState::empty);
  ASSERT_TRUE(testing::waitForPaintedFrame(window_));
  testing::sendKey(window_, GDK_KEY_F5);
  clock_.advance(PullToRefresh::kSnapDuration);
  ASSERT_TRUE(testing::iterateUntil([&] { return refreshes_ == 1; }));
}

TEST_F(PageSkeletonTest, WithoutARefreshNoPageIsPulledAndF5DoesNothing) {
  PageSkeleton& page = open(false);
  EXPECT_EQ(page.refresh(PageState::error), nullptr);
  EXPECT_EQ(page.refresh(PageState::empty), nullptr);
  EXPECT_EQ(page.contentRefresh(), nullptr);
  page.show(PageState::content);
  EXPECT_EQ(page.get_visible_child(), &list_);
  testing::sendKey(window_, GDK_KEY_F5);
  testing::drainMainLoop();
  EXPECT_EQ(refreshes_, 0);
}

TEST_F(PageSkeletonTest, ThePageThatHadTheKeyboardHandsItOnWhenItGoes) {
  PageSkeleton& page = open(true);
  page.show(PageState::error);
  ASSERT_TRUE(testing::waitForPaintedFrame(window_));
  page.action(PageState::error)->grab_focus();
  ASSERT_EQ(window_.get_focus(), page.action(PageState::error));
  page.show(PageState::loading);
  EXPECT_EQ(focusLost_, 1);

  // The keyboard elsewhere stays where it is.
  page.show(PageState::error);
  outside_.grab_focus();
  page.show(PageState::loading);
  EXPECT_EQ(focusLost_, 1);
  EXPECT_EQ(window_.get_focus(), &outside_);
}

}  // namespace
}  // namespace sorvane
