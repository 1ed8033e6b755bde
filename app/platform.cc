#include "platform.h"

#include "core/future.h"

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

void openInBrowser(const std::string& url) {
  // Addresses come from data (an update feed, the service): checked here
  // as well as in the launcher, whichever launcher is installed.
  if (!facilities::isWebAddress(url)) return;
  const auto launcher = current().urlLauncher;
  if (launcher && launcher->canLaunch(url)) detach(launcher->launch(url));
}

}  // namespace sorvane
