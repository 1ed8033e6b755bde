// Start-up benchmark: from exec to the first frame drawn on screen, and the
// peak memory at the first screen, for the client against a bare GTK window.
//
// Runs on an X server without a window manager (the bench script starts
// Xvfb): it watches the program's top-level windows from their creation and
// takes the first damage to one of them after it is mapped as the first frame.
// Runs alternate between the two programs; medians are printed with ratios.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double firstFrameMs = -1;
  long peakRssKb = 0;
  bool webkitMapped = false;
  bool webProcess = false;
};

long statusField(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return 0;
}

bool mapsContain(pid_t pid, const char* needle) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(needle) != std::string::npos) return true;
  }
  return false;
}

bool hasChildNamed(pid_t parent, const char* name) {
  const std::string command = "pgrep -P " + std::to_string(parent) + " -f " + name + " >/dev/null";
  return std::system(command.c_str()) == 0;
}

Sample runOnce(Display* display, int damageEvent, const std::vector<std::string>& argv,
               int settleMs) {
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);

  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }

  Sample sample;
  // Damage is watched from each top-level window's creation: a program that
  // paints at once after mapping must not finish its first frame before the
  // watch begins.
  std::map<Window, Damage> damages;
  std::set<Window> mapped;
  const auto deadline = start + std::chrono::seconds(20);
  while (Clock::now() < deadline && sample.firstFrameMs < 0) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify && event.xcreatewindow.parent == root &&
          !event.xcreatewindow.override_redirect) {
        const Window window = event.xcreatewindow.window;
        damages[window] = XDamageCreate(display, window, XDamageReportNonEmpty);
      } else if (event.type == MapNotify && event.xmap.event == root &&
                 !event.xmap.override_redirect) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, event.xmap.window, &attributes) != 0 &&
            attributes.width > 100) {
          mapped.insert(event.xmap.window);
        }
      } else if (event.type == damageEvent + XDamageNotify) {
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        if (mapped.count(notify.drawable) != 0) {
          sample.firstFrameMs =
              std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
      }
    }
    if (sample.firstFrameMs < 0) {
      // Sleep until the server has news rather than polling: the watcher must
      // not take processor time from the program it measures.
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      poll(&connection, 1, 100);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  sample.peakRssKb = statusField(pid, "VmHWM:");
  sample.webkitMapped = mapsContain(pid, "libwebkit2gtk");
  sample.webProcess = hasChildNamed(pid, "WebKitWebProcess");
  for (const auto& [window, damage] : damages) XDamageDestroy(display, damage);
  XSelectInput(display, root, NoEventMask);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return sample;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BARE_WINDOW SORVANE_DESKTOP [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::atoi(argv[3]) : 10;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  // A window may be gone by the time its damage is released; that is fine.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "the X server has no DAMAGE extension\n");
    return 2;
  }

  std::vector<double> bareMs, appMs, ratios, bareRss, appRss;
  bool webkitEver = false, webProcessEver = false;
  // One warm-up of each so the page cache is equally warm for both.
  runOnce(display, damageEvent, {argv[1]}, 200);
  runOnce(display, damageEvent, {argv[2]}, 200);
  for (int i = 0; i < runs; ++i) {
    const Sample bare = runOnce(display, damageEvent, {argv[1]}, 1000);
    const Sample app = runOnce(display, damageEvent, {argv[2]}, 1000);
    if (bare.firstFrameMs < 0 || app.firstFrameMs < 0) {
      std::fprintf(stderr, "run %d: a program never drew its first frame\n", i);
      return 1;
    }
    bareMs.push_back(bare.firstFrameMs);
    appMs.push_back(app.firstFrameMs);
    ratios.push_back(app.firstFrameMs / bare.firstFrameMs);
    bareRss.push_back(static_cast<double>(bare.peakRssKb));
    appRss.push_back(static_cast<double>(app.peakRssKb));
    webkitEver |= app.webkitMapped;
    webProcessEver |= app.webProcess;
  }
  const double bareT = median(bareMs), appT = median(appMs);
  const double bareM = median(bareRss) / 1024, appM = median(appRss) / 1024;
  std::printf("runs: %d each, interleaved; medians\n", runs);
  std::printf("first frame: bare %.1f ms, sorvane_desktop %.1f ms, ratio %.2fx\n", bareT, appT,
              appT / bareT);
  // Each pair ran back to back, so its ratio is little affected by the
  // machine's load drifting over the run.
  std::printf("per-pair ratio: median %.2fx\n", median(ratios));
  std::printf("peak RSS at first screen: bare %.1f MiB, sorvane_desktop %.1f MiB, +%.1f MiB\n",
              bareM, appM, appM - bareM);
  std::printf("WebKit at first screen: library %s, web process %s\n",
              webkitEver ? "MAPPED" : "not mapped", webProcessEver ? "RUNNING" : "none");
  XCloseDisplay(display);
  return 0;
}
