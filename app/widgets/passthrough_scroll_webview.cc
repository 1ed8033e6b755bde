#include "widgets/passthrough_scroll_webview.h"

#include <gtk/gtk.h>

#include <cmath>
#include <utility>

#include "widgets/webview_utils.h"

namespace sorvane {

PassthroughScrollRegion::PassthroughScrollRegion(Gtk::Widget& child,
                                                 Glib::RefPtr<Gtk::Adjustment> adjustment)
    : adjustment_(std::move(adjustment)) {
  // Hits go through to the child: the region has no window of its own.
  set_visible_window(false);
  add(child);
  child.show();
  // Caught on the way down, before the child (a web view takes every wheel
  // event it gets, whether its page uses it or not).
  controller_ =
      gtk_event_controller_scroll_new(GTK_WIDGET(gobj()), GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  gtk_event_controller_set_propagation_phase(controller_, GTK_PHASE_CAPTURE);
  g_signal_connect(controller_, "scroll", G_CALLBACK(onScroll), this);
}

PassthroughScrollRegion::~PassthroughScrollRegion() {
  g_signal_handlers_disconnect_by_data(controller_, this);
  g_object_unref(controller_);
}

double PassthroughScrollRegion::wheelDelta(const Glib::RefPtr<Gtk::Adjustment>& adjustment,
                                           double dy) {
  // A scrolled window moves page_size^(2/3) per wheel step.
  const double page = adjustment ? adjustment->get_page_size() : 0.0;
  return dy * std::pow(std::max(page, 1.0), 2.0 / 3.0);
}

void PassthroughScrollRegion::onScroll(GtkEventController*, double, double dy, gpointer data) {
  auto* self = static_cast<PassthroughScrollRegion*>(data);
  if (self->forwarding_) return;
  if (scrollAdjustmentBy(self->adjustment_, wheelDelta(self->adjustment_, dy))) return;
  // The dashboard cannot move this way: the event is the child's after all.
  // A controller in the capture phase always stops the event, so it is sent
  // on to the widget under the pointer by hand.
  GdkEvent* event = gtk_get_current_event();
  if (event == nullptr) return;
  if (GtkWidget* target = gtk_get_event_widget(event);
      target != nullptr && gtk_widget_is_ancestor(target, GTK_WIDGET(self->gobj()))) {
    self->forwarding_ = true;
    gtk_propagate_event(target, event);
    self->forwarding_ = false;
  }
  gdk_event_free(event);
}

namespace {
SvWebView& managedWebView(std::shared_ptr<SvWebViewController> controller) {
  return *Gtk::manage(new SvWebView(std::move(controller)));
}
}  // namespace

PassthroughScrollWebView::PassthroughScrollWebView(std::shared_ptr<SvWebViewController> controller,
                                                   Glib::RefPtr<Gtk::Adjustment> adjustment)
    : PassthroughScrollRegion(managedWebView(std::move(controller)), std::move(adjustment)),
      webView_(static_cast<SvWebView*>(get_child())) {}

}  // namespace sorvane
