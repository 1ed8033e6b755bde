#include "ui/pull_to_refresh.h"

#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/viewport.h>

#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "core/debug.h"

namespace sorvane {

PullToRefresh::PullToRefresh(Gtk::ScrolledWindow& content, std::function<Future<void>()> onRefresh)
    : content_(&content), onRefresh_(std::move(onRefresh)) {
  set_name("pull-to-refresh");
  // Only a frame: nothing of its own to paint or to take clicks from.
  set_visible_window(false);
  add(content);
  // A press on the content's bare background goes to the nearest window that
  // listens for presses: without this it would pass the frame by.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(content.get_child())) {
    viewport->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK |
                         Gdk::BUTTON_MOTION_MASK | Gdk::TOUCH_MASK);
  }

  // Ahead of everything inside, so that a pull is seen before the content's
  // own widgets or the scrolled window's touch scrolling take it.
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->set_touch_only(false);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->signal_drag_begin().connect(sigc::mem_fun(*this, &PullToRefresh::onDragBegin));
  drag_->signal_drag_update().connect(sigc::mem_fun(*this, &PullToRefresh::onDragUpdate));
  drag_->signal_drag_end().connect(sigc::mem_fun(*this, &PullToRefresh::onDragEnd));
  drag_->signal_cancel().connect(sigc::mem_fun(*this, &PullToRefresh::onDragCancel));

  // Before the scrolled window's own handler, which would otherwise show
  // its overshoot at the top; scrollables nested inside have had their turn.
  scrollConnection_ =
      content.signal_scroll_event().connect(sigc::mem_fun(*this, &PullToRefresh::onScroll), false);
  valueConnection_ = content.get_vadjustment()->signal_value_changed().connect([this] {
    if (content_ == nullptr || pull_ > 0) return;
    auto adjustment = content_->get_vadjustment();
    notifyScroll(
        {ScrollNotification::Kind::update, adjustment->get_value(), adjustment->get_lower(), 0});
  });
}

PullToRefresh::~PullToRefresh() {
  scrollConnection_.disconnect();
  valueConnection_.disconnect();
}

void PullToRefresh::on_remove(Gtk::Widget* widget) {
  if (widget == content_) {
    scrollConnection_.disconnect();
    valueConnection_.disconnect();
    content_ = nullptr;
  }
  Gtk::EventBox::on_remove(widget);
}

void PullToRefresh::setStatusListener(std::function<void(RefreshStatus)> listener) {
  statusListener_ = std::move(listener);
}

void PullToRefresh::setScrollListener(std::function<void(const ScrollNotification&)> listener) {
  scrollListener_ = std::move(listener);
}

bool PullToRefresh::atTop() const {
  if (content_ == nullptr) return false;
  auto adjustment = content_->get_vadjustment();
  return adjustment->get_value() <= adjustment->get_lower();
}

bool PullToRefresh::busy() const {
  return status_ == RefreshStatus::snap || status_ == RefreshStatus::refresh ||
         status_ == RefreshStatus::done;
}

void PullToRefresh::setStatus(RefreshStatus status) {
  if (status == status_) return;
  status_ = status;
  if (statusListener_) statusListener_(status);
}

void PullToRefresh::notifyScroll(const ScrollNotification& notification) {
  if (scrollListener_) scrollListener_(notification);
}

void PullToRefresh::setPull(double pull) {
  pull = std::max(0.0, pull);
  if (pull == pull_) return;
  const double lower = content_ != nullptr ? content_->get_vadjustment()->get_lower() : 0;
  if (pull > pull_) {
    notifyScroll({ScrollNotification::Kind::overscroll, lower - pull, lower, pull_ - pull});
  } else {
    notifyScroll({ScrollNotification::Kind::update, lower - pull, lower, 0});
  }
  pull_ = pull;
  if (status_ == RefreshStatus::none || status_ == RefreshStatus::canceled) {
    setStatus(RefreshStatus::drag);
  }
  if (status_ == RefreshStatus::drag && pull_ >= kArmDistance) {
    setStatus(RefreshStatus::armed);
  } else if (status_ == RefreshStatus::armed && pull_ < kArmDistance) {
    setStatus(RefreshStatus::drag);
  }
}

// Letting go: an armed pull refreshes, any other is canceled.
void PullToRefresh::release() {
  const bool armed = status_ == RefreshStatus::armed;
  const bool dragging = status_ == RefreshStatus::drag;
  endPull();
  if (armed) {
    runRefresh();
  } else if (dragging) {
    setStatus(RefreshStatus::canceled);
    setStatus(RefreshStatus::none);
  }
}

void PullToRefresh::endPull() {
  const bool active = source_ != Source::none || pull_ > 0;
  source_ = Source::none;
  pull_ = 0;
  dragAnchor_.reset();
  dragPastThreshold_ = false;
  scrollPause_.cancel();
  if (!active || content_ == nullptr) return;
  auto adjustment = content_->get_vadjustment();
  notifyScroll(
      {ScrollNotification::Kind::end, adjustment->get_value(), adjustment->get_lower(), 0});
}

void PullToRefresh::refresh() {
  if (busy()) return;
  endPull();
  runRefresh();
}

void PullToRefresh::runRefresh() {
  setStatus(RefreshStatus::snap);
  phaseTimer_.start(kSnapDuration, [this] {
    setStatus(RefreshStatus::refresh);
    detach(awaitRefresh(scope_.token()));
  });
}

Future<void> PullToRefresh::awaitRefresh(LivenessToken alive) {
  try {
    if (onRefresh_) co_await onRefresh_();
  } catch (const std::exception& error) {
    // The caller shows its own failures; the frame only waits for the end.
    debugPrint(std::string("Refresh failed: ") + error.what());
  } catch (...) {
    debugPrint("Refresh failed");
  }
  if (!alive) co_return;
  setStatus(RefreshStatus::done);
  phaseTimer_.start(kDoneDuration, [this] { setStatus(RefreshStatus::none); });
}

// Drags that belong to something inside: a scroll bar, selecting text, or a
// scrollable nested in the content, which scrolls by touch itself.
bool PullToRefresh::startsOnOwnDrag(const GdkEvent* event) const {
  if (event == nullptr || content_ == nullptr) return false;
  GtkWidget* content = GTK_WIDGET(content_->gobj());
  for (GtkWidget* widget = gtk_get_event_widget(const_cast<GdkEvent*>(event));
       widget != nullptr && widget != content; widget = gtk_widget_get_parent(widget)) {
    if (GTK_IS_SCROLLBAR(widget) || GTK_IS_ENTRY(widget) || GTK_IS_TEXT_VIEW(widget) ||
        GTK_IS_SCROLLED_WINDOW(widget)) {
      return true;
    }
    if (GTK_IS_LABEL(widget) && gtk_label_get_selectable(GTK_LABEL(widget)) != FALSE) return true;
  }
  return false;
}

void PullToRefresh::onDragBegin(double /*x*/, double /*y*/) {
  GdkEventSequence* sequence = drag_->get_current_sequence();
  if (busy() || source_ != Source::none ||
      startsOnOwnDrag(gtk_gesture_get_last_event(GTK_GESTURE(drag_->gobj()), sequence))) {
    drag_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
    return;
  }
  source_ = Source::pointer;
  dragPastThreshold_ = false;
  if (atTop()) dragAnchor_ = 0.0;
}

void PullToRefresh::onDragUpdate(double dx, double dy) {
  if (source_ != Source::pointer) return;
  if (!dragPastThreshold_) {
    // Until then it may still be a click, which belongs to what lies beneath.
    if (!drag_check_threshold(0, 0, static_cast<int>(dx), static_cast<int>(dy))) return;
    dragPastThreshold_ = true;
    if (atTop() && status_ == RefreshStatus::none) setStatus(RefreshStatus::drag);
  }
  if (!atTop()) {
    // Touch scrolling moved the content: the pull starts where it meets the top.
    dragAnchor_.reset();
    return;
  }
  if (!dragAnchor_) dragAnchor_ = dy;
  const double pull = dy - *dragAnchor_;
  if (pull > 0 &&
      drag_->get_sequence_state(drag_->get_current_sequence()) == Gtk::EVENT_SEQUENCE_NONE) {
    // From here on the pull is ours: the row beneath does not get a mouse
    // click, and the content does not scroll or stretch under a finger.
    drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
  }
  if (drag_->get_sequence_state(drag_->get_current_sequence()) != Gtk::EVENT_SEQUENCE_CLAIMED) {
    return;
  }
  if (status_ == RefreshStatus::none) setStatus(RefreshStatus::drag);
  setPull(pull);
}

void PullToRefresh::onDragEnd(double /*dx*/, double /*dy*/) {
  if (source_ != Source::pointer) return;
  release();
}

void PullToRefresh::onDragCancel(GdkEventSequence* /*sequence*/) {
  if (source_ != Source::pointer) return;
  // Taken by someone else: not a let-go, so never a refresh.
  if (status_ == RefreshStatus::armed) setStatus(RefreshStatus::drag);
  release();
}

bool PullToRefresh::onScroll(GdkEventScroll* event) {
  if (content_ == nullptr || busy() || source_ == Source::pointer) return false;
  // Wheel clicks come as discrete directions, or as smooth steps from a
  // mouse; only fingers on a touchpad pull.
  GdkDevice* device = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(event));
  if (event->direction != GDK_SCROLL_SMOOTH || device == nullptr ||
      gdk_device_get_source(device) != GDK_SOURCE_TOUCHPAD) {
    return false;
  }
  if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(event)) != FALSE) {
    if (source_ != Source::touchpad) return false;
    release();
    return true;
  }
  // The scrolled window's own step for smooth deltas, so the pull follows
  // the fingers as scrolling would.
  const double step = std::pow(content_->get_vadjustment()->get_page_size(), 2.0 / 3.0);
  const double dy = event->delta_y * std::max(1.0, step);
  if (source_ != Source::touchpad) {
    if (dy >= 0 || !atTop()) return false;
    source_ = Source::touchpad;
    setStatus(RefreshStatus::drag);
  }
  setPull(pull_ - dy);
  if (pull_ == 0 && dy > 0) {
    // Pushed back past where it started: the content scrolls again.
    release();
    return false;
  }
  scrollPause_.start(kScrollPause, [this] { release(); });
  return true;
}

}  // namespace sorvane
