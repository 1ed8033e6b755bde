// The failure an awaitable raises when its cancellable is cancelled, typically
// because the view that started the work has been destroyed.
#pragma once

#include <stdexcept>

namespace sorvane {

class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("Cancelled") {}
};

}  // namespace sorvane
