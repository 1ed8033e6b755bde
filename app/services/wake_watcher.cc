/*
 * Calls one callback on either of two events: the network going from unavailable to available, or
 * logind announcing the end of a sleep. The constructor hooks up the network monitor at once, and
 * the bus either directly, when given one, or through an asynchronous connection that ends in
 * listenForResume(). The signal handlers and that connection attempt carry a bare pointer to the
 * watcher, so the destructor has to undo each of them.
 */
#include "services/wake_watcher.h"

#include <memory>

namespace sorvane {

WakeWatcher::WakeWatcher(std::function<void()> onWake, GDBusConnection* systemBus,
                         GNetworkMonitor* monitor)
    : onWake_(std::move(onWake)),
      monitor_(GRef<GNetworkMonitor>::share(monitor != nullptr ? monitor
                                                               : g_network_monitor_get_default())) {
  // Read before the handlers are connected, so that the first change is compared with the real
  // state and not with the default of true.
  networkAvailable_ = g_network_monitor_get_network_available(monitor_.get()) != FALSE;
  // Monitors tell in either way: a change of routes ("network-changed"), or
  // of the availability a network manager reports (the property alone).
  auto onChange = +[](GNetworkMonitor* monitor, gpointer, gpointer data) {
    static_cast<WakeWatcher*>(data)->onNetworkChanged(
        g_network_monitor_get_network_available(monitor) != FALSE);
  };
  networkHandlers_[0] =
      g_signal_connect(monitor_.get(), "network-changed", G_CALLBACK(onChange), this);
  networkHandlers_[1] =
      g_signal_connect(monitor_.get(), "notify::network-available", G_CALLBACK(onChange), this);

  if (systemBus != nullptr) {
    listenForResume(systemBus);
    return;
  }
  // A connection of our own: the shared one ends the process should the
  // system bus ever go away.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (address == nullptr) return;
  g_dbus_connection_new_for_address(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, connecting_.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        // The destructor cancels this attempt, but the callback still runs afterwards, when the
        // watcher is gone. `data` may therefore be used only once a connection has come back.
        GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, nullptr);
        // Cancelled with the watcher, or no system bus: nothing to hear.
        if (bus == nullptr) return;
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        static_cast<WakeWatcher*>(data)->listenForResume(bus);
        // listenForResume() keeps its own reference; this drops the one the finish call returned.
        g_object_unref(bus);
      },
      this);
  g_free(address);
}

WakeWatcher::~WakeWatcher() {
  g_cancellable_cancel(connecting_.get());
  for (const gulong handler : networkHandlers_)
    g_signal_handler_disconnect(monitor_.get(), handler);
  if (resumeSubscription_ != 0)
    g_dbus_connection_signal_unsubscribe(bus_.get(), resumeSubscription_);
}

void WakeWatcher::onNetworkChanged(bool available) {
  // Only the step from false to true counts. When both signals report the same return, the first
  // stores true and calls onWake_, and the second finds no change.
  const bool cameBack = available && !networkAvailable_;
  networkAvailable_ = available;
  if (cameBack) onWake_();
}

void WakeWatcher::listenForResume(GDBusConnection* bus) {
  bus_ = GRef<GDBusConnection>::share(bus);
  resumeSubscription_ = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
      "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer data) {
        gboolean sleeping = TRUE;
        // g_variant_get needs a value that matches its format string, so a signal with any other
        // signature is dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
        g_variant_get(parameters, "(b)", &sleeping);
        // False: the machine has just woken up.
        if (sleeping == FALSE) static_cast<WakeWatcher*>(data)->onWake_();
      },
      this, nullptr);
}

}  // namespace sorvane
