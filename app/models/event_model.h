// Events as the service sends them: one event of a stream with its pictures,
// and the neighbours of an event in its chain.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/record_fields.h"

namespace sorvane {

// One picture attached to an event. The service fetches and converts it
// after the event arrives, so it may still be pending or may have failed.
class EventImage {
 public:
  static EventImage fromJson(const Json& json);

  // "pending", "ready", anything else a failure; "none" when not given.
  [[nodiscard]] const std::string& status() const { return status_; }
  // Object keys of the stored renditions.
  [[nodiscard]] const std::optional<std::string>& keyJpg() const { return keyJpg_; }
  [[nodiscard]] const std::optional<std::string>& keyWebp() const { return keyWebp_; }
  // "too_large", "bad_format", "unreachable" or another code.
  [[nodiscard]] const std::optional<std::string>& errorCode() const { return errorCode_; }

 private:
  std::string status_;
  std::optional<std::string> keyJpg_;
  std::optional<std::string> keyWebp_;
  std::optional<std::string> errorCode_;
};

class EventModel {
 public:
  static EventModel fromJson(const Json& json);

  [[nodiscard]] const std::string& id() const { return id_; }
  [[nodiscard]] const std::string& title() const { return title_; }
  // Markdown.
  [[nodiscard]] const std::optional<std::string>& content() const { return content_; }
  // The stream's name, without "#".
  [[nodiscard]] const std::string& stream() const { return stream_; }
  // File name of an emoji picture, such as "emoji_u1f514.png".
  [[nodiscard]] const std::optional<std::string>& iconImage() const { return iconImage_; }
  // Badge background as hex text.
  [[nodiscard]] const std::optional<std::string>& iconBg() const { return iconBg_; }
  // The customer's own identifier of the end user, as text.
  [[nodiscard]] const std::optional<std::string>& userId() const { return userId_; }
  // The service's identifier of the end user.
  [[nodiscard]] const std::optional<std::string>& userUuid() const { return userUuid_; }
  [[nodiscard]] const std::optional<std::string>& userDisplayAs() const { return userDisplayAs_; }
  // ISO 8601 date and time.
  [[nodiscard]] const std::string& ts() const { return ts_; }
  // A JSON object, in the order received; empty when the service sent none.
  [[nodiscard]] const Json& metadata() const { return metadata_; }
  // Set when a preceding / following event exists in the event's chain.
  [[nodiscard]] const std::optional<std::string>& before() const { return before_; }
  [[nodiscard]] const std::optional<std::string>& after() const { return after_; }
  [[nodiscard]] const std::vector<EventImage>& images() const { return images_; }

 private:
  std::string id_;
  std::string title_;
  std::optional<std::string> content_;
  std::string stream_;
  std::optional<std::string> iconImage_;
  std::optional<std::string> iconBg_;
  std::optional<std::string> userId_;
  std::optional<std::string> userUuid_;
  std::optional<std::string> userDisplayAs_;
  std::string ts_;
  Json metadata_ = Json::object();
  std::optional<std::string> before_;
  std::optional<std::string> after_;
  std::vector<EventImage> images_;
};

// The event just before or after an event in its chain.
class ChainNeighbor {
 public:
  static ChainNeighbor fromJson(const Json& json);

  [[nodiscard]] const std::string& title() const { return title_; }
  [[nodiscard]] const std::optional<std::string>& iconImage() const { return iconImage_; }
  [[nodiscard]] const std::optional<std::string>& iconBg() const { return iconBg_; }

 private:
  std::string title_;
  std::optional<std::string> iconImage_;
  std::optional<std::string> iconBg_;
};

struct EventContext {
  std::optional<ChainNeighbor> before;
  std::optional<ChainNeighbor> after;

  // From the context response: its "before" and "after" objects.
  static EventContext fromJson(const Json& json);
};

}  // namespace sorvane
