/*
 * Ties a page's lifetime to its controller and lends the page's widget to a view. create() asks
 * the facility for a page, passing a group member to share a process with, and the controller then
 * joins the group until its destructor. Callbacks last as long as the subscriptions held for them,
 * which the controller drops before its page.
 */
#include "widgets/sv_webview.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "open_in_browser.h"
#include "platform.h"

namespace sorvane {

// The oldest living member. With views A, B and C, A is created with a null anchor, and B and C
// are given A; once A is gone, B becomes the anchor.
facilities::WebView* WebProcessGroup::anchor() const {
  return members_.empty() ? nullptr : members_.front();
}

Future<std::shared_ptr<SvWebViewController>> SvWebViewController::create(
    std::shared_ptr<WebProcessGroup> group) {
  const auto factory = platform().webViews;
  if (!factory) throw std::runtime_error("No web view facility");
  auto view = factory->create(group ? group->anchor() : nullptr);
  if (!view) throw std::runtime_error("Cannot create a web view");
  co_return std::shared_ptr<SvWebViewController>(
      new SvWebViewController(std::move(view), std::move(group)));
}

SvWebViewController::SvWebViewController(std::unique_ptr<facilities::WebView> view,
                                         std::shared_ptr<WebProcessGroup> group)
    : view_(std::move(view)), group_(std::move(group)) {
  // The group keeps a bare pointer, which is valid only because the destructor takes it out again.
  if (group_) group_->members_.push_back(view_.get());
  externalLinks_ =
      view_->onExternalLink([](const std::string& url) { detach(openInBrowser(url)); });
}

SvWebViewController::~SvWebViewController() {
  // Before the page goes: handlers must not run into a half-destroyed view.
  channels_.clear();
  pageFinished_.reset();
  externalLinks_.reset();
  // Must happen while view_ still exists, or anchor() could hand out a dead page.
  if (group_) std::erase(group_->members_, view_.get());
}

Future<void> SvWebViewController::configure() {
  view_->setJavaScriptEnabled(true);
  const GdkRGBA white{1.0, 1.0, 1.0, 1.0};
  view_->setBackgroundColor(white);
  co_return;
}

Future<void> SvWebViewController::loadHtmlString(std::string html) {
  return view_->loadHtml(std::move(html), {});
}

Future<void> SvWebViewController::runJavaScript(std::string script) {
  // Waits for the script and drops its value; an exception still passes to the caller.
  co_await view_->runJavaScript(std::move(script));
}

Future<std::string> SvWebViewController::evaluateJavaScript(std::string script) {
  return view_->runJavaScript(std::move(script));
}

void SvWebViewController::addJavaScriptChannel(const std::string& name,
                                               std::function<void(const std::string&)> onMessage) {
  // One subscription is kept per name, so adding a name again replaces the earlier one.
  channels_[name] = view_->addScriptChannel(name, std::move(onMessage));
}

Future<void> SvWebViewController::removeJavaScriptChannel(std::string name) {
  try {
    // Erasing a name that was never added does nothing.
    channels_.erase(name);
  } catch (...) {
    // The page may already be gone; there is nothing left to remove then.
  }
  co_return;
}

void SvWebViewController::onPageFinished(std::function<void()> callback) {
  pageFinished_ =
      view_->onPageFinished([callback = std::move(callback)](const std::string&) { callback(); });
}

Subscription SvWebViewController::onTerminated(
    std::function<void(const std::string& reason)> callback) {
  // The controller keeps no copy of this subscription; the caller has to hold it.
  return view_->onTerminated(std::move(callback));
}

SvWebView::SvWebView(std::shared_ptr<SvWebViewController> controller)
    : controller_(std::move(controller)) {
  // Without a visible window of its own, the event box paints no background behind the page.
  set_visible_window(false);
  set_name("sv-webview");
  GtkWidget* page = controller_->widget();
  gtk_widget_set_hexpand(page, TRUE);
  gtk_widget_set_vexpand(page, TRUE);
  // A GTK widget has one parent at a time, so the page must not be in another container here.
  gtk_container_add(GTK_CONTAINER(gobj()), page);
  gtk_widget_show(page);
  // A container destroys its child with itself, but the page belongs to the
  // controller, which may outlive this view: it is taken out first (the
  // destroy signal runs handlers before the container's own cleanup).
  g_signal_connect(gobj(), "destroy", G_CALLBACK(+[](GtkWidget* self, gpointer page) {
                     // The page may have been moved to another container since, and must then be
                     // left there.
                     if (gtk_widget_get_parent(GTK_WIDGET(page)) == self) {
                       gtk_container_remove(GTK_CONTAINER(self), GTK_WIDGET(page));
                     }
                   }),
                   page);
}

SvWebView::~SvWebView() = default;

}  // namespace sorvane
