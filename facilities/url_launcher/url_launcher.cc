#include "facilities/url_launcher/url_launcher.h"

#include <gio/gio.h>

#include <array>
#include <memory>
#include <string_view>

#include "core/async.h"
#include "core/gref.h"

namespace facilities {

namespace {

using sorvane::Future;

// The lower-cased scheme of an allowed address, or null.
const char* allowedScheme(const std::string& url) {
  static constexpr std::array<std::string_view, 3> kAllowed = {"http", "https", "mailto"};
  // g_uri_peek_scheme lower-cases the scheme and rejects malformed ones.
  const char* scheme = g_uri_peek_scheme(url.c_str());
  if (scheme == nullptr) return nullptr;
  for (std::string_view allowed : kAllowed) {
    if (allowed == scheme) return scheme;
  }
  return nullptr;
}

Future<bool> launchDefault(std::string url) {
  auto result = co_await sorvane::asyncCall([&](GAsyncReadyCallback done, gpointer data) {
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, done, data);
  });
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result.get(), &error)) {
    g_debug("Opening an address failed: %s", error != nullptr ? error->message : "");
    g_clear_error(&error);
    co_return false;
  }
  co_return true;
}

class GioUrlLauncher final : public UrlLauncher {
 public:
  [[nodiscard]] bool canLaunch(const std::string& url) const override {
    const char* scheme = allowedScheme(url);
    if (scheme == nullptr) return false;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme);
    if (handler == nullptr) return false;
    g_object_unref(handler);
    return true;
  }

  Future<bool> launch(std::string url) override {
    const char* scheme = allowedScheme(url);
    if (scheme == nullptr) {
      g_debug("Refusing to open an address with a scheme other than http, https or mailto");
      return Future<bool>::ready(false);
    }
    // GIO looks the handler up by the scheme as written; "HTTP:" has none.
    std::string normalized = scheme + url.substr(std::string_view(scheme).size());
    return launchDefault(std::move(normalized));
  }
};

}  // namespace

void registerUrlLauncher(engine::Registrar& registrar) {
  registrar.publish(std::make_shared<GioUrlLauncher>());
}

}  // namespace facilities
