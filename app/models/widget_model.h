// One widget configured on a project's dashboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/record_fields.h"

namespace sorvane {

// The widget kinds the dashboard draws; a type this client does not know
// (yet) is `unknown` and shows as a placeholder under its own type text.
enum class WidgetKind { events7d, topCountries, worldMap, onlineUsers, metric, chart, unknown };

// The kind a widget's "type" names: "events_7d", "top_countries",
// "world_map", "online_users", "metric" or "chart"; any other text is unknown.
WidgetKind widgetKindOf(std::string_view type);

class DashboardWidget {
 public:
  static DashboardWidget fromJson(const Json& json);

  [[nodiscard]] const std::string& id() const { return id_; }
  // The type text as the service sent it, also when the kind is unknown.
  [[nodiscard]] const std::string& type() const { return type_; }
  [[nodiscard]] WidgetKind kind() const { return kind_; }
  // Sort key.
  [[nodiscard]] std::int64_t position() const { return position_; }
  // 1 (a third), 2 (a half) or 3 (full width).
  [[nodiscard]] std::int64_t width() const { return width_; }
  [[nodiscard]] const std::optional<std::string>& metricId() const { return metricId_; }
  [[nodiscard]] const std::optional<std::string>& chartId() const { return chartId_; }
  [[nodiscard]] const std::optional<std::string>& chartName() const { return chartName_; }

 private:
  std::string id_;
  std::string type_;
  WidgetKind kind_ = WidgetKind::unknown;
  std::int64_t position_ = 0;
  std::int64_t width_ = 2;
  std::optional<std::string> metricId_;
  std::optional<std::string> chartId_;
  std::optional<std::string> chartName_;
};

}  // namespace sorvane
