#include "services/widget_service.h"

namespace sorvane {

namespace {

Future<std::vector<DashboardWidget>> decodeWidgets(Future<Json> response) {
  const Json body = co_await response;
  std::vector<DashboardWidget> widgets;
  for (const auto& item : fields::objectList(body, "widgets")) {
    widgets.push_back(DashboardWidget::fromJson(item));
  }
  co_return widgets;
}

}  // namespace

Future<std::vector<DashboardWidget>> WidgetService::getWidgets(std::string query,
                                                               GCancellable* cancellable) const {
  return decodeWidgets(get("widgets?" + query, cancellable));
}

}  // namespace sorvane
