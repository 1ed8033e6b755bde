// Runs a callback once the frame being drawn has been painted, so that what
// it opens appears over a screen already on show. With nothing being drawn
// (the widget not mapped) it runs from the main loop's next idle turn.
#pragma once

#include <gtkmm/widget.h>

#include <functional>

#include "core/gref.h"

namespace sorvane {

class AfterFrame {
 public:
  AfterFrame() = default;
  ~AfterFrame();
  AfterFrame(const AfterFrame&) = delete;
  AfterFrame& operator=(const AfterFrame&) = delete;

  // Replaces a callback still waiting.
  void request(Gtk::Widget& widget, std::function<void()> callback);
  // As request(), but first waits for `widget` to be mapped: the callback
  // runs once the first frame that shows it has been painted (never, if it
  // is not shown before this object goes).
  void requestWhenShown(Gtk::Widget& widget, std::function<void()> callback);
  void cancel();
  [[nodiscard]] bool pending() const { return static_cast<bool>(callback_); }

 private:
  void run();

  std::function<void()> callback_;
  gulong handler_ = 0;
  // Held, so the handler can still be removed if the window goes first.
  GRef<GdkFrameClock> clock_;
  sigc::connection idle_;
  sigc::connection mapped_;
};

}  // namespace sorvane
