// Embedded web views (WebKitGTK). The WebKit implementation is a separate
// module opened on the first create(), so a client that never shows a web
// page never loads WebKit.
//
// Every view is locked down for local pages built from our own HTML text:
// - the only navigation a view performs is the load asked for by loadHtml();
//   links, redirects, form posts, frames and window.open are refused, and a
//   followed http or https link is reported through onExternalLink instead;
// - pages get no file access (our pages inline their scripts and styles);
// - the web processes run in WebKit's sandbox;
// - pages are drawn without GPU compositing: our 2-D pages draw as fast
//   without it, and it costs each web process tens of MiB.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/future.h"
#include "core/subscription.h"
#include "engine/facility_registry.h"

namespace facilities {

inline constexpr char kWebViewName[] = "web_view";

// What a load fails with when the web process drawing its page ends first;
// the view's onTerminated listeners hear of the end just after.
class WebProcessEnded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
  // finished, fails when it failed (with WebProcessEnded when the web
  // process ended under it).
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
  // Called with the address of an http or https link the user followed in
  // the page (the view itself stays on its page), until the subscription is
  // reset. Other links are refused without a report.
  [[nodiscard]] virtual sorvane::Subscription onExternalLink(
      std::function<void(const std::string&)> callback) = 0;
  // Called with WebKit's reason when the web process that draws this page
  // ends (a crash, the memory limit, or ended on purpose). The page is then
  // gone: the view shows nothing until a new loadHtml(), which starts a new
  // web process. Views that share a process all hear of its end.
  [[nodiscard]] virtual sorvane::Subscription onTerminated(
      std::function<void(const std::string& reason)> callback) = 0;
  // Ends this view's web process, as a crash would (for tests and for the
  // benchmark that measures recovery).
  virtual void terminateWebProcess() = 0;
};

class WebViewFactory : public engine::Facility {
 public:
  // A new view; views created with the same `related` share its web process.
  virtual std::unique_ptr<WebView> create(WebView* related = nullptr) = 0;
};

void registerWebView(engine::Registrar& registrar);

// Sets up the environment the web processes start with; call at the top of
// main(), before any thread exists (it sets environment variables), and
// before the first web view. Our pages run small chart scripts that JavaScript
// without its JIT compilers draws as fast: each web process then needs tens
// of MiB less and has no run-time code generation to attack. WebKit's GPU
// paths are turned off process-wide, as the views never use them, so that
// this process does not start EGL (and a software GL) for nothing. A value
// the user set in the environment stays.
void prepareWebProcesses();

}  // namespace facilities
