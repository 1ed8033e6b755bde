// What the dashboard benchmark's programs share: waiting on the main loop
// without a test framework, and reading the memory of a process and of every
// process it started.
#pragma once

#include <dirent.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "core/future.h"
#include "models/record_fields.h"

namespace bench {

using sorvane::Future;
using sorvane::Json;

inline constexpr int kWidth = 1512;
inline constexpr int kHeight = 895;
inline constexpr double kWaitLimitMs = 60000;

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

inline double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline void iterateUntil(const std::function<bool()>& done, const char* what) {
  const double limit = nowMs() + kWaitLimitMs;
  while (!done()) {
    if (nowMs() > limit) fail(std::string("timed out waiting for ") + what);
    g_main_context_iteration(nullptr, TRUE);
  }
}

template <typename T>
inline T await(const Future<T>& future, const char* what) {
  iterateUntil([&] { return future.isReady(); }, what);
  if constexpr (std::is_void_v<T>) {
    future.get();
  } else {
    return future.get();
  }
}

// Lets the processes finish what the draw started (garbage collection,
// freed caches) before their memory is read.
inline void settle(guint ms) {
  bool due = false;
  g_timeout_add(
      ms,
      +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &due);
  iterateUntil([&] { return due; }, "the settling time");
}

// How long the processes idle after the draw before their memory is read:
// BENCH_SETTLE_MS, 3 s by default.
inline guint settleMs() {
  const char* text = std::getenv("BENCH_SETTLE_MS");
  return text != nullptr ? static_cast<guint>(std::atoi(text)) : 3000;
}

// Waits for `window` to lay out and paint one more frame.
inline void waitForPaintedFrame(Gtk::Window& window) {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  if (clock == nullptr) fail("the window has no frame clock");
  bool painted = false;
  const gulong handler = g_signal_connect(
      clock, "after-paint",
      G_CALLBACK(+[](GdkFrameClock*, gpointer done) { *static_cast<bool*>(done) = true; }),
      &painted);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  iterateUntil([&] { return painted; }, "a painted frame");
  g_signal_handler_disconnect(clock, handler);
}

// --- Processes and their memory

inline std::map<int, int> parentsOfAll() {
  std::map<int, int> parents;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) fail("cannot read /proc");
  while (dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name may hold spaces and parentheses: the fields follow the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    char state = 0;
    int parent = 0;
    fields >> state >> parent;
    parents[pid] = parent;
  }
  closedir(proc);
  return parents;
}

inline std::vector<int> selfAndDescendants() {
  const auto parents = parentsOfAll();
  std::set<int> tree{static_cast<int>(getpid())};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (tree.contains(parent) && tree.insert(pid).second) grew = true;
    }
  }
  return {tree.begin(), tree.end()};
}

inline double pssMiB(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::atof(line.c_str() + 4) / 1024.0;
  }
  return 0;
}

inline std::string executableName(int pid) {
  char path[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  if (length <= 0) return {};
  path[length] = '\0';
  const std::string full = path;
  return full.substr(full.rfind('/') + 1);
}

// "pss_total=… pss_client=… pss_web=… pss_network=… pss_other=… web_processes=…"
inline std::string memoryFigures() {
  double client = 0;
  double web = 0;
  double network = 0;
  double other = 0;
  int webProcesses = 0;
  for (int pid : selfAndDescendants()) {
    const double pss = pssMiB(pid);
    const std::string name = executableName(pid);
    if (pid == getpid()) {
      client += pss;
    } else if (name == "WebKitWebProcess") {
      web += pss;
      ++webProcesses;
    } else if (name == "WebKitNetworkProcess") {
      network += pss;
    } else {
      other += pss;
    }
  }
  // For a closer look at where the memory is: BENCH_SMAPS_DIR=/some/dir
  // keeps each process's smaps as <dir>/<name>-<pid>.
  if (const char* keep = std::getenv("BENCH_SMAPS_DIR")) {
    for (int pid : selfAndDescendants()) {
      std::ifstream from("/proc/" + std::to_string(pid) + "/smaps");
      std::ofstream to(std::string(keep) + "/" + executableName(pid) + "-" + std::to_string(pid));
      to << from.rdbuf();
    }
  }
  char text[256];
  std::snprintf(text, sizeof text,
                "pss_total=%.1f pss_client=%.1f pss_web=%.1f pss_network=%.1f pss_other=%.1f "
                "web_processes=%d",
                client + web + network + other, client, web, network, other, webProcesses);
  return text;
}

inline Json sevenDays() {
  Json rows = Json::array();
  for (int day = 9; day <= 15; ++day) {
    rows.push_back({{"date", "2026-12-" + std::to_string(day)}, {"count", 100 + day * 37 % 91}});
  }
  return Json{{"rows", rows}};
}

}  // namespace bench
