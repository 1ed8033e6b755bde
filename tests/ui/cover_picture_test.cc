#include "ui/cover_picture.h"

#include <gtest/gtest.h>

#include "support/main_loop.h"

namespace sorvane {
namespace {

// Two sizes asked for at once, the larger first: its slower decode must not
// land over the newer, smaller one.
TEST(CoverPicture, OnlyTheNewestSizeLands) {
  CoverPicture picture(std::string(SORVANE_TEST_ASSETS_DIR) + "/login.jpg", Gdk::RGBA("#000000"));
  picture.show();
  Gtk::Allocation large(0, 0, 1600, 1200);
  picture.size_allocate(large);
  Gtk::Allocation small(0, 0, 160, 120);
  picture.size_allocate(small);
  ASSERT_TRUE(testing::iterateUntil([&] { return picture.ready() && !picture.decoding(); }));
  testing::drainMainLoop();
  const auto [width, height] = picture.renditionSize();
  EXPECT_LT(width, 400) << "the rendition is the one for the newest size";
  EXPECT_GE(width, 160);
  EXPECT_GE(height, 120);
}

// Destroyed while decoding: the decode ends without touching it.
TEST(CoverPicture, DestroyedWhileDecodingIsLeftAlone) {
  {
    CoverPicture picture(std::string(SORVANE_TEST_ASSETS_DIR) + "/login.jpg", Gdk::RGBA("#000000"));
    picture.show();
    Gtk::Allocation size(0, 0, 800, 600);
    picture.size_allocate(size);
    EXPECT_TRUE(picture.decoding());
  }
  testing::drainMainLoop();
}

}  // namespace
}  // namespace sorvane
