/*
 * Sends the dashboard requests and shapes their answers in free coroutines, which own the pending
 * Future and do not use the service object.
 */
#include "services/dashboard_service.h"

namespace sorvane {

namespace {

Future<DashboardStats> decodeStats(Future<Json> response) {
  const Json body = co_await response;
  co_return DashboardStats::fromJson(body);
}

// The wait matters although the answer is dropped: a failed request fails this Future too.
Future<void> dropAnswer(Future<Json> response) { co_await response; }

}  // namespace

Future<DashboardStats> DashboardService::getDashboard(std::string query,
                                                      GCancellable* cancellable) const {
  return decodeStats(get("dashboard?" + query, cancellable));
}

Future<void> DashboardService::hideGuide(std::string query, GCancellable* cancellable) const {
  return dropAnswer(post("guide/hide?" + query, cancellable));
}

}  // namespace sorvane
