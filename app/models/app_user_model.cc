/*
 * Turns one JSON object from the service into an end-user record, whose fields are set only in
 * fromJson, and picks the name to show for it.
 */
#include "models/app_user_model.h"

namespace sorvane {

using namespace fields;

AppUserModel AppUserModel::fromJson(const Json& json) {
  requireObject(json, "an end user");
  AppUserModel user;
  // Customers pick their own identifiers, numbers as often as texts.
  if (const Json* id = present(json, "id")) user.id_ = plainText(*id);
  user.uuid_ = optionalString(json, "uuid");
  user.displayAs_ = optionalString(json, "display_as");
  user.createdAt_ = optionalString(json, "created_at");
  user.updatedAt_ = optionalString(json, "updated_at");
  user.countryCode_ = optionalString(json, "country_code");
  // Metadata of another type, such as a list, is dropped without failing the record; metadata()
  // then stays nullopt.
  if (const Json* metadata = present(json, "metadata"); metadata && metadata->is_object()) {
    user.metadata_ = *metadata;
  }
  return user;
}

// Returns a reference to a member, so the result must not outlive this object.
const std::string& AppUserModel::displayName() const {
  return displayAs_ && !displayAs_->empty() ? *displayAs_ : id_;
}

}  // namespace sorvane
