#include "models/widget_model.h"

namespace sorvane {

using namespace fields;

DashboardWidget DashboardWidget::fromJson(const Json& json) {
  requireObject(json, "a dashboard widget");
  DashboardWidget widget;
  widget.id_ = optionalString(json, "id").value_or("");
  widget.type_ = optionalString(json, "type").value_or("");
  widget.position_ = optionalInt(json, "position").value_or(0);
  widget.width_ = optionalInt(json, "width").value_or(2);
  widget.metricId_ = optionalString(json, "metric_id");
  widget.chartId_ = optionalString(json, "chart_id");
  widget.chartName_ = optionalString(json, "chart_name");
  return widget;
}

}  // namespace sorvane
