// A desktop notification server on the test program's session bus: it owns
// org.freedesktop.Notifications, records every Notify call, and can act as
// the user does (activate a notification, close it). Runs on the default
// main context: drive it with main_loop.h. Use it on the program's private
// bus (usePrivateKeyring), where no real server competes for the name.
#pragma once

#include <gio/gio.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/main_loop.h"

namespace sorvane::testing {

struct NotifyCall {
  std::string appName;
  guint32 replacesId = 0;
  std::string appIcon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::map<std::string, std::string> stringHints;
  gint32 expireTimeout = 0;
  // What the server answered.
  guint32 id = 0;
};

class TestNotificationServer {
 public:
  TestNotificationServer() {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus_ == nullptr) throw std::runtime_error(error->message);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, &error);
    if (node == nullptr) throw std::runtime_error(error->message);
    static const GDBusInterfaceVTable vtable = {
        &TestNotificationServer::onCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, kPath, node->interfaces[0], &vtable,
                                                      this, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (registration_ == 0) throw std::runtime_error(error->message);
    name_ = g_bus_own_name_on_connection(
        bus_, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<TestNotificationServer*>(self)->owned_ = true;
        },
        nullptr, this, nullptr);
    if (!iterateUntil([this] { return owned_; })) {
      throw std::runtime_error("the notification server's name was not granted");
    }
  }
  ~TestNotificationServer() {
    answerHeld();
    g_bus_unown_name(name_);
    g_dbus_connection_unregister_object(bus_, registration_);
    g_object_unref(bus_);
  }
  TestNotificationServer(const TestNotificationServer&) = delete;
  TestNotificationServer& operator=(const TestNotificationServer&) = delete;

  [[nodiscard]] const std::vector<NotifyCall>& calls() const { return calls_; }

  // Waits for the `count`th Notify call and returns it.
  const NotifyCall& waitForCall(std::size_t count) {
    if (!iterateUntil([&] { return calls_.size() >= count; })) {
      throw std::runtime_error("expected " + std::to_string(count) + " notifications, saw " +
                               std::to_string(calls_.size()));
    }
    return calls_.at(count - 1);
  }

  // The user activates notification `id`, the way the desktop reports it:
  // the activation token first (when given), then the default action.
  void activate(guint32 id, const std::optional<std::string>& token = std::nullopt) {
    if (token) emit("ActivationToken", g_variant_new("(us)", id, token->c_str()));
    emit("ActionInvoked", g_variant_new("(us)", id, "default"));
  }

  void close(guint32 id) { emit("NotificationClosed", g_variant_new("(uu)", id, 2u)); }

  // Announces `capability` (such as "body-markup") from now on, beside
  // "actions", "body" and "icon-static".
  void announce(std::string capability) { capabilities_.push_back(std::move(capability)); }

  // A hung server: Notify calls are still recorded, but answered only by
  // answerHeld(), so the client waits on its first call meanwhile. With
  // `everyCall`, no call at all is answered until then (a server that owns
  // the name and never answers).
  void hang(bool everyCall = false) {
    hanging_ = true;
    hangingEveryCall_ = everyCall;
  }
  // Answers the held calls and stops hanging.
  void answerHeld() {
    hanging_ = hangingEveryCall_ = false;
    for (const auto& [invocation, id] : held_) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    }
    held_.clear();
    for (auto& [invocation, parameters] : heldOther_) {
      onCall(nullptr, nullptr, nullptr, nullptr,
             g_dbus_method_invocation_get_method_name(invocation), parameters, invocation, this);
      g_variant_unref(parameters);
      g_object_unref(invocation);
    }
    heldOther_.clear();
  }

 private:
  static constexpr char kPath[] = "/org/freedesktop/Notifications";
  static constexpr char kInterface[] = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

  void emit(const char* signal, GVariant* arguments) {
    g_dbus_connection_emit_signal(bus_, nullptr, kPath, "org.freedesktop.Notifications", signal,
                                  arguments, nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<TestNotificationServer*>(data);
    const std::string name = method;
    if (self->hangingEveryCall_ && name != "Notify") {
      self->heldOther_.emplace_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)),
                                    g_variant_ref(parameters));
      return;
    }
    if (name == "GetCapabilities") {
      std::vector<const gchar*> caps;
      for (const std::string& cap : self->capabilities_) caps.push_back(cap.c_str());
      caps.push_back(nullptr);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps.data()));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(ssss)", "test-server", "sorvane", "1.0", "1.2"));
    } else if (name == "Notify") {
      const guint32 id = self->record(parameters);
      if (self->hanging_) {
        self->held_.emplace_back(invocation, id);
      } else {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
      }
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  guint32 record(GVariant* parameters) {
    NotifyCall call;
    const gchar* appName = nullptr;
    const gchar* appIcon = nullptr;
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    GVariantIter* actions = nullptr;
    GVariantIter* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &appName, &call.replacesId, &appIcon, &summary,
                  &body, &actions, &hints, &call.expireTimeout);
    call.appName = appName;
    call.appIcon = appIcon;
    call.summary = summary;
    call.body = body;
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) call.actions.emplace_back(action);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        call.stringHints[key] = g_variant_get_string(value, nullptr);
      }
      g_variant_unref(value);
    }
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    // Unique across the servers of one program: the client may still hold
    // notifications an earlier server raised.
    static guint32 lastId = 0;
    call.id = ++lastId;
    calls_.push_back(call);
    return call.id;
  }

  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  guint name_ = 0;
  bool owned_ = false;
  std::vector<NotifyCall> calls_;
  std::vector<std::string> capabilities_ = {"actions", "body", "icon-static"};
  bool hanging_ = false;
  bool hangingEveryCall_ = false;
  std::vector<std::pair<GDBusMethodInvocation*, guint32>> held_;
  // The calls other than Notify held by a server that answers none.
  std::vector<std::pair<GDBusMethodInvocation*, GVariant*>> heldOther_;
};

}  // namespace sorvane::testing
