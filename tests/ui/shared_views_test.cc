// The small shared views: list rows, square icon buttons and tinted icons.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/offscreenwindow.h>

#include <array>
#include <cstddef>
#include <fstream>

#include "platform.h"
#include "support/main_loop.h"
#include "ui/tinted_icon.h"
#include "widgets/sv_card.h"
#include "widgets/sv_list_tile.h"
#include "widgets/sv_square_icon_button.h"

namespace sorvane {
namespace {

// The red, green and blue of a drawn picture's pixel.
std::array<int, 3> pixelAt(GdkPixbuf* picture, int x, int y) {
  // Rows can carry padding bytes, so y steps by the rowstride, not by width times channels. With 4
  // channels and a rowstride of 80, pixel (10, 10) starts at byte 10 * 80 + 10 * 4 = 840.
  const guchar* p = gdk_pixbuf_get_pixels(picture) +
                    static_cast<std::ptrdiff_t>(y) * gdk_pixbuf_get_rowstride(picture) +
                    static_cast<std::ptrdiff_t>(x) * gdk_pixbuf_get_n_channels(picture);
  // Any fourth channel is ignored; x and y must lie inside the picture, as nothing here checks
  // them.
  return {p[0], p[1], p[2]};
}

class SharedViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Works on a copy of the current platform, so its other members are carried over when the
    // whole is set again.
    Platform p = platform();
    p.assetsPath = SORVANE_TEST_ASSETS_DIR;
    setPlatform(p);
  }
};

TEST_F(SharedViewsTest, AListRowShowsAChevronUnlessGivenItsOwnEndAndTakesClicksWhole) {
  int taps = 0;
  SvListTile plain({.title = "checkout",
                    .monospaceTitle = true,
                    .subtitle = "12 events",
                    .onTap = [&] { ++taps; },
                    .showDivider = true});
  EXPECT_NE(plain.chevron(), nullptr);
  EXPECT_TRUE(plain.title().get_style_context()->has_class("sv-monospace"));
  EXPECT_EQ(plain.row().get_accessible()->get_name(), "checkout, 12 events");
  // Emits the signal directly, so the tap is counted before the next line without running the main
  // loop.
  plain.row().clicked();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(plain.get_children().size(), 2u) << "the row and its divider";

  SvListTile ended({.title = "last", .trailing = new Gtk::Label("3")});
  EXPECT_EQ(ended.chevron(), nullptr);
  EXPECT_EQ(ended.get_children().size(), 1u) << "no divider";
}

TEST_F(SharedViewsTest, ASquareButtonShowsItsActiveIconOnlyWhenItHasOne) {
  int taps = 0;
  SvSquareIconButton copyButton({.iconAsset = "assets/icons/copy-01.svg",
                                 .activeIconAsset = "assets/icons/check.svg",
                                 .iconSize = 14,
                                 .size = 30,
                                 .onTap = [&] { ++taps; },
                                 .tooltip = "Copy"});
  EXPECT_EQ(copyButton.icon().path(), platform().asset("assets/icons/copy-01.svg"));
  copyButton.setActive(true);
  EXPECT_EQ(copyButton.icon().path(), platform().asset("assets/icons/check.svg"));
  copyButton.clicked();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(copyButton.get_accessible()->get_name(), "Copy");

  // Starts active but names no active icon, so the ordinary one must stay in place.
  SvSquareIconButton hide(
      {.iconAsset = "assets/icons/trash-01.svg", .active = true, .iconSize = 12, .size = 30});
  EXPECT_EQ(hide.icon().path(), platform().asset("assets/icons/trash-01.svg"));
}

// The screens name a button's icon as an asset; it is found in the client's
// own assets, wherever the client was started from.
TEST_F(SharedViewsTest, ASquareButtonDrawsTheIconItsAssetNames) {
  // If the relative name resolved from the working directory, the drawing below could succeed
  // without the assets path being used.
  ASSERT_FALSE(g_file_test("assets/icons/x-close.svg", G_FILE_TEST_EXISTS))
      << "runs in a folder of its own, not in the checkout";
  Gtk::OffscreenWindow window;
  SvSquareIconButton close({.iconAsset = "assets/icons/x-close.svg", .iconSize = 16, .size = 36});
  window.add(close);
  window.show_all();
  // Sizes are only allocated once the main loop runs; measuring earlier would put the icon's
  // square in the wrong place.
  ASSERT_TRUE(testing::iterateUntil([&] { return close.icon().get_allocated_width() >= 16; }));
  testing::drainMainLoop();
  GdkPixbuf* drawn = gtk_offscreen_window_get_pixbuf(window.gobj());
  ASSERT_NE(drawn, nullptr);
  // The icon sits in the button's centre, tinted in the text colour, far
  // darker than the button.
  int x = 0;
  int y = 0;
  ASSERT_TRUE(close.translate_coordinates(window, 0, 0, x, y));
  // For a button 36 wide at x = 0 this gives (36 - 16) / 2 = 10, so columns 10 to 25 are scanned.
  const int left = x + (close.get_allocated_width() - 16) / 2;
  const int top = y + (close.get_allocated_height() - 16) / 2;
  int dark = 0;
  for (int row = top; row < top + 16; ++row) {
    for (int column = left; column < left + 16; ++column) {
      const auto [red, green, blue] = pixelAt(drawn, column, row);
      // All three channels must be below half. One such pixel is enough, since the icon's strokes
      // need not fill the square.
      if (red < 0x80 && green < 0x80 && blue < 0x80) ++dark;
    }
  }
  g_object_unref(drawn);
  EXPECT_GT(dark, 0) << "the icon's square is blank";
}

TEST_F(SharedViewsTest, ATintedIconPaintsItsShapeInItsColour) {
  gchar* directory = g_dir_make_tmp("sorvane-icon-XXXXXX", nullptr);
  const std::string path = std::string(directory) + "/shape.svg";
  // A black square in the middle of a transparent field.
  std::ofstream(path) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">)"
                      << R"(<rect x="5" y="5" width="10" height="10" fill="#000"/></svg>)";
  Gtk::OffscreenWindow window;
  // The temporary stream above closed at the end of its statement, so the whole SVG is on disk
  // before the icon is given its path.
  TintedIcon icon(path, 20, "#DF135C");
  window.add(icon);
  window.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return icon.get_allocated_width() == 20; }));
  testing::drainMainLoop();
  GdkPixbuf* drawn = gtk_offscreen_window_get_pixbuf(window.gobj());
  ASSERT_NE(drawn, nullptr);
  auto pixel = [&](int x, int y) { return pixelAt(drawn, x, y); };
  // The shape spans 5 to 14 both ways, so (10, 10) is well inside it and (1, 1) well outside. The
  // file's fill is black, so this colour can only come from the tint.
  EXPECT_EQ(pixel(10, 10), (std::array<int, 3>{0xDF, 0x13, 0x5C})) << "inside the shape";
  EXPECT_NE(pixel(1, 1), (std::array<int, 3>{0xDF, 0x13, 0x5C})) << "outside it";
  g_object_unref(drawn);
  // The file goes first because a directory must be empty to be removed; path holds its own copy
  // of the directory's name.
  g_remove(path.c_str());
  g_rmdir(directory);
  g_free(directory);
}

TEST_F(SharedViewsTest, ACardPadsItsContent) {
  auto* content = Gtk::manage(new Gtk::Label("inside"));
  SvCard card(*content, 20);
  // The card's padding is set as margins on the content widget itself, which is why the label is
  // asked and not the card.
  EXPECT_EQ(content->get_margin_start(), 20);
  EXPECT_EQ(content->get_margin_bottom(), 20);
  EXPECT_TRUE(card.get_style_context()->has_class("sv-card"));
}

}  // namespace
}  // namespace sorvane
