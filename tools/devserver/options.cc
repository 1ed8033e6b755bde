/*
 * Fills the options from three layers, where each later one wins: the defaults already in the
 * struct, the environment, then the command line. GLib parses into local variables of its own
 * types, which are checked for range and then copied over. Strings follow a separate route,
 * because a null pointer tells a flag that was not given from one given as empty. The data
 * directory lookup is independent of this and serves as the fallback when no directory was named.
 */
#include "options.h"

#include <glib.h>

#include <cstdlib>
#include <memory>

namespace devserver {

namespace {

// GLib allocates the string values it parses. Freeing them in the destructor covers each of the
// early returns in parseOptions; g_free accepts the null of an unused flag.
struct OwnedStrings {
  char* data = nullptr;
  char* email = nullptr;
  char* password = nullptr;
  char* release = nullptr;
  char* minVersion = nullptr;
  ~OwnedStrings() {
    g_free(data);
    g_free(email);
    g_free(password);
    g_free(release);
    g_free(minVersion);
  }
};

// Null means the flag was absent, so the value from the environment or the default stays.
void take(char* value, std::string& into) {
  if (value) into = value;
}

}  // namespace

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
  // A variable that is set but empty counts as unset, so it cannot blank the default.
  if (const char* env = std::getenv("SORVANE_DEMO_EMAIL"); env && *env) options.demoEmail = env;
  if (const char* env = std::getenv("SORVANE_DEMO_PASSWORD"); env && *env) {
    options.demoPassword = env;
  }

  OwnedStrings strings;
  // GLib writes through pointers to gint, gdouble and gboolean, and gboolean is an int, so
  // pointing it at a bool would write past the field. Starting from the current options keeps the
  // defaults for flags that are not given.
  gint port = options.port;
  gboolean demo = options.demo;
  gdouble interval = options.demoInterval;
  gint delay = options.delayMs;
  gint failEvery = options.failEvery;
  gint ticketTtl = options.ticketTtl;
  gboolean quiet = options.quiet;

  // The entries hold the addresses of the locals above, which must therefore live until parsing is
  // done. The null entry marks the end.
  GOptionEntry entries[] = {
      {"port", 'p', 0, G_OPTION_ARG_INT, &port, "Port on 127.0.0.1 (0 picks a free one)", "N"},
      {"data", 0, 0, G_OPTION_ARG_FILENAME, &strings.data, "Seed data directory", "DIR"},
      {"demo", 0, 0, G_OPTION_ARG_NONE, &demo, "Push a new event every few seconds", nullptr},
      {"demo-interval", 0, 0, G_OPTION_ARG_DOUBLE, &interval, "Seconds between demo events (8)",
       "S"},
      {"demo-email", 0, 0, G_OPTION_ARG_STRING, &strings.email,
       "Sign-in e-mail (env SORVANE_DEMO_EMAIL)", "EMAIL"},
      {"demo-password", 0, 0, G_OPTION_ARG_STRING, &strings.password,
       "Sign-in password (env SORVANE_DEMO_PASSWORD)", "PASSWORD"},
      {"release-version", 0, 0, G_OPTION_ARG_STRING, &strings.release,
       "Version named by the update feed (1.0.0)", "X.Y.Z"},
      {"min-version", 0, 0, G_OPTION_ARG_STRING, &strings.minVersion,
       "Send x-min-app-version-desktop: X on every response", "X.Y.Z"},
      {"delay-ms", 0, 0, G_OPTION_ARG_INT, &delay, "Hold every API answer this long", "MS"},
      {"fail-every", 0, 0, G_OPTION_ARG_INT, &failEvery, "Answer every Nth API request with 500",
       "N"},
      {"ticket-ttl", 0, 0, G_OPTION_ARG_INT, &ticketTtl, "Seconds a realtime ticket stays valid",
       "S"},
      {"quiet", 'q', 0, G_OPTION_ARG_NONE, &quiet, "Print nothing after start-up", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};

  std::unique_ptr<GOptionContext, decltype(&g_option_context_free)> context(
      g_option_context_new("- local stand-in of the Sorvane service"), g_option_context_free);
  g_option_context_add_main_entries(context.get(), entries, nullptr);
  GError* gerror = nullptr;
  // Parsing takes the flags it knows out of argv and lowers the local argc. For --help it prints
  // the usage text and exits the process.
  if (!g_option_context_parse(context.get(), &argc, &argv, &gerror)) {
    error = gerror->message;
    g_error_free(gerror);
    return false;
  }
  // Only the program name should be left, so whatever follows it is a stray argument.
  if (argc > 1) {
    error = std::string("unexpected argument: ") + argv[1];
    return false;
  }
  if (port < 0 || port > 65535) {
    error = "--port must be between 0 and 65535";
    return false;
  }
  if (interval <= 0) {
    error = "--demo-interval must be positive";
    return false;
  }
  // Zero is accepted for the first two, whose default it is, but a ticket needs a lifetime of at
  // least one second.
  if (delay < 0 || failEvery < 0 || ticketTtl <= 0) {
    error = "--delay-ms and --fail-every must not be negative, --ticket-ttl must be positive";
    return false;
  }

  // Numbers are copied only after the range checks, so a value out of range never reaches the
  // caller's options.
  options.port = port;
  options.demo = demo;
  options.demoInterval = interval;
  options.delayMs = delay;
  options.failEvery = failEvery;
  options.ticketTtl = ticketTtl;
  options.quiet = quiet;
  take(strings.data, options.dataDir);
  take(strings.email, options.demoEmail);
  take(strings.password, options.demoPassword);
  take(strings.release, options.releaseVersion);
  take(strings.minVersion, options.minVersion);
  // Checked after the merge because an explicit empty flag, unlike an empty variable, does replace
  // the value.
  if (options.demoEmail.empty() || options.demoPassword.empty()) {
    error = "the demo e-mail and password must not be empty";
    return false;
  }
  return true;
}

std::string bundledDataDir() {
  // The link names the real program file even when it was started through a symlink:
  // "/opt/x/sorvane-devserver" gives "/opt/x/devserver-data". If it cannot be read, the result is
  // relative to the working directory.
  char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return "devserver-data";
  char* dir = g_path_get_dirname(exe);
  char* data = g_build_filename(dir, "devserver-data", nullptr);
  std::string out(data);
  g_free(data);
  g_free(dir);
  g_free(exe);
  return out;
}

}  // namespace devserver
