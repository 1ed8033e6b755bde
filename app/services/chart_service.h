// The data of one configured chart, handed to the chart page as it comes.
#pragma once

#include <string>

#include "services/api_service.h"

namespace sorvane {

class ChartService : public ApiService {
 public:
  using ApiService::ApiService;

  Future<Json> getChartData(std::string chartId, std::string query,
                            GCancellable* cancellable = nullptr) const;
};

}  // namespace sorvane
