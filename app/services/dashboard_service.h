// The dashboard's figures, and hiding its first-steps guide.
#pragma once

#include <string>

#include "models/dashboard_stats.h"
#include "services/api_service.h"

namespace sorvane {

class DashboardService : public ApiService {
 public:
  using ApiService::ApiService;

  Future<DashboardStats> getDashboard(std::string query, GCancellable* cancellable = nullptr) const;
  // Hides the guide for the project for good.
  Future<void> hideGuide(std::string query, GCancellable* cancellable = nullptr) const;
};

}  // namespace sorvane
