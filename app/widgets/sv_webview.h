// The thin layer between the dashboard's web-drawn views and the web view
// facility: a controller that owns one page for its whole life, the view that
// shows it, and the group that lets the views of one screen share a web
// process.
#pragma once

#include <gtkmm/eventbox.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/subscription.h"
#include "facilities/web_view/web_view.h"

namespace sorvane {

class SvWebViewController;

// The web views of one screen (one dashboard): every controller created with
// the same group is drawn by the same web process, which costs a fraction of
// one process per view. The screen makes one group with
// std::make_shared<WebProcessGroup>() and hands it to each of its web-drawn
// widgets (and to the full-screen map it opens); the group may outlive or
// die before its views, it holds none of them alive. Views made without a
// group each get a web process of their own.
class WebProcessGroup {
 public:
  WebProcessGroup() = default;
  WebProcessGroup(const WebProcessGroup&) = delete;
  WebProcessGroup& operator=(const WebProcessGroup&) = delete;

  // A live member whose page a new view can share the process of, or null.
  [[nodiscard]] facilities::WebView* anchor() const;
  [[nodiscard]] std::size_t size() const { return members_.size(); }

 private:
  friend class SvWebViewController;
  std::vector<facilities::WebView*> members_;
};

// One page instance. Created by create(), kept by one view's state for that
// state's lifetime; nothing closes it explicitly.
class SvWebViewController {
 public:
  // A controller for a new, empty page, in `group`'s web process when given.
  // Loads WebKit on the first call. Fails only when WebKit cannot be loaded.
  static Future<std::shared_ptr<SvWebViewController>> create(
      std::shared_ptr<WebProcessGroup> group = nullptr);

  ~SvWebViewController();
  SvWebViewController(const SvWebViewController&) = delete;
  SvWebViewController& operator=(const SvWebViewController&) = delete;

  // Scripts on, white background. Over-scroll has no meaning here.
  Future<void> configure();
  // Loads the page from `html`. The page runs with an empty origin: it can
  // reach nothing but what it carries inline. Fails when the load fails or is
  // replaced by a later one.
  Future<void> loadHtmlString(std::string html);
  // Runs `script` in the page; failures reach the caller.
  Future<void> runJavaScript(std::string script);
  // Runs `script` and completes with the JSON text of its value ("" for
  // undefined). For tests and diagnostics.
  Future<std::string> evaluateJavaScript(std::string script);

  // Every message the page posts on window.<name>.postMessage(text) calls
  // `onMessage` with the text. Takes effect for pages loaded after the call.
  void addJavaScriptChannel(const std::string& name,
                            std::function<void(const std::string&)> onMessage);
  // Removes the channel; never fails.
  Future<void> removeJavaScriptChannel(std::string name);
  [[nodiscard]] bool hasJavaScriptChannel(const std::string& name) const {
    return channels_.contains(name);
  }

  // Each finished page load calls `callback`; replaces an earlier callback.
  void onPageFinished(std::function<void()> callback);
  // Called with WebKit's reason when the page's web process ends; the page
  // must be loaded again to show anything.
  [[nodiscard]] Subscription onTerminated(std::function<void(const std::string& reason)> callback);

  // The platform widget; owned by the page.
  [[nodiscard]] GtkWidget* widget() { return view_->widget(); }
  [[nodiscard]] facilities::WebView& view() { return *view_; }

 private:
  SvWebViewController(std::unique_ptr<facilities::WebView> view,
                      std::shared_ptr<WebProcessGroup> group);

  std::unique_ptr<facilities::WebView> view_;
  std::shared_ptr<WebProcessGroup> group_;
  std::map<std::string, Subscription> channels_;
  Subscription pageFinished_;
  // Followed http(s) links go to the desktop's browser.
  Subscription externalLinks_;
};

// Shows a controller's page at the size the layout gives it. Holds the
// controller, so the page lives at least as long as the view.
class SvWebView : public Gtk::EventBox {
 public:
  explicit SvWebView(std::shared_ptr<SvWebViewController> controller);
  ~SvWebView() override;
  SvWebView(const SvWebView&) = delete;
  SvWebView& operator=(const SvWebView&) = delete;

  [[nodiscard]] const std::shared_ptr<SvWebViewController>& controller() const {
    return controller_;
  }

 private:
  std::shared_ptr<SvWebViewController> controller_;
};

}  // namespace sorvane
