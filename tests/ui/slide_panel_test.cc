// The slide-in panel on a real window: what becomes of the coroutines that
// wait for a slide when the panel goes before the slide has ended.
#include "ui/slide_panel.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "core/cancelled.h"
#include "support/input_events.h"
#include "support/main_loop.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;

// Waits for a slide as the screens do, and says how the wait ended.
Future<std::string> awaitSlide(Future<void> slide) {
  try {
    co_await slide;
    co_return "done";
  } catch (const Cancelled&) {
    co_return "cancelled";
  }
}

TEST(SlidePanel, WaitersForASlideEndCancelledWhenThePanelGoesMidSlide) {
  Gtk::Window window;
  window.set_default_size(600, 400);
  Gtk::Overlay page;
  Gtk::Label text("page");
  page.add(text);
  window.add(page);
  // Long enough that nothing ends it before the panel goes.
  auto panel = std::make_unique<SlidePanel>(300, 10min);
  panel->attachTo(page);
  panel->setContent(std::make_unique<Gtk::Label>("content"));
  window.show_all();
  ASSERT_TRUE(testing::waitForPaintedFrame(window));

  Future<std::string> first = awaitSlide(panel->slideIn());
  Future<std::string> second = awaitSlide(panel->slideIn());
  ASSERT_TRUE(testing::waitForPaintedFrame(window));
  ASSERT_TRUE(panel->shown());
  ASSERT_FALSE(panel->get_child_revealed()) << "the slide should still be under way";
  ASSERT_FALSE(first.isReady());

  panel.reset();
  ASSERT_TRUE(first.isReady());
  ASSERT_TRUE(second.isReady());
  EXPECT_EQ(first.get(), "cancelled");
  EXPECT_EQ(second.get(), "cancelled");
}

}  // namespace
}  // namespace sorvane
