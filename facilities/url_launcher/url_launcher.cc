#include "facilities/url_launcher/url_launcher.h"

#include <gio/gio.h>

#include <memory>
#include <string_view>

#include "core/async.h"
#include "core/gref.h"

namespace facilities {

namespace {

using sorvane::Future;

// Blanks and line breaks of any script, control characters, and format
// characters such as direction overrides, which make an address read as
// something else.
bool hasBlankOrControl(std::string_view url) {
  const char* end = url.data() + url.size();
  for (const char* at = url.data(); at < end; at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    if (g_unichar_isspace(c) || g_unichar_iscntrl(c) || g_unichar_type(c) == G_UNICODE_FORMAT) {
      return true;
    }
  }
  return false;
}

// The lower-cased scheme of a web address, or null.
const char* webScheme(const std::string& url) {
  if (!isWebAddress(url)) return nullptr;
  // g_uri_peek_scheme lower-cases the scheme.
  return g_uri_peek_scheme(url.c_str());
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
    const char* scheme = webScheme(url);
    if (scheme == nullptr) return false;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme);
    if (handler == nullptr) return false;
    g_object_unref(handler);
    return true;
  }

  Future<bool> launch(std::string url) override {
    const char* scheme = webScheme(url);
    if (scheme == nullptr) {
      g_debug("Refusing to open an address that is not a well-formed web address");
      return Future<bool>::ready(false);
    }
    // GIO looks the handler up by the scheme as written; "HTTP:" has none.
    std::string normalized = scheme + url.substr(std::string_view(scheme).size());
    return launchDefault(std::move(normalized));
  }
};

}  // namespace

bool isWebAddress(std::string_view url) {
  // GUri's strict parsing still lets blanks and line breaks through.
  if (url.empty() || !g_utf8_validate(url.data(), static_cast<gssize>(url.size()), nullptr) ||
      hasBlankOrControl(url)) {
    return false;
  }
  const std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool web =
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
      host != nullptr && host[0] != '\0';
  g_uri_unref(uri);
  return web;
}

void registerUrlLauncher(engine::Registrar& registrar) {
  registrar.publish(std::make_shared<GioUrlLauncher>());
}

}  // namespace facilities
