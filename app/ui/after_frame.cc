/*
 * Holds one callback and arms one trigger for it at a time: the widget's map signal, the frame
 * clock's after-paint signal or an idle turn. The map trigger hands over to request(); the other
 * two end in run().
 */
#include "ui/after_frame.h"

#include <glibmm/main.h>

#include <utility>

namespace sorvane {

AfterFrame::~AfterFrame() { cancel(); }

void AfterFrame::cancel() {
  if (handler_ != 0) g_signal_handler_disconnect(clock_.get(), handler_);
  handler_ = 0;
  clock_ = {};
  idle_.disconnect();
  mapped_.disconnect();
  callback_ = nullptr;
}

void AfterFrame::requestWhenShown(Gtk::Widget& widget, std::function<void()> callback) {
  if (widget.get_mapped()) {
    request(widget, std::move(callback));
    return;
  }
  cancel();
  callback_ = std::move(callback);
  mapped_ = widget.signal_map().connect([this, &widget] {
    // Taken out first, because request() begins with cancel(), which empties callback_.
    auto waiting = std::move(callback_);
    request(widget, std::move(waiting));
  });
}

void AfterFrame::request(Gtk::Widget& widget, std::function<void()> callback) {
  cancel();
  callback_ = std::move(callback);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  if (clock == nullptr || !widget.get_mapped()) {
    idle_ = Glib::signal_idle().connect([this] {
      run();
      return false;
    });
    return;
  }
  clock_ = GRef<GdkFrameClock>::share(clock);
  handler_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                static_cast<AfterFrame*>(data)->run();
                              }),
                              this);
  // Asks the clock for a cycle even when nothing needs redrawing, so after-paint is sure to be
  // emitted.
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

void AfterFrame::run() {
  // Moved to a local and disarmed before the call, so the callback runs once and may itself call
  // request(); no member is touched after it.
  auto callback = std::move(callback_);
  cancel();
  if (callback) callback();
}

}  // namespace sorvane
