// The widgets configured on the project's dashboard.
#pragma once

#include <string>
#include <vector>

#include "models/widget_model.h"
#include "services/api_service.h"

namespace sorvane {

class WidgetService : public ApiService {
 public:
  using ApiService::ApiService;

  // In the service's order; one malformed widget fails the whole list.
  Future<std::vector<DashboardWidget>> getWidgets(std::string query,
                                                  GCancellable* cancellable = nullptr) const;
};

}  // namespace sorvane
