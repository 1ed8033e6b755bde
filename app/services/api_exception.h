// The failures of requests to the service. Their message is what a developer
// needs; screens show their own texts instead, except two: a failed chart
// shows the message itself (what(), "API error 500: …"), and the sign-in
// screen shows toString() with its "Exception: " prefix stripped.
#pragma once

#include <stdexcept>
#include <string>

namespace sorvane {

// A request the service answered with a failure status, or another failure
// with a message ("API error 500: …").
class ApiException : public std::runtime_error {
 public:
  explicit ApiException(const std::string& message) : std::runtime_error(message) {}

  [[nodiscard]] std::string toString() const { return std::string("Exception: ") + what(); }
};

// The service no longer accepts the session; the user has been signed out.
class UnauthorizedException : public std::runtime_error {
 public:
  UnauthorizedException() : std::runtime_error("Unauthorized") {}

  [[nodiscard]] std::string toString() const { return "Unauthorized"; }
};

}  // namespace sorvane
