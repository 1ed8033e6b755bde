/*
 * Requests the metrics and, once the JSON arrives, decodes its "metrics" list into models.
 */
#include "services/metric_service.h"

namespace sorvane {

namespace {

Future<std::vector<MetricModel>> decodeMetrics(Future<Json> response) {
  const Json body = co_await response;
  co_return fields::recordList<MetricModel>(body, "metrics");
}

}  // namespace

Future<std::vector<MetricModel>> MetricService::getMetrics(std::string query,
                                                           GCancellable* cancellable) const {
  // `query` comes without its question mark, which is added here.
  return decodeMetrics(get("metrics?" + query, cancellable));
}

}  // namespace sorvane
