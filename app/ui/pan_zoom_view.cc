/*
 * Turns primary-button drags, scroll steps and pinches into changes of one shared transform. Each
 * input path copies the transform, lets PanZoom move or zoom it within the limits, then hands the
 * copy to changed(), which signals only a real difference. Drag offsets count from the position
 * saved at the press, and flags set during the press decide at release whether it was a click.
 */
#include "ui/pan_zoom_view.h"

#include <gtkmm/settings.h>

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

// Offsets run from centre to centre, so content may move by half of what overhangs. Content 1000
// wide in a viewport of 600 has room 200, so 250 becomes 200; at 500 wide the room is -50 and the
// offset 0.
double clampAxis(double offset, double viewport, double content) {
  const double room = (content - viewport) / 2;
  if (room <= 0) return 0;
  return std::clamp(offset, -room, room);
}

}  // namespace

void PanZoom::clamp(double viewportWidth, double viewportHeight, double contentWidth,
                    double contentHeight) {
  x = clampAxis(x, viewportWidth, contentWidth * scale);
  y = clampAxis(y, viewportHeight, contentHeight * scale);
}

void PanZoom::panTo(double toX, double toY, double viewportWidth, double viewportHeight,
                    double contentWidth, double contentHeight) {
  x = toX;
  y = toY;
  clamp(viewportWidth, viewportHeight, contentWidth, contentHeight);
}

void PanZoom::zoomAround(double factor, double pointerX, double pointerY, double viewportWidth,
                         double viewportHeight, double contentWidth, double contentHeight) {
  // Written as a negation so that NaN is refused along with zero and negative factors.
  if (!(factor > 0)) return;
  const double next = std::clamp(scale * factor, kMinScale, kMaxScale);
  // The content point under the pointer, in unscaled content units from the
  // content's centre, goes back under the pointer at the new scale.
  const double pointX = (pointerX - x) / scale;
  const double pointY = (pointerY - y) / scale;
  // The point must be taken with the old scale before this line replaces it. From scale 1 and x 0,
  // factor 1.15 with the pointer at 100 gives pointX 100 and x 100 - 115 = -15.
  scale = next;
  x = pointerX - pointX * scale;
  y = pointerY - pointY * scale;
  clamp(viewportWidth, viewportHeight, contentWidth, contentHeight);
}

PanZoomView::PanZoomView() {
  set_name("pan-zoom-view");
  // Input goes to the surface, not to the content below it.
  set_above_child(true);
  set_visible_window(false);
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::BUTTON_PRESS_MASK |
             Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK | Gdk::TOUCH_MASK |
             Gdk::TOUCHPAD_GESTURE_MASK);

  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->signal_drag_begin().connect([this](double, double) {
    pressX_ = transform_.x;
    pressY_ = transform_.y;
    dragging_ = false;
    zoomedDuringPress_ = false;
  });
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    // The offset is measured from the press, so once past the threshold the content catches up
    // with the whole distance.
    if (!dragging_) {
      const int threshold = get_settings()->property_gtk_dnd_drag_threshold().get_value();
      if (std::hypot(dx, dy) <= threshold) return;
      dragging_ = true;
    }
    // A pinch moves the content itself; one finger of it is no drag.
    if (pinch_->is_recognized()) return;
    const PanZoom before = transform_;
    transform_.panTo(pressX_ + dx, pressY_ + dy, get_allocated_width(), get_allocated_height(),
                     contentWidth_, contentHeight_);
    changed(before);
  });
  drag_->signal_drag_end().connect([this](double, double) {
    const bool click = !dragging_ && !zoomedDuringPress_;
    dragging_ = false;
    zoomedDuringPress_ = false;
    if (click) clicked_.emit();
  });

  pinch_ = Gtk::GestureZoom::create(*this);
  pinch_->signal_begin().connect([this](GdkEventSequence*) {
    pinchStartScale_ = transform_.scale;
    zoomedDuringPress_ = true;
  });
  pinch_->signal_scale_changed().connect([this](double delta) {
    zoomedDuringPress_ = true;
    double x = get_allocated_width() / 2.0;
    double y = get_allocated_height() / 2.0;
    pinch_->get_bounding_box_center(x, y);
    // The delta is relative to the pinch's start, while zoomAround multiplies the current scale:
    // start 1.2, delta 1.5 and current 1.5 give factor 1.2 and so scale 1.8.
    zoomAround(pinchStartScale_ * delta / transform_.scale, x, y);
  });
}

void PanZoomView::setContentSize(double width, double height) {
  if (width == contentWidth_ && height == contentHeight_) return;
  contentWidth_ = width;
  contentHeight_ = height;
  const PanZoom before = transform_;
  transform_.clamp(get_allocated_width(), get_allocated_height(), contentWidth_, contentHeight_);
  changed(before);
}

void PanZoomView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  const PanZoom before = transform_;
  transform_.clamp(allocation.get_width(), allocation.get_height(), contentWidth_, contentHeight_);
  changed(before);
}

bool PanZoomView::on_scroll_event(GdkEventScroll* event) {
  double factor = 1;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      factor = PanZoom::kWheelStep;
      break;
    case GDK_SCROLL_DOWN:
      factor = 1 / PanZoom::kWheelStep;
      break;
    // A delta of -0.5 zooms in by about 1.07, the square root of a notch; a purely sideways step
    // gives factor 1 and is still consumed.
    case GDK_SCROLL_SMOOTH:
      // One notch of a wheel is a delta of 1; touchpads send fractions.
      factor = std::pow(PanZoom::kWheelStep, -event->delta_y);
      break;
    default:
      return false;
  }
  // Scrolling during a press keeps its release from counting as a click.
  if (dragging_ || drag_->is_active()) zoomedDuringPress_ = true;
  zoomAround(factor, event->x, event->y);
  return true;
}

// Moves the origin from the view's top-left corner to its centre: x 500 in a width of 800 becomes
// 100.
void PanZoomView::zoomAround(double factor, double x, double y) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const PanZoom before = transform_;
  transform_.zoomAround(factor, x - width / 2, y - height / 2, width, height, contentWidth_,
                        contentHeight_);
  changed(before);
}

void PanZoomView::changed(const PanZoom& before) {
  if (before.scale == transform_.scale && before.x == transform_.x && before.y == transform_.y) {
    return;
  }
  transformChanged_.emit();
}

}  // namespace sorvane
