// A URL launcher that opens nothing and remembers every address it was
// asked to open, for tests of what a view hands to the browser. It can also
// stand for a desktop with no browser, or one whose browser fails to start.
#pragma once

#include <string>
#include <vector>

#include "facilities/url_launcher/url_launcher.h"

namespace sorvane::testing {

class RecordingUrlLauncher final : public facilities::UrlLauncher {
 public:
  [[nodiscard]] bool canLaunch(const std::string&) const override { return hasBrowser; }
  Future<bool> launch(std::string url) override {
    launched.push_back(std::move(url));
    return Future<bool>::ready(browserStarts);
  }

  std::vector<std::string> launched;
  bool hasBrowser = true;
  bool browserStarts = true;
};

}  // namespace sorvane::testing
