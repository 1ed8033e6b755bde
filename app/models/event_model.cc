/*
 * Builds events, their pictures and their chain neighbours from the service's JSON. Each fromJson
 * first requires an object, then checks the types of some members it does not keep, or hands
 * nested objects to the fromJson of their own type. Missing texts become either an empty string or
 * nullopt, depending on the field.
 */
#include "models/event_model.h"

namespace sorvane {

using namespace fields;

EventImage EventImage::fromJson(const Json& json) {
  requireObject(json, "an event image");
  // The id and position are checked for their type only; the picture does not store them.
  checkString(json, "id");
  checkInt(json, "position");
  EventImage image;
  image.status_ = optionalString(json, "status").value_or("none");
  image.keyJpg_ = optionalString(json, "key_jpg");
  image.keyWebp_ = optionalString(json, "key_webp");
  image.errorCode_ = optionalString(json, "error_code");
  return image;
}

EventModel EventModel::fromJson(const Json& json) {
  requireObject(json, "an event");
  // Not kept, but a wrong type here means the event is not what it claims.
  checkString(json, "emoji");
  checkInt(json, "image_count");

  EventModel event;
  event.id_ = optionalString(json, "id").value_or("");
  // Several keys can carry the title: an event with only "name": "Signup" gets the title "Signup",
  // and one with none of the three gets an empty title.
  event.title_ =
      firstString(json, {"title", "event_name", "name"}, OtherKeys::typeChecked).value_or("");
  event.content_ = firstString(json, {"content", "description", "body"}, OtherKeys::typeChecked);
  event.stream_ = optionalString(json, "stream").value_or("");
  event.iconImage_ = optionalString(json, "icon_image");
  event.iconBg_ = optionalString(json, "icon_bg");
  // Customers send their own user identifiers, numbers as often as texts.
  if (const Json* userId = present(json, "user_id")) event.userId_ = plainText(*userId);
  event.userUuid_ = optionalString(json, "user_uuid");
  event.userDisplayAs_ = optionalString(json, "user_display_as");
  event.ts_ = firstString(json, {"ts", "created_at"}, OtherKeys::typeChecked).value_or("");
  // Anything but an object leaves the member's default, an empty object, so callers can treat
  // metadata() as an object without testing it.
  if (const Json* metadata = present(json, "metadata"); metadata && metadata->is_object()) {
    event.metadata_ = *metadata;
  }
  event.before_ = optionalString(json, "before");
  event.after_ = optionalString(json, "after");
  if (const Json* images = present(json, "event_images"); images && images->is_array()) {
    for (const auto& item : *images) {
      // Entries that are not objects are skipped, but an exception from EventImage::fromJson is
      // not caught here and ends the parse of the whole event.
      if (item.is_object()) event.images_.push_back(EventImage::fromJson(item));
    }
  }
  return event;
}

ChainNeighbor ChainNeighbor::fromJson(const Json& json) {
  requireObject(json, "a chain neighbour");
  checkString(json, "id");
  checkString(json, "emoji");
  checkString(json, "ts");
  ChainNeighbor neighbor;
  neighbor.title_ = optionalString(json, "title").value_or("");
  neighbor.iconImage_ = optionalString(json, "icon_image");
  neighbor.iconBg_ = optionalString(json, "icon_bg");
  return neighbor;
}

EventContext EventContext::fromJson(const Json& json) {
  requireObject(json, "an event context");
  EventContext context;
  // The two sides are independent: the first event of a chain can have only "after", and its
  // before then stays nullopt.
  if (const Json* before = present(json, "before"))
    context.before = ChainNeighbor::fromJson(*before);
  if (const Json* after = present(json, "after")) context.after = ChainNeighbor::fromJson(*after);
  return context;
}

}  // namespace sorvane
