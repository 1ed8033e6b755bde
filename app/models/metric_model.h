// One of a project's metrics: a value the customer's product reports, with
// how it should read.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "models/record_fields.h"

namespace sorvane {

class MetricModel {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  static MetricModel fromJson(const Json& json);

  [[nodiscard]] const std::string& id() const { return id_; }
  [[nodiscard]] const std::string& title() const { return title_; }
  // Any JSON value (number, text, …).
  [[nodiscard]] const std::optional<Json>& value() const { return value_; }
  [[nodiscard]] const std::optional<std::string>& emojiImage() const { return emojiImage_; }
  [[nodiscard]] const std::optional<std::string>& emojiBg() const { return emojiBg_; }
  [[nodiscard]] const std::optional<std::string>& rawDisplayValue() const {
    return rawDisplayValue_;
  }
  // "text", "currency", "percent" or another kind.
  [[nodiscard]] const std::optional<std::string>& valueType() const { return valueType_; }
  [[nodiscard]] const std::optional<std::string>& currency() const { return currency_; }
  // ISO 8601.
  [[nodiscard]] const std::optional<std::string>& updatedAt() const { return updatedAt_; }
  // `updatedAt` as a point in time; none when absent or not a date.
  [[nodiscard]] const std::optional<TimePoint>& updatedAtDate() const { return updatedAtDate_; }

  // The value as the metric tiles show it: the service's own text for "text"
  // metrics, "—" without a value, a currency code or " %" after the number.
  [[nodiscard]] std::string displayValue() const;

 private:
  std::string id_;
  std::string title_;
  std::optional<Json> value_;
  std::optional<std::string> emojiImage_;
  std::optional<std::string> emojiBg_;
  std::optional<std::string> rawDisplayValue_;
  std::optional<std::string> valueType_;
  std::optional<std::string> currency_;
  std::optional<std::string> updatedAt_;
  std::optional<TimePoint> updatedAtDate_;
};

namespace detail {

// An ISO 8601 date ("2024-05-01") or date and time ("2024-05-01T10:00:00Z",
// with "T" or a space); a time without an offset is local time. None for
// anything else, and for dates the system clock cannot hold.
std::optional<std::chrono::system_clock::time_point> parseIso8601(const std::string& text);

}  // namespace detail

}  // namespace sorvane
