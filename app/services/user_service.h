// The end users of the customer's product: a search over them and one user
// with the streams they appear in.
#pragma once

#include <string>
#include <vector>

#include "models/app_user_model.h"
#include "models/stream_model.h"
#include "services/api_service.h"

namespace sorvane {

struct UserDetail {
  std::vector<StreamModel> streams;
  AppUserModel user;
};

class UserService : public ApiService {
 public:
  using ApiService::ApiService;

  // The first 100 users matching `search` (all users when it is empty); the
  // list is not paged.
  Future<std::vector<AppUserModel>> getUsers(std::string query, std::string search,
                                             GCancellable* cancellable = nullptr) const;
  // One user by the service's identifier.
  Future<UserDetail> getUser(std::string id, std::string query,
                             GCancellable* cancellable = nullptr) const;

  // The path of getUsers.
  static std::string usersPath(const std::string& query, const std::string& search);
};

}  // namespace sorvane
