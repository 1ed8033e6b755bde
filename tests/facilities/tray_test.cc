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

namespace {

using facilities::Tray;
using facilities::TrayMenuItem;
using sorvane::testing::iterateUntil;

// The menus that exist in the process. GtkMenu lives in a popup window of its
// own, so every menu that was built and not destroyed shows up here.
std::vector<GtkMenu*> liveMenus() {
  std::vector<GtkMenu*> menus;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it != nullptr; it = it->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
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
  EXPECT_FALSE(gtk_menu_item_get_use_underline(GTK_MENU_ITEM(widgets[2])));
  EXPECT_FALSE(gtk_widget_get_sensitive(widgets[2]));
  ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(widgets[3]));
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widgets[3])));
  for (GtkWidget* widget : widgets) EXPECT_TRUE(gtk_widget_get_visible(widget));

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
  menus = liveMenus();
  ASSERT_EQ(menus.size(), 1U) << "the previous menu is destroyed";
  gtk_menu_item_activate(GTK_MENU_ITEM(itemsOf(menus[0])[0]));
  ASSERT_TRUE(iterateUntil([&] { return opened == 2; }));
  menus = liveMenus();
  ASSERT_EQ(menus.size(), 1U);
  widgets = itemsOf(menus[0]);
  ASSERT_EQ(widgets.size(), 1U);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(widgets[0])), "Quit");
}

// A desktop's tray host as the bus shows it: the StatusNotifierWatcher that
// items register with.
class TestTrayWatcher {
 public:
  TestTrayWatcher() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &TestTrayWatcher::onCall, &TestTrayWatcher::onGetProperty, nullptr, {}};
    registration_ = g_dbus_connection_register_object(
        bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    name_ = g_bus_own_name_on_connection(bus_, "org.kde.StatusNotifierWatcher",
                                         G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                         nullptr);
  }
  ~TestTrayWatcher() { leave(); }

  // The host goes away, as when the panel ends.
  void leave() {
    if (name_ != 0) g_bus_unown_name(name_);
    if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
    name_ = registration_ = 0;
    g_clear_object(&bus_);
  }

  // "sender object-path" of every item that registered.
  std::vector<std::pair<std::string, std::string>> items;

  // A property of a registered item, read over the bus. The item lives in
  // this process, so the main loop must run while the answer comes.
  GVariant* itemProperty(std::size_t index, const char* name) {
    const auto& [sender, path] = items.at(index);
    GVariant* reply = nullptr;
    bool done = false;
    struct Pending {
      GVariant** reply;
      bool* done;
    };
    g_dbus_connection_call(
        bus_, sender.c_str(), path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* bus, GAsyncResult* result, gpointer data) {
          auto* pending = static_cast<Pending*>(data);
          *pending->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
          *pending->done = true;
          delete pending;
        },
        new Pending{&reply, &done});
    EXPECT_TRUE(iterateUntil([&] { return done; })) << name;
    if (reply == nullptr) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

 private:
  static constexpr char kInterface[] = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

  static void onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* item = nullptr;
      g_variant_get(parameters, "(&s)", &item);
      // Items name either their object path (their bus name being the
      // sender) or a bus name.
      std::string path = item[0] == '/' ? item : "/StatusNotifierItem";
      std::string service = item[0] == '/' ? sender : item;
      static_cast<TestTrayWatcher*>(data)->items.emplace_back(service, path);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError**, gpointer) {
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
      return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
  }

  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  guint name_ = 0;
};

class AvailabilityRecorder : public facilities::TrayListener {
 public:
  void onTrayAvailabilityChanged(bool available) override { changes.push_back(available); }
  std::vector<bool> changes;
};

std::string stringOf(GVariant* value) {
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
  EXPECT_TRUE(recorder.changes.empty());

  // A host appears: the item registers with it and shows what was set.
  TestTrayWatcher watcher;
  ASSERT_TRUE(iterateUntil([&] { return tray->available(); }));
  EXPECT_EQ(recorder.changes, std::vector<bool>{true});
  ASSERT_TRUE(iterateUntil([&] { return !watcher.items.empty(); }));
  EXPECT_EQ(stringOf(watcher.itemProperty(0, "Id")), "app.sorvane.sorvane_desktop");
  EXPECT_EQ(stringOf(watcher.itemProperty(0, "Title")), "Sorvane");
  EXPECT_EQ(stringOf(watcher.itemProperty(0, "Status")), "Active");
  EXPECT_EQ(stringOf(watcher.itemProperty(0, "IconName")), "tray_icon-symbolic");
  EXPECT_EQ(stringOf(watcher.itemProperty(0, "IconThemePath")), facility_test::scratchDirectory());

  // It goes away again.
  watcher.leave();
  ASSERT_TRUE(iterateUntil([&] { return !tray->available(); }));
  EXPECT_EQ(recorder.changes, (std::vector<bool>{true, false}));
}

}  // namespace
