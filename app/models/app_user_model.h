// An end user of the customer's own product, as the service records them.
#pragma once

#include <optional>
#include <string>

#include "models/record_fields.h"

namespace sorvane {

class AppUserModel {
 public:
  static AppUserModel fromJson(const Json& json);

  // The customer's identifier of the user, as text.
  [[nodiscard]] const std::string& id() const { return id_; }
  // The service's identifier of the user.
  [[nodiscard]] const std::optional<std::string>& uuid() const { return uuid_; }
  [[nodiscard]] const std::optional<std::string>& displayAs() const { return displayAs_; }
  [[nodiscard]] const std::optional<std::string>& createdAt() const { return createdAt_; }
  [[nodiscard]] const std::optional<std::string>& updatedAt() const { return updatedAt_; }
  [[nodiscard]] const std::optional<std::string>& countryCode() const { return countryCode_; }
  // A JSON object in the order received.
  [[nodiscard]] const std::optional<Json>& metadata() const { return metadata_; }

  // `displayAs` unless it is missing or empty, else `id`.
  [[nodiscard]] const std::string& displayName() const;

 private:
  std::string id_;
  std::optional<std::string> uuid_;
  std::optional<std::string> displayAs_;
  std::optional<std::string> createdAt_;
  std::optional<std::string> updatedAt_;
  std::optional<std::string> countryCode_;
  std::optional<Json> metadata_;
};

}  // namespace sorvane
