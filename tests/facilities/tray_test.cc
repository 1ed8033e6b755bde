/*
 * Drives the tray facility through its public calls and checks the effect from outside: menus by
 * searching the GTK toplevels of the process, icon and title by playing the tray host that reads
 * them. Clicks, registration and the coming and going of a host take effect through the main loop,
 * so the tests wait with iterateUntil instead of checking at once. The fixture writes the icon
 * file and destroys the tray after each test, since a menu left behind would be counted in the
 * next.
 */
#include "facilities/tray/tray.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "environment.h"
#include "support/main_loop.h"
#include "support/tray_watcher.h"

namespace {

using facilities::Tray;
using facilities::TrayMenuItem;
using sorvane::testing::iterateUntil;
using sorvane::testing::TestTrayWatcher;

// The menus that exist in the process. GtkMenu lives in a popup window of its
// own, so every menu that was built and not destroyed shows up here.
std::vector<GtkMenu*> liveMenus() {
  std::vector<GtkMenu*> menus;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it != nullptr; it = it->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
    // A window without a child gives null. A menu whose destruction has begun may still be listed,
    // so it is passed over.
    if (child != nullptr && GTK_IS_MENU(child) && !gtk_widget_in_destruction(child)) {
      menus.push_back(GTK_MENU(child));
    }
  }
  g_list_free(toplevels);
  return menus;
}

std::vector<GtkWidget*> itemsOf(GtkMenu* menu) {
  std::vector<GtkWidget*> items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* it = children; it != nullptr; it = it->next) {
    items.push_back(GTK_WIDGET(it->data));
  }
  g_list_free(children);
  return items;
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(facility_test::initGtk()) << "needs a display";
    facilities::registerTray(*registry.registrarFor(facilities::kTrayName));
    tray = registry.get<Tray>(facilities::kTrayName);
    ASSERT_NE(tray, nullptr);
    icon = facility_test::scratchDirectory() + "/tray_icon.svg";
    // The stream is a temporary, so the file is closed and complete by the end of this statement.
    std::ofstream(icon) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                        << R"(<rect width="16" height="16"/></svg>)";
  }
  void TearDown() override {
    if (tray) tray->destroy();
  }

  engine::FacilityRegistry registry{nullptr};
  std::shared_ptr<Tray> tray;
  std::string icon;
};

TEST_F(TrayTest, RefusesAMissingIcon) {
  EXPECT_THROW(tray->setIcon(facility_test::scratchDirectory() + "/missing.png", false),
               std::runtime_error);
  EXPECT_THROW(tray->setIcon(facility_test::scratchDirectory(), false), std::runtime_error)
      << "a directory is no icon";
  // The refusals above must not keep a good icon from being set afterwards.
  EXPECT_NO_THROW(tray->setIcon(icon, true));
}

TEST_F(TrayTest, MenuMirrorsTheItemsAndReplacesTheOldOne) {
  tray->setIcon(icon, false);
  int opened = 0;
  std::vector<TrayMenuItem> items(4);
  items[0].label = "Open Sorvane";
  items[0].onClick = [&] { ++opened; };
  items[1].type = TrayMenuItem::Type::separator;
  items[2].label = "Signed in as ana_maria";  // no mnemonic: the underscore stays
  items[2].enabled = false;
  items[3].label = "Start at login";
  items[3].checked = true;
  tray->setContextMenu(items);

  auto menus = liveMenus();
  ASSERT_EQ(menus.size(), 1U);
  auto widgets = itemsOf(menus[0]);
  ASSERT_EQ(widgets.size(), 4U);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(widgets[0])), "Open Sorvane");
  EXPECT_TRUE(gtk_widget_get_sensitive(widgets[0]));
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(widgets[1]));
  EXPECT_FALSE(gtk_widget_get_sensitive(widgets[1]));
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(widgets[2])), "Signed in as ana_maria");
  // With underlines in use GTK would show the label as "Signed in as anamaria", taking the m as
  // its mnemonic.
  EXPECT_FALSE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(widgets[2])));
  EXPECT_FALSE(gtk_widget_get_sensitive(widgets[2]));
  ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(widgets[3]));
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widgets[3])));
  for (GtkWidget* widget : widgets) EXPECT_TRUE(gtk_widget_get_visible(widget));

  // Emits the signal a click would. The item's onClick may run later from the main loop, hence the
  // wait.
  gtk_menu_item_activate(GTK_MENU_ITEM(widgets[0]));
  ASSERT_TRUE(iterateUntil([&] { return opened == 1; }));

  // A click that rebuilds the menu (the usual reaction) must not pull the
  // item away under its own signal.
  std::vector<TrayMenuItem> rebuilt(1);
  rebuilt[0].label = "Quit";
  items[0].onClick = [&] {
    ++opened;
    tray->setContextMenu(rebuilt);
  };
  tray->setContextMenu(items);
  // The pointers found earlier belong to the replaced menu and must not be used again, so the
  // menus are looked up anew.
  menus = liveMenus();
  ASSERT_EQ(menus.size(), 1U) << "the previous menu is destroyed";
  gtk_menu_item_activate(GTK_MENU_ITEM(itemsOf(menus[0])[0]));
  // opened is already 1 from the first click. The handler calls setContextMenu before it returns,
  // so once the wait sees 2 that call has been made.
  ASSERT_TRUE(iterateUntil([&] { return opened == 2; }));
  menus = liveMenus();
  ASSERT_EQ(menus.size(), 1U);
  widgets = itemsOf(menus[0]);
  ASSERT_EQ(widgets.size(), 1U);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(widgets[0])), "Quit");
}

class AvailabilityRecorder : public facilities::TrayListener {
 public:
  void onTrayAvailabilityChanged(bool available) override { changes.push_back(available); }
  std::vector<bool> changes;
};

std::string stringOf(GVariant* value) {
  // A missing property becomes text too, so a comparison fails with a readable message instead of
  // working on a null pointer.
  if (value == nullptr) return "(none)";
  std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                         ? g_variant_get_string(value, nullptr)
                         : g_variant_print(value, FALSE);
  g_variant_unref(value);
  return text;
}

TEST_F(TrayTest, WithoutAHostTheIconCannotBeSeenAndAHostIsFollowed) {
  AvailabilityRecorder recorder;
  auto subscription = tray->addListener(&recorder);
  // No tray host on this bus.
  EXPECT_FALSE(sorvane::testing::runUntilComplete(tray->hostPresent()));
  // The panel is offered the symbolic drawing of a template icon.
  std::ofstream(facility_test::scratchDirectory() + "/tray_icon-symbolic.svg")
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"/>)";
  tray->setIcon(icon, true);
  tray->setToolTip("Sorvane");
  // Items register with a host only once they have a menu.
  std::vector<TrayMenuItem> items(1);
  items[0].label = "Quit";
  tray->setContextMenu(items);
  EXPECT_FALSE(tray->available());
  // Setting an icon, a tooltip and a menu without a host does not change availability, so the
  // listener hears nothing.
  EXPECT_TRUE(recorder.changes.empty());

  // A host appears: the item registers with it and shows what was set.
  TestTrayWatcher watcher;
  ASSERT_TRUE(iterateUntil([&] { return tray->available(); }));
  EXPECT_EQ(recorder.changes, std::vector<bool>{true});
  // The tray may count as available before its item has registered, so this is a wait of its own;
  // the lookups of item 0 below need one.
  ASSERT_TRUE(iterateUntil([&] { return !watcher.items.empty(); }));
  EXPECT_EQ(stringOf(watcher.itemProperty(0, "Id")), "app.sorvane.sorvane_desktop");
  EXPECT_EQ(stringOf(watcher.itemProperty(0, "Title")), "Sorvane");
  EXPECT_EQ(stringOf(watcher.itemProperty(0, "Status")), "Active");
  // Name and directory are given apart: the drawing beside tray_icon.svg is named without its
  // extension, and IconThemePath says where to find it.
  EXPECT_EQ(stringOf(watcher.itemProperty(0, "IconName")), "tray_icon-symbolic");
  EXPECT_EQ(stringOf(watcher.itemProperty(0, "IconThemePath")), facility_test::scratchDirectory());

  // It goes away again.
  watcher.leave();
  ASSERT_TRUE(iterateUntil([&] { return !tray->available(); }));
  // Each change is reported once: a repeated true or false would make this list longer.
  EXPECT_EQ(recorder.changes, (std::vector<bool>{true, false}));
}

}  // namespace
