// One fetch of a user record at a time: owners that ask for the same user
// (same session, service address, key and query) while it is on its way
// share that request instead of starting another.
//
// Each owner's cancellable lets that owner go at once (its result fails
// with Cancelled); the request itself is cancelled on the wire only once
// every owner waiting for it has let it go.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <string>

#include "core/future.h"
#include "services/user_service.h"

namespace sorvane {

class UserRecords {
 public:
  // The user `key` as getUser gives it, shared with any fetch of it under
  // way.
  static Future<UserDetail> fetch(const UserService& service, const std::string& key,
                                  const std::string& query, GCancellable* cancellable);

  // Fetches under way.
  static std::size_t inFlight();
};

}  // namespace sorvane
