// A desktop notification server for the Wayland smoke test, on the session
// bus it is started in. It prints "notified ID" for the first notification
// raised; then, when a line arrives on its input, it activates that one the
// way the desktop does, handing over TOKEN as the activation token. It runs
// until its input closes.
//
// Usage: notification_peer TOKEN
#include <gio/gio.h>

#include <cstdio>
#include <exception>
#include <string>

#include "support/notification_server.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: notification_peer TOKEN\n");
    return 2;
  }
  const std::string token = argv[1];
  try {
    sorvane::testing::TestNotificationServer server;
    std::printf("ready\n");
    std::fflush(stdout);
    GMainContext* context = g_main_context_default();
    while (server.calls().empty()) g_main_context_iteration(context, TRUE);
    const guint32 id = server.calls().front().id;
    std::printf("notified %u\n", id);
    std::fflush(stdout);

    // Input is watched from the main loop, so the server keeps answering.
    struct State {
      int lines = 0;
      bool closed = false;
    } state;
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(
        input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
          auto* state = static_cast<State*>(data);
          gchar* line = nullptr;
          if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) !=
              G_IO_STATUS_NORMAL) {
            state->closed = true;
            return G_SOURCE_REMOVE;
          }
          g_free(line);
          ++state->lines;
          return G_SOURCE_CONTINUE;
        },
        &state);
    while (state.lines == 0 && !state.closed) g_main_context_iteration(context, TRUE);
    if (state.lines > 0) {
      server.activate(id, token);
      std::printf("activated %u\n", id);
      std::fflush(stdout);
      while (!state.closed) g_main_context_iteration(context, TRUE);
    }
    g_io_channel_unref(input);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "notification peer: %s\n", error.what());
    return 1;
  }
  return 0;
}
