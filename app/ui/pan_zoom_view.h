// A surface that pans and zooms what it shows: drag to pan; the wheel (with
// or without Ctrl, as in any picture viewer) and a touchpad or touchscreen
// pinch zoom about the pointer, between kMinScale and kMaxScale of the fitted
// size. The content can never be pushed out of reach.
//
// The surface only keeps the transform; the content draws itself with it
// (NetworkPicture::setViewTransform). A press that neither dragged nor zoomed
// is reported as a click.
#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturezoom.h>

namespace sorvane {

// The transform of content over a viewport, in logical pixels.
struct PanZoom {
  static constexpr double kMinScale = 0.8;
  static constexpr double kMaxScale = 2.5;
  // How much one wheel notch zooms.
  static constexpr double kWheelStep = 1.15;

  double scale = 1.0;
  // Where the content's centre sits, from the viewport's centre.
  double x = 0;
  double y = 0;

  // Zooms by `factor` (the result kept within the limits) so that the content
  // point under (pointerX, pointerY), measured from the viewport's centre,
  // stays under it as far as the pan limits allow.
  void zoomAround(double factor, double pointerX, double pointerY, double viewportWidth,
                  double viewportHeight, double contentWidth, double contentHeight);
  // Moves the content's centre to (x, y), within the pan limits.
  void panTo(double toX, double toY, double viewportWidth, double viewportHeight,
             double contentWidth, double contentHeight);
  // Pan limits: along each axis, content no larger than the viewport stays
  // centred; larger content may move only until its edge meets the
  // viewport's, so none of it goes out of reach and no gap opens at an edge.
  void clamp(double viewportWidth, double viewportHeight, double contentWidth,
             double contentHeight);
};

class PanZoomView : public Gtk::EventBox {
 public:
  PanZoomView();

  // The content's size at scale 1, in logical pixels.
  void setContentSize(double width, double height);

  [[nodiscard]] const PanZoom& transform() const { return transform_; }
  sigc::signal<void()>& signalTransformChanged() { return transformChanged_; }
  // A press and release of the primary button that neither dragged beyond
  // the drag threshold nor zoomed.
  sigc::signal<void()>& signalClicked() { return clicked_; }

 protected:
  bool on_scroll_event(GdkEventScroll* event) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void zoomAround(double factor, double x, double y);
  void changed(const PanZoom& before);

  PanZoom transform_;
  double contentWidth_ = 0;
  double contentHeight_ = 0;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureZoom> pinch_;
  // The press under way: where the content was when it began, whether it
  // has become a drag and whether anything zoomed meanwhile.
  double pressX_ = 0;
  double pressY_ = 0;
  bool dragging_ = false;
  bool zoomedDuringPress_ = false;
  double pinchStartScale_ = 1;
  sigc::signal<void()> transformChanged_;
  sigc::signal<void()> clicked_;
};

}  // namespace sorvane
