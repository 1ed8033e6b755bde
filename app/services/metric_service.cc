#include "services/metric_service.h"

namespace sorvane {

namespace {

Future<std::vector<MetricModel>> decodeMetrics(Future<Json> response) {
  const Json body = co_await response;
  std::vector<MetricModel> metrics;
  for (const auto& item : fields::objectList(body, "metrics")) {
    metrics.push_back(MetricModel::fromJson(item));
  }
  co_return metrics;
}

}  // namespace

Future<std::vector<MetricModel>> MetricService::getMetrics(std::string query,
                                                           GCancellable* cancellable) const {
  return decodeMetrics(get("metrics?" + query, cancellable));
}

}  // namespace sorvane
