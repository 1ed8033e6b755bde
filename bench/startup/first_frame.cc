// Start-up benchmark: from exec to the real screen drawn on screen, and the
// peak memory at it, for the client against yardsticks (a bare GTK window, a
// bare gtkmm window, and the keyring floors).
//
// Runs on an X server without a window manager (the bench script starts
// Xvfb): it watches the program's top-level windows from their creation. A
// yardstick's first damage after it is mapped is its real screen. The client
// first shows whatever its shell chose, so it marks the end of its first
// paint of the sign-in or main screen on the descriptor named by
// SORVANE_FIRST_SCREEN_MARK_FD, and its real screen is the first damage at or
// after that mark.
// Runs alternate between the programs; medians of per-round ratios are
// printed.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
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
#include <optional>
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

// The client's mark: the steady clock's time, in nanoseconds, at the end of
// its first paint of the real screen; none until the whole line has come.
std::optional<Clock::time_point> readMark(int fd, std::string& pending) {
  char buffer[64];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) pending.append(buffer, n);
  const auto newline = pending.find('\n');
  if (newline == std::string::npos) return std::nullopt;
  return Clock::time_point(std::chrono::nanoseconds(std::stoll(pending.substr(0, newline))));
}

Sample runOnce(Display* display, int damageEvent, const std::vector<std::string>& argv, bool marked,
               int settleMs) {
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, True);

  int markPipe[2] = {-1, -1};
  if (marked && pipe2(markPipe, O_CLOEXEC) != 0) return {};
  if (marked) fcntl(markPipe[0], F_SETFL, O_NONBLOCK);

  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (marked) {
      // The child's copy survives exec; the parent's read end does not.
      const int fd = dup(markPipe[1]);
      setenv("SORVANE_FIRST_SCREEN_MARK_FD", std::to_string(fd).c_str(), 1);
    }
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (marked) close(markPipe[1]);

  Sample sample;
  // Damage is watched from each top-level window's creation: a program that
  // paints at once after mapping must not finish its first frame before the
  // watch begins.
  std::map<Window, Damage> damages;
  std::set<Window> mapped;
  std::vector<Clock::time_point> damageTimes;
  std::optional<Clock::time_point> mark;
  std::string markText;
  const auto deadline = start + std::chrono::seconds(20);
  while (Clock::now() < deadline && sample.firstFrameMs < 0) {
    if (marked && !mark) mark = readMark(markPipe[0], markText);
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
        if (mapped.count(notify.drawable) != 0) damageTimes.push_back(Clock::now());
        // Repaired at once, so the next paint is reported too (a damage
        // object reports only when its region goes from empty to not).
        XDamageSubtract(display, notify.damage, None, None);
      }
    }
    for (const auto& time : damageTimes) {
      if (marked && (!mark || time < *mark)) continue;
      sample.firstFrameMs = std::chrono::duration<double, std::milli>(time - start).count();
      break;
    }
    if (sample.firstFrameMs < 0) {
      // Sleep until the server or the client has news rather than polling:
      // the watcher must not take processor time from the program it measures.
      pollfd news[2] = {{ConnectionNumber(display), POLLIN, 0}, {markPipe[0], POLLIN, 0}};
      poll(news, marked && !mark ? 2 : 1, 100);
    }
  }
  if (marked) close(markPipe[0]);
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
  // first_frame RUNS YARDSTICK... PROGRAM: the program measured last (it
  // marks its real screen), against each yardstick before it.
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s RUNS YARDSTICK... PROGRAM\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const std::vector<std::string> programs(argv + 2, argv + argc);
  const std::size_t measured = programs.size() - 1;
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
  std::vector<std::vector<double>> ms(programs.size()), rss(programs.size()),
      ratios(programs.size());
  bool webkitEver = false, webProcessEver = false;
  const auto run = [&](std::size_t p, int settleMs) {
    return runOnce(display, damageEvent, {programs[p]}, p == measured, settleMs);
  };
  // One warm-up of each so the page cache is equally warm for all.
  for (std::size_t p = 0; p < programs.size(); ++p) run(p, 200);
  for (int i = 0; i < runs; ++i) {
    std::vector<Sample> round;
    for (std::size_t p = 0; p < programs.size(); ++p) {
      round.push_back(run(p, 1000));
      if (round.back().firstFrameMs < 0) {
        std::fprintf(stderr, "run %d: %s never drew its real screen\n", i, programs[p].c_str());
        return 1;
      }
    }
    for (std::size_t p = 0; p < programs.size(); ++p) {
      ms[p].push_back(round[p].firstFrameMs);
      rss[p].push_back(static_cast<double>(round[p].peakRssKb) / 1024);
      // Each round ran back to back, so its ratios are little affected by
      // the machine's load drifting over the run.
      ratios[p].push_back(round[measured].firstFrameMs / round[p].firstFrameMs);
    }
    webkitEver |= round[measured].webkitMapped;
    webProcessEver |= round[measured].webProcess;
  }
  const auto name = [&](std::size_t p) {
    const auto slash = programs[p].rfind('/');
    return programs[p].substr(slash == std::string::npos ? 0 : slash + 1);
  };
  std::printf("runs: %d each, interleaved; medians\n", runs);
  for (std::size_t p = 0; p < programs.size(); ++p) {
    std::printf("%-34s real screen %7.1f ms   peak RSS %6.1f MiB\n", name(p).c_str(), median(ms[p]),
                median(rss[p]));
  }
  for (std::size_t p = 0; p < measured; ++p) {
    std::printf("%s against %s: real screen %.2f\u00d7, RSS %+.1f MiB\n", name(measured).c_str(),
                name(p).c_str(), median(ratios[p]), median(rss[measured]) - median(rss[p]));
  }
  std::printf("WebKit at first screen: library %s, web process %s\n",
              webkitEver ? "MAPPED" : "not mapped", webProcessEver ? "RUNNING" : "none");
  XCloseDisplay(display);
  return 0;
}
