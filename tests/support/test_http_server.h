// A small HTTP server inside the test process, on 127.0.0.1 and a port the
// system picks, so services are tested over real HTTP. TestHttpServer answers
// like a well-behaved service, from a handler the test sets; ScriptedTcpServer
// misbehaves on purpose (hangs, slow or cut-off bodies) by writing raw bytes.
// Both run on the default main context: drive them with main_loop.h.
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace sorvane::testing {

struct RecordedRequest {
  std::string method;
  // Path and query exactly as they arrived: "/api/v1/app/events?page=1".
  std::string target;
  // Lower-case names.
  std::map<std::string, std::string> headers;
  std::string body;

  [[nodiscard]] bool hasHeader(const std::string& name) const { return headers.count(name) != 0; }
};

struct Reply {
  int status = 200;
  std::string body = "{}";
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Never answers (until the server goes away).
  bool hang = false;
  // Written as it stands on the connection in place of a response, which
  // then ends: a body cut short of its Content-Length, a broken status line.
  std::optional<std::string> raw;
};

class TestHttpServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // `tls` serves HTTPS with a self-signed certificate no client trusts.
  explicit TestHttpServer(bool tls = false) {
    GError* error = nullptr;
    if (tls) {
      GTlsCertificate* certificate = g_tls_certificate_new_from_pem(kSelfSignedPem, -1, &error);
      if (certificate == nullptr) throw std::runtime_error(error->message);
      server_ = soup_server_new("tls-certificate", certificate, "raw-paths", TRUE, nullptr);
      g_object_unref(certificate);
    } else {
      server_ = soup_server_new("raw-paths", TRUE, nullptr);
    }
    soup_server_add_handler(server_, nullptr, &TestHttpServer::handle, this, nullptr);
    const auto options = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                              (tls ? SOUP_SERVER_LISTEN_HTTPS : 0));
    listenOptions_ = options;
    if (!soup_server_listen_local(server_, 0, options, &error)) {
      throw std::runtime_error(error->message);
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    scheme_ = tls ? "https" : "http";
  }

  ~TestHttpServer() {
    for (const auto& [message, watch] : watches_) {
      g_source_destroy(watch);
      g_source_unref(watch);
    }
    watches_.clear();
    for (auto* message : paused_) {
      soup_server_message_set_status(message, 503, nullptr);
      soup_server_message_unpause(message);
      g_object_unref(message);
    }
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }

  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // Stops listening and drops its connections, as a service that is down:
  // connecting is refused until comeBack() listens on the same port again.
  void goDown() { soup_server_disconnect(server_); }
  void comeBack() {
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, static_cast<guint>(port_), listenOptions_, &error)) {
      const std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error(message);
    }
  }

  void setHandler(Handler handler) { handler_ = std::move(handler); }
  // The same reply to every request.
  void replyWith(Reply reply) {
    handler_ = [reply](const RecordedRequest&) { return reply; };
  }

  [[nodiscard]] std::string baseUrl() const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_);
  }
  [[nodiscard]] std::string apiBaseUrl() const { return baseUrl() + "/api/v1/app"; }

  // Answers, in the order they came, the requests held so far by `hang`.
  void releaseHeld(const Reply& reply) {
    auto held = std::exchange(paused_, {});
    heldRequests_.clear();
    for (auto* message : held) answerHeld(message, reply);
  }
  // Answers one held request, the `index`th still held (0 the oldest), so a
  // test can answer out of order.
  void releaseHeldAt(std::size_t index, const Reply& reply) {
    if (index >= paused_.size()) throw std::out_of_range("no such held request");
    SoupServerMessage* message = paused_[index];
    paused_.erase(paused_.begin() + static_cast<std::ptrdiff_t>(index));
    heldRequests_.erase(heldRequests_.begin() + static_cast<std::ptrdiff_t>(index));
    answerHeld(message, reply);
  }
  [[nodiscard]] std::size_t heldCount() const { return paused_.size(); }
  // Answers every request held so far, in the order they came, each with
  // the reply `answer` gives for it.
  void releaseEachHeld(const Handler& answer) {
    auto held = std::exchange(paused_, {});
    auto requests = std::exchange(heldRequests_, {});
    for (std::size_t i = 0; i < held.size(); ++i) answerHeld(held[i], answer(requests[i]));
  }
  // The requests still held, oldest first.
  [[nodiscard]] const std::vector<RecordedRequest>& heldRequests() const { return heldRequests_; }
  // The held requests whose client closed the connection before they were
  // answered (a request cancelled on the wire), in the order it went away.
  [[nodiscard]] const std::vector<RecordedRequest>& abandonedRequests() const { return abandoned_; }

  [[nodiscard]] const std::vector<RecordedRequest>& requests() const { return requests_; }
  [[nodiscard]] const RecordedRequest& lastRequest() const {
    if (requests_.empty()) throw std::logic_error("the server has had no request");
    return requests_.back();
  }

 private:
  void answerHeld(SoupServerMessage* message, const Reply& reply) {
    stopWatching(message);
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY,
                                     reply.body.data(), reply.body.size());
    soup_server_message_unpause(message);
    g_object_unref(message);
  }
  static void handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<TestHttpServer*>(data);
    RecordedRequest request;
    request.method = soup_server_message_get_method(message);
    GUri* uri = soup_server_message_get_uri(message);
    request.target = g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri)) request.target += std::string("?") + query;
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message),
        [](const char* name, const char* value, gpointer headers) {
          std::string key(name);
          std::transform(key.begin(), key.end(), key.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          (*static_cast<std::map<std::string, std::string>*>(headers))[key] = value;
        },
        &request.headers);
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body != nullptr && body->length > 0) request.body.assign(body->data, body->length);
    self->requests_.push_back(request);

    const Reply reply = self->handler_ ? self->handler_(request) : Reply{};
    if (reply.raw) {
      GIOStream* stream = soup_server_message_steal_connection(message);
      g_output_stream_write_all(g_io_stream_get_output_stream(stream), reply.raw->data(),
                                reply.raw->size(), nullptr, nullptr, nullptr);
      g_io_stream_close(stream, nullptr, nullptr);
      g_object_unref(stream);
      return;
    }
    if (reply.hang) {
      soup_server_message_pause(message);
      self->paused_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
      self->heldRequests_.push_back(request);
      self->watchForAbandon(message, request);
      return;
    }
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : reply.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY,
                                     reply.body.data(), reply.body.size());
  }

  // While a request is held its client has nothing more to send, so the
  // connection turning readable means the client closed it.
  struct AbandonWatch {
    TestHttpServer* server;
    SoupServerMessage* message;
    RecordedRequest request;
  };
  void watchForAbandon(SoupServerMessage* message, const RecordedRequest& request) {
    GSocket* socket = soup_server_message_get_socket(message);
    if (socket == nullptr) return;
    GSource* watch = g_socket_create_source(
        socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
    g_source_set_callback(watch, G_SOURCE_FUNC(&TestHttpServer::connectionReadable),
                          new AbandonWatch{this, message, request},
                          [](gpointer data) { delete static_cast<AbandonWatch*>(data); });
    g_source_attach(watch, nullptr);
    watches_[message] = watch;
  }
  void stopWatching(SoupServerMessage* message) {
    const auto found = watches_.find(message);
    if (found == watches_.end()) return;
    g_source_destroy(found->second);
    g_source_unref(found->second);
    watches_.erase(found);
  }
  static gboolean connectionReadable(GSocket* socket, GIOCondition, gpointer data) {
    auto* watch = static_cast<AbandonWatch*>(data);
    char byte = 0;
    GInputVector vector{&byte, 1};
    gint flags = G_SOCKET_MSG_PEEK;
    GError* error = nullptr;
    const gssize peeked = g_socket_receive_message(socket, nullptr, &vector, 1, nullptr, nullptr,
                                                   &flags, nullptr, &error);
    if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
      g_error_free(error);
      return G_SOURCE_CONTINUE;
    }
    // Bytes where none belong are no closing: the watch just ends.
    if (peeked <= 0) watch->server->abandoned_.push_back(watch->request);
    if (error != nullptr) g_error_free(error);
    TestHttpServer* server = watch->server;
    SoupServerMessage* message = watch->message;
    const auto found = server->watches_.find(message);
    g_source_unref(found->second);
    server->watches_.erase(found);
    return G_SOURCE_REMOVE;
  }

  static constexpr const char* kSelfSignedPem =
      "-----BEGIN CERTIFICATE-----\n"
      "MIIBkTCCATagAwIBAgIUZ2b2/GNgyMbAGL9DlvOx6P9gLzkwCgYIKoZIzj0EAwIw\n"
      "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNTA1MzMyN1oYDzIxMjYxMTIx\n"
      "MDUzMzI3WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
      "PQMBBwNCAARY6+23v8OfU9tz87Cq5XIpEgVeDc3qNlkMQ7B/n5KSO4rFK6wyQsfG\n"
      "VjtP0lEWw0koTd857ukSulbB1icErl9ro2QwYjAdBgNVHQ4EFgQUyx/VfU45g5gy\n"
      "wXH9II678Z4Jz50wHwYDVR0jBBgwFoAUyx/VfU45g5gywXH9II678Z4Jz50wDwYD\n"
      "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0kAMEYC\n"
      "IQDTjSdITqzVkMoRJ9ZvcZYhmqCO7zBY6nHMCO2jv2AA3wIhAIg0jOWCXe5v6huG\n"
      "MH6BqIBoOdAGOv25fqi2GMmcr8+j\n"
      "-----END CERTIFICATE-----\n"
      "-----BEGIN PRIVATE KEY-----\n"
      "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQglUG1m1CMkl+uxn3b\n"
      "i6N8JjupJ5goxcl5Ip7+nFzzeWWhRANCAARY6+23v8OfU9tz87Cq5XIpEgVeDc3q\n"
      "NlkMQ7B/n5KSO4rFK6wyQsfGVjtP0lEWw0koTd857ukSulbB1icErl9r\n"
      "-----END PRIVATE KEY-----\n";

  SoupServer* server_ = nullptr;
  SoupServerListenOptions listenOptions_{};
  std::string scheme_;
  int port_ = 0;
  Handler handler_;
  std::vector<RecordedRequest> requests_;
  std::vector<SoupServerMessage*> paused_;
  // What each of paused_ asked, at the same index.
  std::vector<RecordedRequest> heldRequests_;
  std::map<SoupServerMessage*, GSource*> watches_;
  std::vector<RecordedRequest> abandoned_;
};

// Accepts connections and, on each, writes `steps` in order, each after its
// delay, then ends its side of the connection (or keeps silent for good when
// there are no steps). What the client sent is left unread.
//
// With `endless` set, it goes on writing that chunk after the steps, as fast
// as the client reads, for as long as the connection lasts (up to
// kEndlessLimit, so that a client without a cap fails its test rather than
// exhausting the machine).
class ScriptedTcpServer {
 public:
  struct Step {
    std::chrono::milliseconds after{0};
    std::string bytes;
  };

  static constexpr std::size_t kEndlessLimit = 64u << 20;

  explicit ScriptedTcpServer(std::vector<Step> steps, std::string endless = {})
      : steps_(std::move(steps)), endless_(std::move(endless)) {
    service_ = g_socket_service_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    GError* error = nullptr;
    const bool listening =
        g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
    g_object_unref(address);
    g_object_unref(loopback);
    if (!listening) throw std::runtime_error(error->message);
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_signal_connect(service_, "incoming", G_CALLBACK(&ScriptedTcpServer::incoming), this);
    g_socket_service_start(service_);
  }

  ~ScriptedTcpServer() {
    for (const guint timer : timers_) g_source_remove(timer);
    g_cancellable_cancel(writes_);
    g_object_unref(writes_);
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
    for (auto* connection : connections_) {
      g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
      g_object_unref(connection);
    }
  }

  ScriptedTcpServer(const ScriptedTcpServer&) = delete;
  ScriptedTcpServer& operator=(const ScriptedTcpServer&) = delete;

  [[nodiscard]] std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  [[nodiscard]] int connectionCount() const { return static_cast<int>(connections_.size()); }
  // Bytes written so far, over all connections.
  [[nodiscard]] std::size_t bytesWritten() const { return written_; }

 private:
  struct Pending {
    ScriptedTcpServer* server;
    GSocketConnection* connection;
    std::size_t step;
    guint timer = 0;
  };

  static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*,
                           gpointer data) {
    auto* self = static_cast<ScriptedTcpServer*>(data);
    self->connections_.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
    if (!self->steps_.empty()) {
      self->schedule(new Pending{self, connection, 0});
    } else if (!self->endless_.empty()) {
      self->writeEndless(connection);
    }
    return TRUE;
  }

  void schedule(Pending* pending) {
    const auto delay = steps_[pending->step].after;
    pending->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
                                        &ScriptedTcpServer::runStep, pending,
                                        [](gpointer p) { delete static_cast<Pending*>(p); });
    timers_.push_back(pending->timer);
  }

  static gboolean runStep(gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    auto* self = pending->server;
    std::erase(self->timers_, pending->timer);
    const auto& step = self->steps_[pending->step];
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(pending->connection));
    gsize sent = 0;
    g_output_stream_write_all(out, step.bytes.data(), step.bytes.size(), &sent, nullptr, nullptr);
    self->written_ += sent;
    if (pending->step + 1 < self->steps_.size()) {
      self->schedule(new Pending{self, pending->connection, pending->step + 1});
    } else if (!self->endless_.empty()) {
      self->writeEndless(pending->connection);
    } else {
      g_socket_shutdown(g_socket_connection_get_socket(pending->connection), FALSE, TRUE, nullptr);
    }
    return G_SOURCE_REMOVE;
  }

  // Written asynchronously: the client reads on this same main loop.
  void writeEndless(GSocketConnection* connection) {
    if (written_ >= kEndlessLimit) {
      g_socket_shutdown(g_socket_connection_get_socket(connection), FALSE, TRUE, nullptr);
      return;
    }
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    g_output_stream_write_all_async(
        out, endless_.data(), endless_.size(), G_PRIORITY_DEFAULT, writes_,
        [](GObject* stream, GAsyncResult* result, gpointer data) {
          auto* pending = static_cast<Pending*>(data);
          gsize sent = 0;
          const bool ok =
              g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, &sent, nullptr);
          // Cancelled (the server is going away) or the client hung up.
          if (ok) {
            pending->server->written_ += sent;
            pending->server->writeEndless(pending->connection);
          }
          delete pending;
        },
        new Pending{this, connection, 0});
  }

  std::vector<Step> steps_;
  std::string endless_;
  GSocketService* service_ = nullptr;
  GCancellable* writes_ = g_cancellable_new();
  int port_ = 0;
  std::vector<GSocketConnection*> connections_;
  std::vector<guint> timers_;
  std::size_t written_ = 0;
};

// A port on 127.0.0.1 that nothing listens on.
inline int closedLoopbackPort() {
  GSocket* socket =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_socket_bind(socket, address, FALSE, nullptr);
  GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
  const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(address);
  g_object_unref(loopback);
  g_socket_close(socket, nullptr);
  g_object_unref(socket);
  return port;
}

}  // namespace sorvane::testing
