// Wheel scrolling over a web-drawn card scrolls the dashboard instead of
// being swallowed by the card. The wheel is caught before the card's widgets
// see it: when the dashboard can move that way it moves and the card gets
// nothing; at the dashboard's end the event goes on to the card as usual.
#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventbox.h>

#include <memory>

#include "widgets/sv_webview.h"

typedef struct _GtkEventController GtkEventController;

namespace sorvane {

class PassthroughScrollRegion : public Gtk::EventBox {
 public:
  // `child` is managed by the region. `adjustment` is the vertical
  // adjustment of the surrounding scrolled window (the dashboard's page).
  PassthroughScrollRegion(Gtk::Widget& child, Glib::RefPtr<Gtk::Adjustment> adjustment);
  ~PassthroughScrollRegion() override;
  PassthroughScrollRegion(const PassthroughScrollRegion&) = delete;
  PassthroughScrollRegion& operator=(const PassthroughScrollRegion&) = delete;

  // The pixel distance a wheel step or smooth-scroll delta `dy` stands for,
  // the same as a scrolled window of the adjustment's page size moves.
  [[nodiscard]] static double wheelDelta(const Glib::RefPtr<Gtk::Adjustment>& adjustment,
                                         double dy);

 private:
  static void onScroll(GtkEventController* controller, double dx, double dy, gpointer data);

  Glib::RefPtr<Gtk::Adjustment> adjustment_;
  GtkEventController* controller_ = nullptr;
  bool forwarding_ = false;
};

// An SvWebView inside a PassthroughScrollRegion.
class PassthroughScrollWebView : public PassthroughScrollRegion {
 public:
  PassthroughScrollWebView(std::shared_ptr<SvWebViewController> controller,
                           Glib::RefPtr<Gtk::Adjustment> adjustment);

  [[nodiscard]] SvWebView& webView() { return *webView_; }

 private:
  SvWebView* webView_;
};

}  // namespace sorvane
