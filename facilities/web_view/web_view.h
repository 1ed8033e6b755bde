// Embedded web views (WebKitGTK). The WebKit implementation is a separate
// module opened on the first create(), so a client that never shows a web
// page never loads WebKit.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "core/future.h"
#include "core/subscription.h"
#include "engine/facility_registry.h"

namespace facilities {

inline constexpr char kWebViewName[] = "web_view";

// One page instance. Destroying it destroys its widget.
class WebView {
 public:
  virtual ~WebView() = default;
  // The widget to put into the layout.
  [[nodiscard]] virtual GtkWidget* widget() = 0;
  virtual void setJavaScriptEnabled(bool enabled) = 0;
  virtual void setBackgroundColor(const GdkRGBA& color) = 0;
  // Loads an HTML text; relative references resolve against `baseUri`
  // (a file:// directory of the app's assets). Completes when the load
  // finished, fails when it failed.
  virtual sorvane::Future<void> loadHtml(std::string html, std::string baseUri) = 0;
  // Runs a script; completes with the JSON text of its result ("" for none).
  virtual sorvane::Future<std::string> runJavaScript(std::string script) = 0;
  // The page posts strings with window.<name>.postMessage(text) until the
  // subscription is reset; pages loaded after that have no such channel.
  // Adding a channel by a name in use replaces it (the older subscription
  // then does nothing). Throws std::invalid_argument when `name` is not an
  // identifier.
  [[nodiscard]] virtual sorvane::Subscription addScriptChannel(
      const std::string& name, std::function<void(const std::string&)> onMessage) = 0;
  // Called with the page's address each time a page load finishes, until
  // the subscription is reset.
  [[nodiscard]] virtual sorvane::Subscription onPageFinished(
      std::function<void(const std::string&)> callback) = 0;
};

class WebViewFactory : public engine::Facility {
 public:
  // A new view; views created with the same `related` share its web process.
  virtual std::unique_ptr<WebView> create(WebView* related = nullptr) = 0;
};

void registerWebView(engine::Registrar& registrar);

}  // namespace facilities
