// The small shared views: list rows, square icon buttons and tinted icons.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/offscreenwindow.h>

#include <fstream>

#include "platform.h"
#include "support/main_loop.h"
#include "ui/tinted_icon.h"
#include "widgets/sv_card.h"
#include "widgets/sv_list_tile.h"
#include "widgets/sv_square_icon_button.h"

namespace sorvane {
namespace {

class SharedViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  plain.row().clicked();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(plain.get_children().size(), 2u) << "the row and its divider";

  SvListTile ended({.title = "last", .trailing = new Gtk::Label("3")});
  EXPECT_EQ(ended.chevron(), nullptr);
  EXPECT_EQ(ended.get_children().size(), 1u) << "no divider";
}

TEST_F(SharedViewsTest, ASquareButtonShowsItsActiveIconOnlyWhenItHasOne) {
  const std::string copy = platform().asset("assets/icons/copy-01.svg");
  const std::string check = platform().asset("assets/icons/check.svg");
  int taps = 0;
  SvSquareIconButton copyButton({.iconAsset = copy,
                                 .activeIconAsset = check,
                                 .iconSize = 14,
                                 .size = 30,
                                 .onTap = [&] { ++taps; },
                                 .tooltip = "Copy"});
  EXPECT_EQ(copyButton.icon().path(), copy);
  copyButton.setActive(true);
  EXPECT_EQ(copyButton.icon().path(), check);
  copyButton.clicked();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(copyButton.get_accessible()->get_name(), "Copy");

  SvSquareIconButton hide({.iconAsset = platform().asset("assets/icons/trash-01.svg"),
                           .active = true,
                           .iconSize = 12,
                           .size = 30});
  EXPECT_EQ(hide.icon().path(), platform().asset("assets/icons/trash-01.svg"));
}

TEST_F(SharedViewsTest, ATintedIconPaintsItsShapeInItsColour) {
  gchar* directory = g_dir_make_tmp("sorvane-icon-XXXXXX", nullptr);
  const std::string path = std::string(directory) + "/shape.svg";
  // A black square in the middle of a transparent field.
  std::ofstream(path) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">)"
                      << R"(<rect x="5" y="5" width="10" height="10" fill="#000"/></svg>)";
  Gtk::OffscreenWindow window;
  TintedIcon icon(path, 20, "#DF135C");
  window.add(icon);
  window.show_all();
  ASSERT_TRUE(testing::iterateUntil([&] { return icon.get_allocated_width() == 20; }));
  testing::drainMainLoop();
  GdkPixbuf* drawn = gtk_offscreen_window_get_pixbuf(window.gobj());
  ASSERT_NE(drawn, nullptr);
  auto pixel = [&](int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(drawn) + y * gdk_pixbuf_get_rowstride(drawn) +
                      x * gdk_pixbuf_get_n_channels(drawn);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(10, 10), (std::array<int, 3>{0xDF, 0x13, 0x5C})) << "inside the shape";
  EXPECT_NE(pixel(1, 1), (std::array<int, 3>{0xDF, 0x13, 0x5C})) << "outside it";
  g_object_unref(drawn);
  g_remove(path.c_str());
  g_rmdir(directory);
  g_free(directory);
}

TEST_F(SharedViewsTest, ACardPadsItsContent) {
  auto* content = Gtk::manage(new Gtk::Label("inside"));
  SvCard card(*content, 20);
  EXPECT_EQ(content->get_margin_start(), 20);
  EXPECT_EQ(content->get_margin_bottom(), 20);
  EXPECT_TRUE(card.get_style_context()->has_class("sv-card"));
}

}  // namespace
}  // namespace sorvane
