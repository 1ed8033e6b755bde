// A gnome-keyring daemon this test starts on its own session bus (one where
// nothing is activated, such as the bare bus the test command gives), with a
// fresh login keyring in a directory of its own, and ends again: a Secret
// Service that a test can take away in the middle of a session.
#pragma once

#include <gio/gio.h>

#include <csignal>

#include "support/main_loop.h"

namespace sorvane::testing {

class KeyringDaemon {
 public:
  KeyringDaemon() {
    home_ = g_dir_make_tmp("sorvane-keyring-XXXXXX", nullptr);
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
        G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", home_, TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", home_, TRUE);
    daemon_ = g_subprocess_launcher_spawn(launcher, nullptr, "gnome-keyring-daemon", "--foreground",
                                          "--unlock", "--components=secrets", nullptr);
    g_object_unref(launcher);
    if (daemon_ == nullptr) return;
    // The password of the new login keyring, on standard input.
    GOutputStream* input = g_subprocess_get_stdin_pipe(daemon_);
    g_output_stream_write_all(input, "sorvane", 7, nullptr, nullptr, nullptr);
    g_output_stream_close(input, nullptr, nullptr);
    watch_ = g_bus_watch_name(
        G_BUS_TYPE_SESSION, "org.freedesktop.secrets", G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
          *static_cast<bool*>(data) = true;
        },
        [](GDBusConnection*, const gchar*, gpointer data) { *static_cast<bool*>(data) = false; },
        &owned_, nullptr);
    iterateUntil([this] { return owned_; });
  }
  ~KeyringDaemon() {
    stop();
    g_bus_unwatch_name(watch_);
    g_autofree gchar* command = g_strdup_printf("rm -rf '%s'", home_);
    g_spawn_command_line_sync(command, nullptr, nullptr, nullptr, nullptr);
    g_free(home_);
  }
  KeyringDaemon(const KeyringDaemon&) = delete;
  KeyringDaemon& operator=(const KeyringDaemon&) = delete;

  [[nodiscard]] bool running() const { return owned_; }

  // Ends the daemon and waits until its name has left the bus.
  void stop() {
    if (daemon_ == nullptr) return;
    g_subprocess_send_signal(daemon_, SIGTERM);
    g_subprocess_wait(daemon_, nullptr, nullptr);
    g_clear_object(&daemon_);
    iterateUntil([this] { return !owned_; });
  }

 private:
  gchar* home_ = nullptr;
  GSubprocess* daemon_ = nullptr;
  guint watch_ = 0;
  bool owned_ = false;
};

}  // namespace sorvane::testing
