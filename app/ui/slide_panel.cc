#include "ui/slide_panel.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/cancelled.h"
#include "ui/list_focus.h"

namespace sorvane {

// ---- SlidePanel::Holder

void SlidePanel::Holder::get_preferred_width_vfunc(int& minimum, int& natural) const {
  int width = width_;
  // The holder sits in the revealer, which sits on the page.
  if (const Gtk::Widget* revealer = get_parent()) {
    if (const Gtk::Widget* page = revealer->get_parent()) {
      if (page->get_allocated_width() > 1) width = std::min(width, page->get_allocated_width());
    }
  }
  minimum = natural = width;
}

void SlidePanel::Holder::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child()) child->get_preferred_height(minimum, natural);
}

void SlidePanel::Holder::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                              int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child()) {
    child->get_preferred_height_for_width(width, minimum, natural);
  }
}

void SlidePanel::Holder::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* child = get_child(); child != nullptr && child->get_visible()) {
    child->size_allocate(allocation);
  }
}

// ---- SlidePanel

SlidePanel::SlidePanel(int width, std::chrono::milliseconds duration) : holder_(width) {
  // The revealer's slide is GTK's ease-out curve, driven by the frame clock;
  // an unmapped panel or disabled animations jump straight to the end.
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  set_transition_duration(static_cast<guint>(duration.count()));
  set_halign(Gtk::ALIGN_END);
  set_valign(Gtk::ALIGN_FILL);
  set_reveal_child(false);
  add(holder_);
  holder_.show();
  set_no_show_all(true);
  revealed_ = property_child_revealed().signal_changed().connect([this] { settle(); });
}

SlidePanel::~SlidePanel() {
  revealed_.disconnect();
  // The slide will never end: its waiters learn so rather than wait forever.
  // A slide asked for while they wake is refused the same way.
  going_ = true;
  auto waiting = std::exchange(waiting_, {});
  for (const auto& completer : waiting) completer.fail(Cancelled());
}

void SlidePanel::attachTo(Gtk::Overlay& page) {
  page.add_overlay(*this);
  page.signal_get_child_position().connect(sigc::mem_fun(*this, &SlidePanel::placeOnPage), false);
  page.signal_focus().connect(
      [this, &page](Gtk::DirectionType direction) { return focusOnPage(page, direction); }, false);
  // The panel narrows with a page narrower than its width.
  page.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    if (allocation.get_width() == pageWidth_) return;
    pageWidth_ = allocation.get_width();
    holder_.queue_resize();
  });
}

// The overlay orders its children for Tab by where their windows lie, which
// puts the panel, in a window of its own, before the page's content: Tab from
// the content would leave the page and never reach the panel.
bool SlidePanel::focusOnPage(Gtk::Overlay& page, Gtk::DirectionType direction) {
  return focusInOrder(page, {page.get_child(), this}, direction);
}

bool SlidePanel::placeOnPage(Gtk::Widget* widget, Gdk::Rectangle& allocation) {
  if (widget != this) return false;
  const Gtk::Widget* page = get_parent();
  if (page == nullptr) return false;
  const int pageWidth = page->get_allocated_width();
  int minimum = 0;
  int natural = 0;
  // How much of the panel the slide has brought in.
  get_preferred_width(minimum, natural);
  const int width = std::clamp(natural, 0, pageWidth);
  allocation.set_x(pageWidth - width);
  allocation.set_y(0);
  allocation.set_width(width);
  allocation.set_height(page->get_allocated_height());
  return true;
}

void SlidePanel::setContent(std::unique_ptr<Gtk::Widget> content) {
  if (content_) holder_.remove();
  content_ = std::move(content);
  if (content_) {
    holder_.add(*content_);
    content_->show();
  }
}

Future<void> SlidePanel::slideIn() { return slide(true); }
Future<void> SlidePanel::slideOut() { return slide(false); }

Future<void> SlidePanel::slide(bool in) {
  if (going_) return Future<void>::failed(std::make_exception_ptr(Cancelled()));
  Completer<void> done;
  waiting_.push_back(done);
  if (in) show();
  set_reveal_child(in);
  settle();
  return done.future();
}

void SlidePanel::settle() {
  if (get_reveal_child() != get_child_revealed()) return;
  if (!get_reveal_child()) hide();
  // Completing may start another slide: take the list first.
  auto waiting = std::exchange(waiting_, {});
  for (const auto& completer : waiting) completer.complete();
}

}  // namespace sorvane
