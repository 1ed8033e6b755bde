// Opens web addresses in the desktop's default browser (or mail client).
// Only http, https and mailto addresses are opened: anything else from data
// could start an arbitrary handler.
#pragma once

#include <string>

#include "core/future.h"
#include "engine/facility_registry.h"

namespace facilities {

inline constexpr char kUrlLauncherName[] = "url_launcher";

class UrlLauncher : public engine::Facility {
 public:
  // True when the address is allowed and a default handler exists for it.
  [[nodiscard]] virtual bool canLaunch(const std::string& url) const = 0;
  // Completes true once the handler was started, false when it could not be.
  virtual sorvane::Future<bool> launch(std::string url) = 0;
};

void registerUrlLauncher(engine::Registrar& registrar);

}  // namespace facilities
