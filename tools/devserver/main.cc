// sorvane-devserver: a local stand-in of the hosted Sorvane service, so the
// desktop client can be run and tested without network access.
#include <glib-unix.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "api.h"
#include "objects.h"
#include "options.h"
#include "realtime.h"
#include "sessions.h"
#include "site.h"
#include "store.h"

namespace {

constexpr const char* kEmojiFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// Passed to addMinVersion as signal data by address, so the instance must live as long as the
// server can emit signals.
struct Headers {
  std::string minVersion;
};

// Added before any handler runs, so error answers and WebSocket upgrades carry
// it too: the client checks every response.
void addMinVersion(SoupServer*, SoupServerMessage* msg, gpointer data) {
  const auto* headers = static_cast<const Headers*>(data);
  soup_message_headers_replace(soup_server_message_get_response_headers(msg),
                               "x-min-app-version-desktop", headers->minVersion.c_str());
}

// Connected to "request-finished", so the status it prints is the one the request ended with. The
// query pointer is null when the URI has no "?", hence the empty strings.
void logRequest(SoupServer*, SoupServerMessage* msg, gpointer) {
  GUri* uri = soup_server_message_get_uri(msg);
  const char* query = g_uri_get_query(uri);
  std::printf("%s %s%s%s -> %u\n", soup_server_message_get_method(msg), g_uri_get_path(uri),
              query ? "?" : "", query ? query : "", soup_server_message_get_status(msg));
}

// Runs as an ordinary main loop callback, not inside a signal handler, so calling GLib here is
// allowed. Returning G_SOURCE_REMOVE drops the source after its first signal.
gboolean quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace devserver;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // tests and scripts read the address line

  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "sorvane-devserver: %s (see --help)\n", error.c_str());
    // Status 2 marks a bad command line; failing to listen or to load the data ends with 1.
    return 2;
  }
  std::string dataDir = options.dataDir.empty() ? bundledDataDir() : options.dataDir;
  // A missing font is only reported: start-up goes on, and the rest of the service does not depend
  // on it.
  if (!useEmojiFont(kEmojiFont)) {
    std::fprintf(stderr, "sorvane-devserver: %s missing (Debian fonts-noto-color-emoji)\n",
                 kEmojiFont);
  }

  // Raw paths keep "%2F" inside its segment: a stream may be named "a/b".
  std::unique_ptr<SoupServer, decltype(&g_object_unref)> server(
      soup_server_new("server-header", "sorvane-devserver", "raw-paths", TRUE, nullptr),
      g_object_unref);
  GError* gerror = nullptr;
  // Binds to the loopback interface only, so other machines cannot connect.
  if (!soup_server_listen_local(server.get(), static_cast<guint>(options.port),
                                SOUP_SERVER_LISTEN_IPV4_ONLY, &gerror)) {
    std::fprintf(stderr, "sorvane-devserver: cannot listen on 127.0.0.1:%d: %s\n", options.port,
                 gerror->message);
    g_error_free(gerror);
    return 1;
  }
  // With port 0 the system picks a free port, so the real number is read back from the listening
  // server, not from the options. The list and its URIs belong to the caller.
  GSList* uris = soup_server_get_uris(server.get());
  int port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  // The seed data names the service's own addresses, known only now.
  std::string site = "http://127.0.0.1:" + std::to_string(port);
  Placeholders placeholders = {
      {"SITE", site}, {"OBJECTS", site + Objects::kPrefix}, {"DEMO_EMAIL", options.demoEmail}};

  // The order of declaration matters: the objects below keep references to the store, the sessions
  // and the options, and locals are destroyed in reverse order.
  Store store;
  Sessions sessions(Sessions::defaultFile());
  Api api(store, sessions, options);
  Objects objects(store, options);
  Realtime realtime(store, sessions, options);
  Site webSite(options);
  // The socket already listens, but requests are handled only once the main loop runs, so none can
  // meet half-loaded data.
  try {
    store.load(dataDir, placeholders);
    objects.load(dataDir, placeholders);
    realtime.load(dataDir, placeholders);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sorvane-devserver: cannot load the data in %s: %s\n", dataDir.c_str(),
                 e.what());
    return 1;
  }

  Headers headers{options.minVersion};
  if (!headers.minVersion.empty()) {
    // Left unconnected when no minimum is set, so the header is then missing altogether instead of
    // being sent empty.
    g_signal_connect(server.get(), "request-started", G_CALLBACK(addMinVersion), &headers);
  }
  if (!options.quiet) {
    g_signal_connect(server.get(), "request-finished", G_CALLBACK(logRequest), nullptr);
  }
  api.attach(server.get());
  objects.attach(server.get());
  realtime.attach(server.get());
  webSite.attach(server.get());
  if (options.demo) realtime.startDemo();

  std::printf("data: %s\n", dataDir.c_str());
  std::printf("demo account: %s / %s\n", options.demoEmail.c_str(), options.demoPassword.c_str());
  std::printf("update feed announces %s%s%s\n", options.releaseVersion.c_str(),
              options.minVersion.empty() ? "" : "; minimum client version ",
              options.minVersion.c_str());
  if (options.demo) std::printf("demo events every %g s\n", options.demoInterval);
  // Printed after loading and attaching, so a script that waits for this line can connect at once;
  // a connection made before the loop starts waits in the socket's queue.
  std::printf("listening on %s\n", site.c_str());

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGINT, quit, loop);
  g_unix_signal_add(SIGTERM, quit, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  // Stops the server while the objects its handlers point to still exist; the server itself was
  // declared before them and so is released after them.
  soup_server_disconnect(server.get());
  return 0;
}
