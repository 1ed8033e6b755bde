// A desktop's tray host on the test program's session bus: it owns
// org.kde.StatusNotifierWatcher, records the items that register with it and
// reads their properties back. Runs on the default main context: drive it
// with main_loop.h.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/main_loop.h"

namespace sorvane::testing {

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

}  // namespace sorvane::testing
