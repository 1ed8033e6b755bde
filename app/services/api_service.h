// The REST gateway: the base of the domain services. It addresses requests
// under the API base, adds the JSON and bearer-token headers, ends the session
// when the service answers 401 and turns every other failure status into an
// ApiException "API error {status}: {body}". It never retries; screens do.
//
// A service object may be dropped while its requests are in flight: each
// request keeps what it needs (the session, the address) by itself.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <memory>
#include <string>

#include "core/future.h"
#include "models/record_fields.h"
#include "services/http_client.h"
#include "services/session.h"

namespace sorvane {

class ApiService {
 public:
  // Answers up to this size (a page of the service's records is a small part
  // of it) are decoded where they arrive; a larger one is decoded on a worker
  // thread, so that reading it does not hold up the interface. Such an
  // answer may land after a smaller one that arrived later: screens already
  // drop answers that a later request has overtaken.
  static constexpr std::size_t kDecodeHereBytes = std::size_t{256} * 1024;

  // `baseUrl` is apiBaseUrl except in tests, which point it at their own server.
  explicit ApiService(std::shared_ptr<Session> session, std::string baseUrl = defaultBaseUrl());
  virtual ~ApiService() = default;

  // `path` is relative to the API base, without a leading slash, with its own
  // query ("streams?org_id=…"). Only 200 is success; the answer must be a
  // JSON object.
  Future<Json> get(std::string path, GCancellable* cancellable = nullptr) const;
  // Sent without a body. Any status below 400 is success; an empty answer
  // gives an empty object.
  Future<Json> post(std::string path, GCancellable* cancellable = nullptr) const;
  Future<Json> delete_(std::string path, GCancellable* cancellable = nullptr) const;

  [[nodiscard]] const std::shared_ptr<Session>& session() const { return session_; }
  [[nodiscard]] const std::string& baseUrl() const { return baseUrl_; }

  // Built anew for every request from the stored token (no copy is held in
  // memory), so a sign-in or sign-out between two requests is always
  // honoured. The store is read off the UI thread; this only waits for it.
  static Future<HeaderList> _headers(std::shared_ptr<Session> session);
  // On 401: ends the session, then raises UnauthorizedException.
  static Future<void> _handleUnauthorized(std::shared_ptr<Session> session, int status);

 private:
  static std::string defaultBaseUrl();

  std::shared_ptr<Session> session_;
  std::string baseUrl_;
};

}  // namespace sorvane
