// Opens web addresses in the desktop's default browser. Only well-formed
// http and https addresses with a host are opened: anything else from data
// could start an arbitrary handler, and white space or control characters
// in an address could be read by a handler as further arguments.
#pragma once

#include <string>
#include <string_view>

#include "core/future.h"
#include "engine/facility_registry.h"

namespace facilities {

inline constexpr char kUrlLauncherName[] = "url_launcher";

// True for an http or https address (either case) that parses strictly, has
// a host, and holds no white space, control character or invalid UTF-8.
[[nodiscard]] bool isWebAddress(std::string_view url);

class UrlLauncher : public engine::Facility {
 public:
  // True when the address is a web address and a default handler exists for it.
  [[nodiscard]] virtual bool canLaunch(const std::string& url) const = 0;
  // Completes true once the handler was started, false when it could not be
  // (a launcher refuses what isWebAddress refuses).
  virtual sorvane::Future<bool> launch(std::string url) = 0;
};

void registerUrlLauncher(engine::Registrar& registrar);

}  // namespace facilities
