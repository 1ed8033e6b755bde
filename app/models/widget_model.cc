/*
 * Turns a widget's JSON into a DashboardWidget: requireObject checks the value first, then each
 * field is read on its own, with a default or an empty optional where none is found.
 */
#include "models/widget_model.h"

#include <array>
#include <utility>

namespace sorvane {

using namespace fields;

WidgetKind widgetKindOf(std::string_view type) {
  static constexpr std::array<std::pair<std::string_view, WidgetKind>, 6> kKinds{{
      {"events_7d", WidgetKind::events7d},
      {"top_countries", WidgetKind::topCountries},
      {"world_map", WidgetKind::worldMap},
      {"online_users", WidgetKind::onlineUsers},
      {"metric", WidgetKind::metric},
      {"chart", WidgetKind::chart},
  }};
  // Names must match exactly, so "metric" gives metric while "Metric" runs through the table and
  // gives unknown.
  for (const auto& [name, kind] : kKinds) {
    if (name == type) return kind;
  }
  return WidgetKind::unknown;
}

DashboardWidget DashboardWidget::fromJson(const Json& json) {
  requireObject(json, "a dashboard widget");
  DashboardWidget widget;
  widget.id_ = optionalString(json, "id").value_or("");
  widget.type_ = optionalString(json, "type").value_or("");
  // The kind is derived from type_, so type_ has to be set first.
  widget.kind_ = widgetKindOf(widget.type_);
  widget.position_ = optionalInt(json, "position").value_or(0);
  widget.width_ = optionalInt(json, "width").value_or(2);
  widget.metricId_ = optionalString(json, "metric_id");
  widget.chartId_ = optionalString(json, "chart_id");
  widget.chartName_ = optionalString(json, "chart_name");
  return widget;
}

}  // namespace sorvane
