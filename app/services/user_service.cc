#include "services/user_service.h"

#include "services/url_encoding.h"

namespace sorvane {

// The operations are coroutines that use `this` only before their first
// co_await: a screen may drop its service while a request is in flight.

std::string UserService::usersPath(const std::string& query, const std::string& search) {
  std::string path = "users?";
  if (!query.empty()) path += query + "&";
  if (!search.empty()) path += "q=" + encodeFormComponent(search) + "&";
  return path + "page=1&limit=100";
}

Future<std::vector<AppUserModel>> UserService::getUsers(std::string query, std::string search,
                                                        GCancellable* cancellable) const {
  auto pending = get(usersPath(query, search), cancellable);
  const Json body = co_await pending.taken();
  co_return fields::recordList<AppUserModel>(body, "users");
}

Future<UserDetail> UserService::getUser(std::string id, std::string query,
                                        GCancellable* cancellable) const {
  auto pending = get("users/" + encodePathSegment(id) + "?" + query, cancellable);
  const Json body = co_await pending.taken();
  const auto user = body.find("user");
  if (user == body.end()) throw JsonTypeError("Type error: \"user\" must be a JSON object");
  auto model = AppUserModel::fromJson(*user);
  co_return UserDetail{fields::recordList<StreamModel>(body, "streams"), std::move(model)};
}

}  // namespace sorvane
