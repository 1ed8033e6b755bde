// A new event as the realtime channel pushes it, and the channel's states.
#pragma once

#include <optional>
#include <string>

#include "models/record_fields.h"

namespace sorvane {

enum class RealtimeStatus { disconnected, connecting, connected };

class RealtimeEvent {
 public:
  // Fails with JsonTypeError when `json` is not an object or one of the
  // members below holds another JSON type than a string.
  static RealtimeEvent fromJson(const Json& json);

  [[nodiscard]] const std::string& eventId() const { return eventId_; }
  [[nodiscard]] const std::string& orgId() const { return orgId_; }
  [[nodiscard]] const std::string& projectId() const { return projectId_; }
  [[nodiscard]] const std::string& stream() const { return stream_; }
  [[nodiscard]] const std::string& title() const { return title_; }
  [[nodiscard]] const std::optional<std::string>& body() const { return body_; }
  // An emoji code such as "1f514".
  [[nodiscard]] const std::optional<std::string>& emoji() const { return emoji_; }
  // An emoji picture name.
  [[nodiscard]] const std::optional<std::string>& iconImage() const { return iconImage_; }
  // The badge's background colour text.
  [[nodiscard]] const std::optional<std::string>& iconBg() const { return iconBg_; }

 private:
  std::string eventId_, orgId_, projectId_, stream_, title_;
  std::optional<std::string> body_, emoji_, iconImage_, iconBg_;
};

}  // namespace sorvane
