// What the REST gateway and the services need of the signed-in session: the
// bearer token for each request, and a way to end the session when the
// service rejects it.
#pragma once

#include <optional>
#include <string>

#include "core/future.h"

namespace sorvane {

class Session {
 public:
  virtual ~Session() = default;

  // The current token, read from where it is kept each time (no copy is held
  // in memory); none while signed out.
  virtual Future<std::optional<std::string>> getToken() = 0;

  // Ends the session; safe to call again while it is already ending.
  virtual Future<void> logout() = 0;
};

}  // namespace sorvane
