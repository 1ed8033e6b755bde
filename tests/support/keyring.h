// A keyring of this test program's own: a private session bus on which
// gnome-keyring starts, unlocked, with its data in a private directory.
// Test programs run in parallel and write the same keys ("auth_token",
// "window_width", …); each one reaching the store through here sees only its
// own. Nothing starts until first use, so programs that never touch the
// store pay nothing.
#pragma once

#include <gio/gio.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/facility_registry.h"
#include "facilities/secure_store/secure_store.h"

namespace sorvane::testing {

// The private bus drops a client that sends a message larger than this, as
// a stricter desktop bus would; far above anything but a test's own values.
inline constexpr std::size_t kTestBusMessageLimit = 512 * 1024;

class PrivateKeyring {
 public:
  // Started on first use; it lives until the process ends, and the bus
  // (with its keyring daemon) ends with the process.
  static PrivateKeyring& instance() {
    static auto* keyring = new PrivateKeyring();
    return *keyring;
  }

  // Stops the bus, which closes every connection to it and ends its keyring
  // daemon, then starts a new one at the same address over the same data.
  void restartBus() {
    const pid_t keyringDaemon = serviceProcess();
    stopBus();
    waitForExit(keyringDaemon);
    startBus();
  }

  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  PrivateKeyring() {
    gchar* directory = g_dir_make_tmp("sorvane-keyring-XXXXXX", nullptr);
    if (directory == nullptr) throw std::runtime_error("cannot make the keyring's directory");
    directory_ = directory;
    g_free(directory);
    for (const char* sub : {"data", "runtime", "services"}) {
      std::filesystem::create_directories(directory_ + "/" + sub);
    }
    std::filesystem::permissions(directory_ + "/runtime", std::filesystem::perms::owner_all);
    writeConfiguration();
    // Without a guid the address stays valid for a restarted bus.
    address_ = "unix:path=" + directory_ + "/bus";
    startBus();
    // Before anything of this process connects to the session bus.
    g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(instance().directory_, ignored);
    });
  }

  void writeConfiguration() {
    gchar* keyringDaemon = g_find_program_in_path("gnome-keyring-daemon");
    if (keyringDaemon == nullptr) throw std::runtime_error("gnome-keyring-daemon is not installed");
    // Activated on the first call; unlocked with a password from standard
    // input, which creates the login keyring the first time.
    std::ofstream(directory_ + "/services/org.freedesktop.secrets.service")
        << "[D-BUS Service]\nName=org.freedesktop.secrets\n"
        << "Exec=/bin/sh -c \"printf sorvane-test | exec " << keyringDaemon
        << " --foreground --unlock --components=secrets\"\n";
    g_free(keyringDaemon);
    std::ofstream(directory_ + "/bus.conf") << R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" << directory_ << "/bus</listen>\n  <servicedir>"
                                            << directory_ << R"(/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_message_size">)" << kTestBusMessageLimit
                                            << "</limit>\n</busconfig>\n";
  }

  void startBus() {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    gchar** environment = g_get_environ();
    // What the keyring daemon, started by the bus, inherits.
    environment =
        g_environ_setenv(environment, "XDG_DATA_HOME", (directory_ + "/data").c_str(), TRUE);
    environment =
        g_environ_setenv(environment, "XDG_RUNTIME_DIR", (directory_ + "/runtime").c_str(), TRUE);
    environment = g_environ_unsetenv(environment, "GNOME_KEYRING_CONTROL");
    environment = g_environ_unsetenv(environment, "DBUS_SESSION_BUS_ADDRESS");
    g_subprocess_launcher_set_environ(launcher, environment);
    g_strfreev(environment);
    // The bus goes when this process does, whichever way it ends.
    g_subprocess_launcher_set_child_setup(
        launcher, [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
    const std::string config = "--config-file=" + directory_ + "/bus.conf";
    GError* error = nullptr;
    bus_ = g_subprocess_launcher_spawn(launcher, &error, "dbus-daemon", config.c_str(), "--nofork",
                                       "--print-address", nullptr);
    g_object_unref(launcher);
    if (bus_ == nullptr) {
      const std::string message = std::string("cannot start dbus-daemon: ") + error->message;
      g_error_free(error);
      throw std::runtime_error(message);
    }
    // The address is printed once the bus listens.
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(bus_));
    gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    if (line == nullptr) throw std::runtime_error("dbus-daemon did not start");
    g_free(line);
  }

  void stopBus() {
    g_subprocess_send_signal(bus_, SIGTERM);
    g_subprocess_wait(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    bus_ = nullptr;
  }

  // The keyring daemon's process, or 0 while none runs.
  [[nodiscard]] pid_t serviceProcess() const {
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection == nullptr) return 0;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    pid_t pid = 0;
    if (reply != nullptr) {
      guint32 value = 0;
      g_variant_get(reply, "(u)", &value);
      pid = static_cast<pid_t>(value);
      g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return pid;
  }

  // The keyring daemon leaves when its bus does; a new one must not start
  // over the same data while the old one is still there.
  static void waitForExit(pid_t pid) {
    if (pid <= 0) return;
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) return;  // already gone
    pollfd exited{handle, POLLIN, 0};
    const int ready = poll(&exited, 1, 10000);
    close(handle);
    if (ready == 0) throw std::runtime_error("the keyring daemon did not leave with its bus");
  }

  std::string directory_;
  std::string address_;
  GSubprocess* bus_ = nullptr;
};

// Points this process's session bus at its private keyring; call before
// anything connects to the session bus or registers the secure store.
inline void usePrivateKeyring() { PrivateKeyring::instance(); }

// The private keyring, reached through the secure store facility as the
// product reaches the desktop's.
inline std::shared_ptr<facilities::SecureStore> keyring() {
  static std::shared_ptr<facilities::SecureStore> store = [] {
    usePrivateKeyring();
    engine::FacilityRegistry registry(nullptr);
    facilities::registerSecureStore(*registry.registrarFor(facilities::kSecureStoreName));
    return registry.get<facilities::SecureStore>(facilities::kSecureStoreName);
  }();
  return store;
}

}  // namespace sorvane::testing
