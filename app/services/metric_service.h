// The project's metrics.
#pragma once

#include <string>
#include <vector>

#include "models/metric_model.h"
#include "services/api_service.h"

namespace sorvane {

// Adds no state of its own: the inherited constructors set it up, and requests go through the base
// class's get.
class MetricService : public ApiService {
 public:
  using ApiService::ApiService;

  Future<std::vector<MetricModel>> getMetrics(std::string query,
                                              GCancellable* cancellable = nullptr) const;
};

}  // namespace sorvane
