// The WebKitGTK side of the web view facility, built as a module of its own
// (libsorvane_webkit.so) that the facility opens on the first create().

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/async.h"
#include "core/cancelled.h"
#include "core/gref.h"
#include "core/listener_list.h"
#include "facilities/web_view/webkit_module.h"

namespace facilities {

namespace {

using sorvane::Completer;
using sorvane::Future;
using sorvane::GRef;

// Channel names end up inside script source, so they must be plain
// identifiers.
bool isIdentifier(const std::string& name) {
  if (name.empty() || g_ascii_isdigit(name.front())) return false;
  for (char c : name) {
    if (!g_ascii_isalnum(c) && c != '_' && c != '$') return false;
  }
  return true;
}

Future<std::string> evaluate(GRef<WebKitWebView> view, std::string script,
                             GRef<GCancellable> cancellable) {
  auto result = co_await sorvane::asyncCall([&](GAsyncReadyCallback done, gpointer data) {
    webkit_web_view_evaluate_javascript(view.get(), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        cancellable.get(), done, data);
  });
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view.get(), result.get(), &error);
  sorvane::throwIfError(error);
  std::string json;
  if (value != nullptr && !jsc_value_is_undefined(value)) {
    if (gchar* text = jsc_value_to_json(value, 0)) {
      json = text;
      g_free(text);
    }
  }
  if (value != nullptr) g_object_unref(value);
  co_return json;
}

// Why a web process ended, as the user may read it.
std::string terminationReason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "The web process crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "The web process exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "The web process was ended";
  }
  return "The web process ended";
}

bool isWebAddress(const char* uri) {
  if (uri == nullptr) return false;
  gchar* scheme = g_uri_parse_scheme(uri);
  const bool web = scheme != nullptr && (g_ascii_strcasecmp(scheme, "http") == 0 ||
                                         g_ascii_strcasecmp(scheme, "https") == 0);
  g_free(scheme);
  return web;
}

// The load a loadHtml() waits for. Events of the load it replaced can
// still arrive before the new one starts, so they are told apart by
// whether the new load has started yet.
struct PendingLoad {
  Completer<void> completer;
  bool started = false;
};

class WebKitPage final : public WebView {
 public:
  WebKitPage(WebKitWebContext* context, WebKitWebView* related)
      : content_(webkit_user_content_manager_new()),
        cancellable_(GRef<GCancellable>::adopt(g_cancellable_new())) {
    // Settings of our own rather than the related view's: enabling script in
    // one page must not enable it in another.
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Our pages load their scripts and styles from the asset directory; they
    // have no business reading other files.
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    // Our pages draw 2-D canvas and SVG: without GPU compositing they draw
    // as fast under software rendering and each web process needs far less
    // memory.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Nothing our pages use; less for a page to reach.
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_html5_local_storage(settings, FALSE);
    webkit_settings_set_enable_html5_database(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // A related view shares its web process (and takes its context from the
    // view it relates to): the views of one screen cost one process rather
    // than one each.
    view_ = related != nullptr
                ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                               "user-content-manager", content_, "related-view",
                                               related, nullptr))
                : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings,
                                               "user-content-manager", content_, "web-context",
                                               context, nullptr));
    g_object_ref_sink(view_);
    g_object_unref(settings);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
  }

  ~WebKitPage() override {
    // Subscriptions that outlive the page do nothing from here on.
    alive_.reset();
    g_cancellable_cancel(cancellable_.get());
    g_signal_handlers_disconnect_by_data(view_, this);
    for (auto& [name, channel] : channels_) {
      g_signal_handler_disconnect(content_, channel->handler);
      webkit_user_content_manager_unregister_script_message_handler(content_, name.c_str());
    }
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
    g_object_unref(content_);
    // Last, as waking the awaiter may run arbitrary code.
    if (auto load = std::exchange(pendingLoad_, std::nullopt)) {
      load->completer.fail(sorvane::Cancelled());
    }
  }
  WebKitPage(const WebKitPage&) = delete;
  WebKitPage& operator=(const WebKitPage&) = delete;

  GtkWidget* widget() override { return GTK_WIDGET(view_); }

  void setJavaScriptEnabled(bool enabled) override {
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(view_), enabled);
  }

  void setBackgroundColor(const GdkRGBA& color) override {
    webkit_web_view_set_background_color(view_, &color);
  }

  Future<void> loadHtml(std::string html, std::string baseUri) override {
    // A load that is replaced reports a cancellation of its own; its awaiter
    // learns here that it will not finish.
    if (auto previous = std::exchange(pendingLoad_, std::nullopt)) {
      previous->completer.fail(sorvane::Cancelled());
    }
    pendingLoad_.emplace();
    auto future = pendingLoad_->completer.future();
    // The one navigation this view lets through is the load asked for here.
    allowedLoad_ = baseUri.empty() ? "about:blank" : baseUri;
    ++allowedLoads_;
    webkit_web_view_load_html(view_, html.c_str(), baseUri.empty() ? nullptr : baseUri.c_str());
    return future;
  }

  Future<std::string> runJavaScript(std::string script) override {
    return evaluate(GRef<WebKitWebView>::share(view_), std::move(script), cancellable_);
  }

  sorvane::Subscription addScriptChannel(
      const std::string& name, std::function<void(const std::string&)> onMessage) override {
    if (!isIdentifier(name)) {
      throw std::invalid_argument("Script channel names must be identifiers: " + name);
    }
    removeScriptChannel(name);
    if (!webkit_user_content_manager_register_script_message_handler(content_, name.c_str())) {
      throw std::runtime_error("Cannot register script channel " + name);
    }
    auto channel = std::make_unique<Channel>();
    channel->onMessage = std::move(onMessage);
    const std::string signal = "script-message-received::" + name;
    channel->handler =
        g_signal_connect(content_, signal.c_str(), G_CALLBACK(onScriptMessage), channel.get());
    // WebKit offers window.webkit.messageHandlers.<name>; pages use the
    // shorter window.<name>, with any value sent as its text.
    const std::string source = "window['" + name + "'] = {postMessage: function (m) { " +
                               "window.webkit.messageHandlers['" + name +
                               "'].postMessage(String(m)); }};";
    channel->script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, channel->script);
    const unsigned id = channel->id = ++lastChannelId_;
    channels_.emplace(name, std::move(channel));
    return sorvane::Subscription([this, alive = std::weak_ptr<bool>(alive_), name, id] {
      if (alive.expired()) return;
      // A channel added since under the same name is not this one.
      auto it = channels_.find(name);
      if (it != channels_.end() && it->second->id == id) removeScriptChannel(name);
    });
  }

  sorvane::Subscription onPageFinished(std::function<void(const std::string&)> callback) override {
    return pageFinished_.add(std::move(callback));
  }

  sorvane::Subscription onExternalLink(std::function<void(const std::string&)> callback) override {
    return externalLink_.add(std::move(callback));
  }

  sorvane::Subscription onTerminated(std::function<void(const std::string&)> callback) override {
    return terminated_.add(std::move(callback));
  }

  void terminateWebProcess() override { webkit_web_view_terminate_web_process(view_); }

 private:
  void removeScriptChannel(const std::string& name) {
    auto it = channels_.find(name);
    if (it == channels_.end()) return;
    g_signal_handler_disconnect(content_, it->second->handler);
    webkit_user_content_manager_unregister_script_message_handler(content_, name.c_str());
    webkit_user_content_manager_remove_script(content_, it->second->script);
    channels_.erase(it);
  }

  struct Channel {
    Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel() {
      if (script != nullptr) webkit_user_script_unref(script);
    }
    std::function<void(const std::string&)> onMessage;
    unsigned id = 0;
    gulong handler = 0;
    WebKitUserScript* script = nullptr;
  };

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
      if (self->pendingLoad_) self->pendingLoad_->started = true;
      return;
    }
    if (event != WEBKIT_LOAD_FINISHED) return;
    std::optional<PendingLoad> finished;
    if (self->pendingLoad_ && self->pendingLoad_->started) {
      finished = std::exchange(self->pendingLoad_, std::nullopt);
    }
    const char* address = webkit_web_view_get_uri(view);
    const std::string uri = address != nullptr ? address : "";
    self->pageFinished_.notify([&uri](const auto& callback) { callback(uri); });
    // A failed load was already settled by load-failed; completing is then
    // a no-op.
    if (finished) finished->completer.complete();
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    if (!self->pendingLoad_ || !self->pendingLoad_->started) return TRUE;
    // Keep the entry until FINISHED so that event is recognised as this
    // load's; failing now settles the Future.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
      self->pendingLoad_->completer.fail(sorvane::Cancelled());
    } else {
      self->pendingLoad_->completer.fail(std::runtime_error(std::string("Loading ") +
                                                            (uri != nullptr ? uri : "the page") +
                                                            " failed: " + error->message));
    }
    // Our pages are local; WebKit's error page would only hide the fault.
    return TRUE;
  }

  // Pages never leave the text they were loaded from: every navigation but
  // the load loadHtml() asked for is refused, so no other content ever runs
  // with scripts on. A link the user followed to the web goes to whoever
  // listens (the app opens it in the browser).
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
    const WebKitNavigationType navigation = webkit_navigation_action_get_navigation_type(action);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->allowedLoads_ > 0 &&
        !gesture && navigation == WEBKIT_NAVIGATION_TYPE_OTHER && uri != nullptr &&
        self->allowedLoad_ == uri) {
      --self->allowedLoads_;
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    // Only a link the user clicked: scripts (the page's, or ours run from
    // the app, which WebKit counts as gestures) never open a browser.
    if (gesture && navigation == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && isWebAddress(uri)) {
      const std::string address = uri;
      self->externalLink_.notify([&address](const auto& callback) { callback(address); });
    }
    return TRUE;
  }

  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer data) {
    auto* self = static_cast<WebKitPage*>(data);
    const std::string text = terminationReason(reason);
    self->allowedLoads_ = 0;
    if (auto load = std::exchange(self->pendingLoad_, std::nullopt)) {
      load->completer.fail(WebProcessEnded(text));
    }
    self->terminated_.notify([&text](const auto& callback) { callback(text); });
  }

  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer data) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gchar* text = jsc_value_to_string(value);
    const std::string message = text != nullptr ? text : "";
    g_free(text);
    // Copied: the handler may remove its own channel.
    auto onMessage = static_cast<Channel*>(data)->onMessage;
    if (onMessage) onMessage(message);
  }

  WebKitUserContentManager* content_;
  WebKitWebView* view_ = nullptr;
  GRef<GCancellable> cancellable_;
  std::map<std::string, std::unique_ptr<Channel>> channels_;
  unsigned lastChannelId_ = 0;
  sorvane::ListenerList<std::function<void(const std::string&)>> pageFinished_;
  sorvane::ListenerList<std::function<void(const std::string&)>> externalLink_;
  sorvane::ListenerList<std::function<void(const std::string&)>> terminated_;
  // The address of the load loadHtml() asked for, and how many such loads
  // have yet to pass the navigation policy.
  std::string allowedLoad_;
  int allowedLoads_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<PendingLoad> pendingLoad_;
};

class WebKitViewFactory final : public WebViewFactory {
 public:
  WebKitViewFactory() {
    // Our pages keep nothing between runs: no cookies, storage or cache on
    // disk, and a network process with less to load.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    context_ = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
    g_object_unref(data);
    // Before the first web process starts: only then does it take effect.
    webkit_web_context_set_sandbox_enabled(context_, TRUE);
    // Local pages built from text: nothing to cache between loads.
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  }

  ~WebKitViewFactory() override { g_object_unref(context_); }
  WebKitViewFactory(const WebKitViewFactory&) = delete;
  WebKitViewFactory& operator=(const WebKitViewFactory&) = delete;

  std::unique_ptr<WebView> create(WebView* related) override {
    WebKitWebView* relatedView = nullptr;
    if (related != nullptr && WEBKIT_IS_WEB_VIEW(related->widget())) {
      relatedView = WEBKIT_WEB_VIEW(related->widget());
    }
    return std::make_unique<WebKitPage>(context_, relatedView);
  }

 private:
  WebKitWebContext* context_;
};

}  // namespace

}  // namespace facilities

extern "C" facilities::WebViewFactory* sorvane_webkit_create_factory() {
  return new facilities::WebKitViewFactory();
}
