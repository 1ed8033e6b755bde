#include "platform.h"

namespace sorvane {

namespace {
Platform& current() {
  // Never destroyed: views torn down at exit still reach their facilities.
  static auto* instance = new Platform();
  return *instance;
}
}  // namespace

std::string Platform::asset(std::string_view name) const {
  constexpr std::string_view kPrefix = "assets/";
  if (name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
  return assetsPath + "/" + std::string(name);
}

Platform& platform() { return current(); }

void setPlatform(Platform platform) { current() = std::move(platform); }

}  // namespace sorvane
