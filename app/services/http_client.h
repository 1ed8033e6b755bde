// The one HTTP client of the process. Every request to the service, the
// object store and the realtime ticket goes through it, so that each gets the
// same limit on waiting for an answer and each response's headers reach the
// minimum-version check.
//
//   auto pending = httpClient().get(url, headers, cancellable);
//   HttpResponse response = co_await pending;
//
// TLS certificates are verified (an invalid certificate fails the request).
// Requests take an optional GCancellable; cancelling it ends them with
// Cancelled on the next main-loop turn at the latest. Time limits run on the
// injectable timer source.
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/future.h"
#include "core/gref.h"
#include "services/body_text.h"
#include "services/force_update_state.h"

namespace sorvane {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  // Sent as given; none sends no body at all.
  std::optional<std::string> body;
};

// A response whose status line and headers have arrived; its body is still
// to be read from `body`.
struct StreamedResponse {
  int status = 0;
  HttpHeaders headers;
  GRef<GInputStream> body;
  // Keeps the exchange alive while the body is read.
  GRef<SoupMessage> message;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  // The body as received.
  std::string bytes;

  // The body as UTF-8 text, decoded by the charset of its Content-Type.
  [[nodiscard]] std::string text() const;
};

// No response started within the client's limit, or its body did not arrive
// in time.
class TimeoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A response body beyond what the client accepts.
class ResponseTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {

class TimeoutClient {
 public:
  // How long a request may wait for its response to start.
  static constexpr std::chrono::milliseconds kResponseStartLimit{15000};
  // How long a response's body may take to arrive, from the response's
  // start, so that neither a stall nor a drip can hold a screen.
  static constexpr std::chrono::milliseconds kBodyReadLimit{30000};
  // The most a body may hold. The service's largest answers (a page of
  // events, a user record) are far smaller; beyond this an answer would only
  // grow the client without bound.
  static constexpr std::size_t kMaxBodyBytes = std::size_t{8} << 20;

  TimeoutClient();
  ~TimeoutClient();
  TimeoutClient(const TimeoutClient&) = delete;
  TimeoutClient& operator=(const TimeoutClient&) = delete;

  // Sends `request` and completes once the response has started. Fails with
  // TimeoutError when that takes longer than kResponseStartLimit (the request
  // is then abandoned). While start-up holds the first-frame gate the
  // request waits for it to open, and its time limit starts then.
  Future<StreamedResponse> send(HttpRequest request, GCancellable* cancellable = nullptr);

  // Sends `request` and reads the whole body.
  Future<HttpResponse> request(HttpRequest request, GCancellable* cancellable = nullptr);
  Future<HttpResponse> get(std::string url, HeaderList headers = {},
                           GCancellable* cancellable = nullptr);
  Future<HttpResponse> post(std::string url, HeaderList headers = {},
                            std::optional<std::string> body = std::nullopt,
                            GCancellable* cancellable = nullptr);
  Future<HttpResponse> delete_(std::string url, HeaderList headers = {},
                               GCancellable* cancellable = nullptr);

  // Reads a started response's body to its end: at most kMaxBodyBytes
  // (ResponseTooLarge beyond), within kBodyReadLimit of being called
  // (TimeoutError), so call it as soon as the response has started.
  static Future<std::string> readBody(GRef<GInputStream> body, GCancellable* cancellable = nullptr);

  // The underlying session, for what is not a plain request (WebSockets).
  [[nodiscard]] SoupSession* session() const { return session_; }

 private:
  Future<StreamedResponse> sendOnceOpen(Future<void> opened, HttpRequest request,
                                        GRef<GCancellable> cancellable);

  SoupSession* session_;
};

}  // namespace detail

// The process-wide client, created on first use and kept until the end.
detail::TimeoutClient& httpClient();

}  // namespace sorvane
