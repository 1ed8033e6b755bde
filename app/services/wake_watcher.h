// Tells when the machine is back after an interruption: the network became
// available again, or the machine resumed from sleep (logind's
// PrepareForSleep(false) on the system bus). A realtime client uses it to
// retry at once instead of waiting out its back-off delay.
#pragma once

#include <gio/gio.h>

#include <functional>

#include "core/gref.h"

namespace sorvane {

class WakeWatcher {
 public:
  // `systemBus` is where logind is heard (the system bus when null, reached
  // without holding anything up; without one, only the network is watched);
  // `monitor` is GIO's default network monitor when null.
  explicit WakeWatcher(std::function<void()> onWake, GDBusConnection* systemBus = nullptr,
                       GNetworkMonitor* monitor = nullptr);
  ~WakeWatcher();
  WakeWatcher(const WakeWatcher&) = delete;
  WakeWatcher& operator=(const WakeWatcher&) = delete;

 private:
  void listenForResume(GDBusConnection* bus);
  void onNetworkChanged(bool available);

  std::function<void()> onWake_;
  GRef<GDBusConnection> bus_;
  guint resumeSubscription_ = 0;
  GRef<GNetworkMonitor> monitor_;
  gulong networkHandlers_[2] = {};
  bool networkAvailable_ = true;
  GRef<GCancellable> connecting_ = GRef<GCancellable>::adopt(g_cancellable_new());
};

}  // namespace sorvane
