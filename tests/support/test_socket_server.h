// The realtime service's socket inside the test process: a WebSocket server
// on 127.0.0.1 and a port the system picks, that keeps every connection it
// accepts and can push text frames to them. Runs on the default main context.
#pragma once

#include <libsoup/soup.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane::testing {

class TestSocketServer {
 public:
  TestSocketServer() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_websocket_handler(
        server_, "/socket", nullptr, nullptr,
        [](SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection,
           gpointer data) {
          static_cast<TestSocketServer*>(data)->clients_.push_back(
              SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection)));
        },
        this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      const std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error(message);
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~TestSocketServer() {
    for (auto* client : clients_) g_object_unref(client);
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  TestSocketServer(const TestSocketServer&) = delete;
  TestSocketServer& operator=(const TestSocketServer&) = delete;

  [[nodiscard]] std::string url() const {
    return "ws://127.0.0.1:" + std::to_string(port_) + "/socket";
  }
  [[nodiscard]] std::size_t clientCount() const { return clients_.size(); }

  // Sends a text frame to every open connection.
  void send(const std::string& text) {
    for (auto* client : clients_) {
      if (soup_websocket_connection_get_state(client) == SOUP_WEBSOCKET_STATE_OPEN) {
        soup_websocket_connection_send_text(client, text.c_str());
      }
    }
  }
  // Closes every connection still open.
  void dropClients() {
    for (auto* client : clients_) {
      if (soup_websocket_connection_get_state(client) == SOUP_WEBSOCKET_STATE_OPEN) {
        soup_websocket_connection_close(client, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
      }
    }
  }

 private:
  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::vector<SoupWebsocketConnection*> clients_;
};

}  // namespace sorvane::testing
