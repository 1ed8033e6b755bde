/*
 * Wraps a scrolled view in a refresh frame and fades a spinner disc in over it while the user
 * pulls or a refresh runs. The frame reports status and scroll changes; these set _status and
 * _pulledPastTop, from which spinnerShown decides whether the disc should be visible. rebuild
 * compares that with fadeTarget_ and starts a timer chain that moves shownFor_ up or down, and the
 * layer's opacity follows it. F5 and Ctrl+R, caught on the enclosing window, start a refresh by
 * the same route as a call to refresh.
 */
#include "widgets/content_refresh_indicator.h"
#include "ui/style_sheet.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/frameclock.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorvane {

using namespace std::chrono_literals;

namespace {

// About one frame at 60 frames per second, so the fade looks continuous.
constexpr std::chrono::milliseconds kFadeStep{16};
constexpr int kSpinnerSize = 20;
constexpr double kStrokeWidth = 2.5;
// One turn of the arc, and one grow-and-shrink of its length, in seconds.
constexpr double kTurn = 1.0;
constexpr double kBreath = 1.5;

}  // namespace

ContentRefreshIndicator::ContentRefreshIndicator(Gtk::ScrolledWindow& child, Options options)
    : options_(std::move(options)),
      frame_(child, options_.onRefresh),
      layer_(Gtk::ORIENTATION_VERTICAL),
      disc_(Gtk::ORIENTATION_VERTICAL) {
  useStyleSheet("content_refresh_indicator", StyleLayer::theme);
  set_name("content-refresh-indicator");
  frame_.setStatusListener([this](RefreshStatus status) { _handleStatusChange(status); });
  frame_.setScrollListener(
      [this](const ScrollNotification& notification) { _handleScrollNotification(notification); });
  add(frame_);
  frame_.show();

  layer_.set_name("content-refresh-layer");
  layer_.set_can_focus(false);
  disc_.get_style_context()->add_class("sv-refresh-disc");
  disc_.set_size_request(kDiscSize, kDiscSize);
  disc_.set_halign(Gtk::ALIGN_CENTER);
  disc_.set_valign(Gtk::ALIGN_START);
  disc_.set_margin_top(kDiscOffset);
  spinner_.get_style_context()->add_class("sv-refresh-spinner");
  spinner_.set_size_request(kSpinnerSize, kSpinnerSize);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.set_vexpand(true);
  spinner_.signal_draw().connect(sigc::mem_fun(*this, &ContentRefreshIndicator::drawSpinner));
  disc_.add(spinner_);
  layer_.add(disc_);
  disc_.show_all();
  layer_.set_opacity(0);
  // Hidden until a pull or a refresh shows it; show_all() leaves it so.
  layer_.set_no_show_all(true);
  add_overlay(layer_);
  set_overlay_pass_through(layer_, true);

  // The layer covers the content column: from the left edge, top to bottom.
  signal_get_child_position().connect(
      [this](Gtk::Widget* widget, Gdk::Rectangle& allocation) {
        // Returning false leaves every other overlay child to GTK's own placement. The handler is
        // connected to run before the default one, so its rectangle wins for the layer.
        if (widget != &layer_) return false;
        const double column = options_.maxContentWidth + 2 * options_.horizontalInset;
        // With a content width of 800 and an inset of 24 the column is 848, but in a widget 600
        // wide the layer gets 600.
        const int width =
            std::max(0, std::min(get_allocated_width(), static_cast<int>(std::lround(column))));
        allocation = Gdk::Rectangle(0, 0, width, get_allocated_height());
        return true;
      },
      false);

  // The widget may be put into a window after construction or moved to another one, so the key
  // handler is attached again on each change. The direct call below covers the present state.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { followToplevel(); });
  followToplevel();
}

ContentRefreshIndicator::~ContentRefreshIndicator() {
  // The handler sits on the window, which can outlive this widget.
  keyConnection_.disconnect();
  if (spinnerTick_ != 0) spinner_.remove_tick_callback(spinnerTick_);
}

void ContentRefreshIndicator::refresh() { frame_.refresh(); }

void ContentRefreshIndicator::_handleStatusChange(RefreshStatus status) {
  _status = status;
  // The pull is over, so the flag is cleared; otherwise the next drag would show the disc before
  // passing the top.
  if (status == RefreshStatus::none || status == RefreshStatus::canceled) _pulledPastTop = false;
  rebuild();
}

void ContentRefreshIndicator::_handleScrollNotification(const ScrollNotification& notification) {
  bool pulledPastTop = _pulledPastTop;
  switch (notification.kind) {
    case ScrollNotification::Kind::update:
      // With a minimum extent of 0, a position of -12 counts as pulled past the top and 0 does
      // not.
      pulledPastTop = notification.position < notification.minExtent;
      break;
    case ScrollNotification::Kind::overscroll:
      // Here the position stays at the edge and the excess is reported apart. A negative excess
      // points past the top; a positive one, past the bottom, must not show the disc.
      pulledPastTop =
          notification.position <= notification.minExtent && notification.overscroll < 0;
      break;
    case ScrollNotification::Kind::end:
      pulledPastTop = false;
      break;
  }
  if (pulledPastTop == _pulledPastTop) return;
  _pulledPastTop = pulledPastTop;
  rebuild();
}

bool ContentRefreshIndicator::spinnerShown() const {
  switch (_status) {
    case RefreshStatus::drag:
      // A drag alone is not enough, since ordinary scrolling of the content is a drag as well.
      return _pulledPastTop;
    case RefreshStatus::armed:
    case RefreshStatus::snap:
    case RefreshStatus::refresh:
    case RefreshStatus::done:
      return true;
    case RefreshStatus::none:
    case RefreshStatus::canceled:
      return false;
  }
  return false;
}

double ContentRefreshIndicator::spinnerOpacity() const {
  return static_cast<double>(shownFor_.count()) / kFadeDuration.count();
}

void ContentRefreshIndicator::rebuild() {
  const bool shown = spinnerShown();
  // Status changes that leave the disc's visibility as it was, such as armed to snap, end here and
  // do not disturb the fade.
  if (shown == fadeTarget_) return;
  fadeTarget_ = shown;
  if (shown) {
    layer_.show();
    // When a fade-out is reversed the tick callback is still installed, and a second one would
    // lose the first one's id.
    if (spinnerTick_ == 0) {
      spinnerTick_ = spinner_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        spinner_.queue_draw();
        return true;
      });
    }
  }
  // A fade under way turns round from where it is.
  if (!fadeTimer_.pending()) scheduleFadeStep();
}

void ContentRefreshIndicator::scheduleFadeStep() {
  // The time left in the present direction: up to the full duration when showing, down to zero
  // when hiding. The last step is shortened to fit, and at zero the chain stops.
  const auto remaining = fadeTarget_ ? kFadeDuration - shownFor_ : shownFor_;
  if (remaining <= 0ms) return;
  const auto step = std::min(kFadeStep, remaining);
  fadeTimer_.start(step, [this, step] {
    // The direction is read when the timer fires, not when it was set, so a reversal takes effect
    // at the next step. The step may then overshoot: at 10 ms with a 16 ms step, turning to
    // fade-out gives -6, which the clamp makes 0.
    shownFor_ = std::clamp(fadeTarget_ ? shownFor_ + step : shownFor_ - step, 0ms, kFadeDuration);
    layer_.set_opacity(spinnerOpacity());
    // Only a finished fade-out hides the layer and stops the redraws. This also covers a disc
    // asked for and dismissed before its first step: the pending timer fires, stays at 0 and
    // cleans up.
    if (!fadeTarget_ && shownFor_ <= 0ms) {
      layer_.hide();
      if (spinnerTick_ != 0) spinner_.remove_tick_callback(spinnerTick_);
      spinnerTick_ = 0;
      return;
    }
    scheduleFadeStep();
  });
}

bool ContentRefreshIndicator::drawSpinner(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = spinner_.get_allocated_width();
  const double height = spinner_.get_allocated_height();
  // The stroke is centred on its path, so half its width lies outside. A 20 pixel spinner gets a
  // radius of (20 - 2.5) / 2 = 8.75 and stays within its area.
  const double radius = (std::min(width, height) - kStrokeWidth) / 2;
  if (radius <= 0) return true;
  double seconds = 0;
  if (auto clock = spinner_.get_frame_clock()) {
    // Frame time is in microseconds. Deriving the angles from it keeps the speed the same at any
    // frame rate, with no animation state to store.
    seconds = static_cast<double>(clock->get_frame_time()) / 1e6;
  }
  // An arc that turns and grows and shrinks, as an indeterminate spinner.
  const double turn = std::fmod(seconds, kTurn) / kTurn * 2 * M_PI;
  // The length swings between 0.15 and 0.75 of a circle, 54 to 270 degrees, so the arc never
  // vanishes or closes.
  const double sweep = (0.45 + 0.3 * std::sin(seconds / kBreath * 2 * M_PI)) * 2 * M_PI;
  const Gdk::RGBA color = spinner_.get_style_context()->get_color(spinner_.get_state_flags());
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
  cr->set_line_width(kStrokeWidth);
  cr->set_line_cap(Cairo::LINE_CAP_SQUARE);
  cr->arc(width / 2, height / 2, radius, turn - M_PI / 2, turn - M_PI / 2 + sweep);
  cr->stroke();
  return true;
}

// The keys belong to the window the indicator is in, for as long as it is.
void ContentRefreshIndicator::followToplevel() {
  // Dropped before the new window is looked up, so a widget taken out of its window leaves no
  // handler behind and one that moves has only one.
  keyConnection_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == nullptr || !window->get_is_toplevel()) return;
  // Connected ahead of the window's default handler, so the shortcuts are seen before the focused
  // widget gets the key.
  keyConnection_ = window->signal_key_press_event().connect(
      sigc::mem_fun(*this, &ContentRefreshIndicator::onKeyPress), false);
}

bool ContentRefreshIndicator::onKeyPress(GdkEventKey* event) {
  // The mask drops lock keys such as Caps Lock and Num Lock. Ctrl+R with Caps Lock on arrives as a
  // capital R and still matches, while Ctrl+Shift+R does not.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool f5 = event->keyval == GDK_KEY_F5 && modifiers == 0;
  const bool ctrlR =
      (event->keyval == GDK_KEY_r || event->keyval == GDK_KEY_R) && modifiers == GDK_CONTROL_MASK;
  if (!f5 && !ctrlR) return false;
  // A screen kept aside in the window (not on show) does not reload.
  if (!get_mapped()) return false;
  // A modal dialog above the content has the keyboard.
  GtkWidget* grab = gtk_grab_get_current();
  // A grab held by this widget or by something inside it lets the shortcut through. With a grab
  // elsewhere the key is left unhandled and goes on to the other handlers.
  GtkWidget* self = GTK_WIDGET(gobj());
  if (grab != nullptr && grab != self && gtk_widget_is_ancestor(grab, self) == FALSE) return false;
  refresh();
  return true;
}

}  // namespace sorvane
