// The staff member's notification opt-outs, per project and per stream.
//
// Not built on the REST gateway: its requests carry only the bearer token, a
// 401 here is an ordinary failure that does not sign anyone out, and a read
// that fails on the service's side yields no opt-outs rather than an error.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "core/future.h"
#include "models/opt_out_data.h"
#include "services/http_client.h"
#include "services/session.h"

namespace sorvane {

class OrgService {
 public:
  // `baseUrl` is apiBaseUrl except in tests, which point it at their own server.
  explicit OrgService(std::shared_ptr<Session> session, std::string baseUrl = defaultBaseUrl());

  // The opt-outs within one organization (all of them when `orgId` is empty).
  // Signed out or on any status but 200: no opt-outs.
  Future<OptOutData> fetchOptOuts(std::string orgId, GCancellable* cancellable = nullptr) const;

  // Each completes once the service has accepted the change, at once when
  // signed out, and fails with "API error {status}: {body}" otherwise.
  Future<void> optOutProject(std::string projectId, GCancellable* cancellable = nullptr) const;
  Future<void> optInProject(std::string projectId, GCancellable* cancellable = nullptr) const;
  Future<void> optOutStream(std::string projectId, std::string stream,
                            GCancellable* cancellable = nullptr) const;
  Future<void> optInStream(std::string projectId, std::string stream,
                           GCancellable* cancellable = nullptr) const;

  // Below 400 is success.
  static void _throwOnError(const HttpResponse& response);

 private:
  static std::string defaultBaseUrl();
  [[nodiscard]] std::string projectUrl(const std::string& projectId) const;
  [[nodiscard]] std::string streamUrl(const std::string& projectId,
                                      const std::string& stream) const;

  std::shared_ptr<Session> session_;
  std::string baseUrl_;
};

}  // namespace sorvane
