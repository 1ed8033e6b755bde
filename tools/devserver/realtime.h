// The realtime channel: single-use tickets, the WebSocket that pushes
// "notification" frames, and the demo feed that makes new events up.
#pragma once

#include <libsoup/soup.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "http.h"
#include "options.h"
#include "sessions.h"
#include "store.h"

namespace devserver {

class Realtime {
 public:
  Realtime(Store& store, Sessions& sessions, const Options& options)
      : store_(store), sessions_(sessions), options_(options) {}
  ~Realtime();
  // Reads demo.json (the templates of made-up events).
  void load(const std::string& dataDir, const Placeholders& placeholders);
  void attach(SoupServer* server);
  void startDemo();

 private:
  static void onTicket(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                       gpointer self);
  static void onSocketRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                              gpointer self);
  static void onSocket(SoupServer*, SoupServerMessage*, const char*,
                       SoupWebsocketConnection* socket, gpointer self);
  static void onMessage(SoupWebsocketConnection* socket, gint type, GBytes* message, gpointer self);
  static void onClosed(SoupWebsocketConnection* socket, gpointer self);
  static gboolean onDemoTick(gpointer self);

  void publish(const Json& event, const std::string& projectId);
  void resume(SoupWebsocketConnection* socket, const std::string& lastSeen);
  struct DemoEvent {
    std::string projectId;
    Json event;
    std::string body;  // the notification's text
  };
  DemoEvent makeDemoEvent();

  Store& store_;
  Sessions& sessions_;
  const Options& options_;
  Json templates_ = Json::array();
  std::map<std::string, gint64> tickets_;  // ticket → expiry (monotonic µs)
  std::vector<SoupWebsocketConnection*> sockets_;
  std::deque<Json> recent_;  // frames sent lately, oldest first, for clients that resume
  unsigned demoCount_ = 0;
  guint demoTimer_ = 0;
};

}  // namespace devserver
