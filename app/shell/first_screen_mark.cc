#include "shell/first_screen_mark.h"

#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace sorvane {

namespace {

// The descriptor, or -1 once used or when there is none; read once.
int& markFd() {
  static int fd = [] {
    const char* named = g_getenv("SORVANE_FIRST_SCREEN_MARK_FD");
    if (named == nullptr) return -1;
    char* end = nullptr;
    const long value = std::strtol(named, &end, 10);
    return (end != named && *end == '\0' && value >= 0) ? static_cast<int>(value) : -1;
  }();
  return fd;
}

}  // namespace

void markFirstScreenPaint(Gtk::Widget& screen) {
  if (markFd() < 0) return;
  auto connection = std::make_shared<sigc::connection>();
  // After the default handler: the screen and all it holds have been drawn.
  *connection = screen.signal_draw().connect(
      [connection](const Cairo::RefPtr<Cairo::Context>&) {
        connection->disconnect();
        int& fd = markFd();
        if (fd < 0) return false;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const std::string line =
            std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) +
            "\n";
        [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
        close(fd);
        fd = -1;
        return false;
      },
      true);
}

}  // namespace sorvane
