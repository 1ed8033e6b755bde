/*
 * Fetches the dashboard's widgets: the query goes as given after the question mark, and the
 * reply's "widgets" list is decoded once the response arrives.
 */
#include "services/widget_service.h"

namespace sorvane {

namespace {

Future<std::vector<DashboardWidget>> decodeWidgets(Future<Json> response) {
  const Json body = co_await response;
  co_return fields::recordList<DashboardWidget>(body, "widgets");
}

}  // namespace

Future<std::vector<DashboardWidget>> WidgetService::getWidgets(std::string query,
                                                               GCancellable* cancellable) const {
  return decodeWidgets(get("widgets?" + query, cancellable));
}

}  // namespace sorvane
