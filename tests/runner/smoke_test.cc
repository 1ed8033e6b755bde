// Starts the real program with the real application library and waits until
// its first window, titled "Sorvane", is mapped on the display; then ends it.
//
// Runs in a session of its own (bus and keyring) on the test display, so it
// shares no stored keys with other test programs. Other programs on the
// display map windows of that title too: only the child's count. The program
// starts in an empty folder, as from a desktop menu: it finds its files
// beside itself, never relative to where it was started.
//
// Plain Xlib without gtest: Xlib's macros (None, Bool) clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Generous: the sanitizer build starts several times slower.
constexpr std::chrono::seconds kSafetyTimeout{120};

int fail(const std::string& message) {
  std::fprintf(stderr, "smoke test: %s\n", message.c_str());
  return 1;
}

std::optional<unsigned long> cardinal(Display* display, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display, name, False);
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &left, &data) != Success) {
    return std::nullopt;
  }
  std::optional<unsigned long> value;
  if (data != nullptr && format == 32 && count == 1) value = *reinterpret_cast<long*>(data);
  if (data != nullptr) XFree(data);
  return value;
}

std::string title(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  std::string text;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &left, &data) == Success &&
      data != nullptr) {
    text.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

// Waits for the child to end, up to `limit`; its wait status, if it ended.
std::optional<int> waitForExit(pid_t child, int pidfd, std::chrono::milliseconds limit) {
  pollfd exited{pidfd, POLLIN, 0};
  if (poll(&exited, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return std::nullopt;
  return status;
}

// An empty folder of its own, removed again when the test ends.
class EmptyFolder {
 public:
  EmptyFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sorvane-smoke-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~EmptyFolder() {
    if (!path_.empty()) rmdir(path_.c_str());
  }
  EmptyFolder(const EmptyFolder&) = delete;
  EmptyFolder& operator=(const EmptyFolder&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string describe(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("ended by signal ") + strsignal(WTERMSIG(status));
  return "ended with wait status " + std::to_string(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: smoke_test PROGRAM");
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return fail("no display (run it through the test command)");
  // A window may be gone by the time its properties are asked for (a popup
  // mapped for an instant): that query fails, the watch goes on.
  XSetErrorHandler([](Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    char text[256];
    XGetErrorText(error->display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "smoke test: X error: %s\n", text);
    std::_Exit(1);
  });
  // Without a window manager, top-level windows are the root's children: the
  // root reports their mapping. Asked for before the child exists, so no map
  // can be missed.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const EmptyFolder folder;
  if (folder.path().empty()) return fail("cannot make an empty folder to start the program in");
  const pid_t child = fork();
  if (child < 0) return fail("fork failed");
  if (child == 0) {
    if (chdir(folder.path().c_str()) != 0) {
      std::perror("smoke test: chdir");
      _exit(127);
    }
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    std::perror("smoke test: exec");
    _exit(127);
  }
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (pidfd < 0) {
    kill(child, SIGKILL);
    return fail("pidfd_open failed");
  }

  // Blocks on the display connection and the child until the window is
  // mapped, the child ends, or the safety timeout expires.
  const auto deadline = Clock::now() + kSafetyTimeout;
  std::optional<Window> shown;
  std::optional<int> endedEarly;
  while (!shown && !endedEarly) {
    while (!shown && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify) continue;
      const Window window = event.xmap.window;
      if (cardinal(display, window, "_NET_WM_PID") != static_cast<unsigned long>(child)) continue;
      const std::string name = title(display, window);
      if (name != "Sorvane") {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return fail("the first window mapped is titled \"" + name + "\", not \"Sorvane\"");
      }
      shown = window;
    }
    if (shown) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd watched[] = {{ConnectionNumber(display), POLLIN, 0}, {pidfd, POLLIN, 0}};
    poll(watched, 2, static_cast<int>(left.count()));
    if ((watched[1].revents & POLLIN) != 0) {
      int status = 0;
      waitpid(child, &status, 0);
      endedEarly = status;
    }
  }
  if (endedEarly) return fail("the program " + describe(*endedEarly) + " before its window showed");
  if (!shown) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return fail("no window titled \"Sorvane\" was mapped within the safety timeout of " +
                std::to_string(kSafetyTimeout.count()) + " s");
  }

  // The close button only hides the window; the program ends on SIGTERM.
  kill(child, SIGTERM);
  const auto status = waitForExit(child, pidfd, std::chrono::seconds(30));
  if (!status) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return fail("the program did not end within 30 s of SIGTERM");
  }
  const bool clean = (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) ||
                     (WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  if (!clean) return fail("after SIGTERM the program " + describe(*status));
  std::printf("smoke test: window 0x%lx titled \"Sorvane\" shown; the program %s\n", *shown,
              describe(*status).c_str());
  XCloseDisplay(display);
  return 0;
}
