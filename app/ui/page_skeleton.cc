/*
 * Shows one of several stack pages, each found under the name that nameOf() gives its PageState.
 * The setters build or accept a widget and pass it to place(), which swaps the child of that name;
 * show() then picks the visible page, runs the spinner and reports a lost keyboard focus. Where
 * refreshes() holds, scrollers are first wrapped in a ContentRefreshIndicator. The wrappers and
 * action buttons are owned by the page records here, while the stack merely contains them.
 */
#include "ui/page_skeleton.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/viewport.h>
#include <gtkmm/window.h>

#include <utility>

#include "ui/widget_style.h"

namespace sorvane {

namespace {

// These strings are the keys of the stack's children: place(), show() and state() all rely on them
// being distinct.
const char* nameOf(PageState state) {
  switch (state) {
    case PageState::loading:
      return "loading";
    case PageState::error:
      return "error";
    case PageState::empty:
      return "empty";
    case PageState::content:
      return "content";
  }
  // Reached only by a value outside the enumeration.
  return "content";
}

// Always scrollable, so a pull works however short the content, with a
// classic scroll bar beside it rather than over it.
void setUpPageScroller(Gtk::ScrolledWindow& scroller) {
  scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller.set_overlay_scrolling(false);
  scroller.set_shadow_type(Gtk::SHADOW_NONE);
  scroller.set_hexpand(true);
  scroller.set_vexpand(true);
}

}  // namespace

PageSkeleton::PageSkeleton(Options options) : options_(std::move(options)) {
  // Zero leaves the stack without a transition, so pages switch at once.
  if (options_.fadeMilliseconds > 0) {
    set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
    set_transition_duration(options_.fadeMilliseconds);
  }
  if (!options_.spinnerName.empty()) spinner_.set_name(options_.spinnerName);
  spinner_.set_size_request(options_.spinnerSize, options_.spinnerSize);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  // First, so the stack starts on it.
  add(spinner_, nameOf(PageState::loading));
}

PageSkeleton::~PageSkeleton() = default;

ContentRefreshIndicator::Options PageSkeleton::pullOptions() const {
  return {.onRefresh = options_.onRefresh,
          .maxContentWidth = options_.maxContentWidth,
          .horizontalInset = options_.horizontalInset};
}

void PageSkeleton::setError(const Message& message) { setMessage(PageState::error, message); }

void PageSkeleton::setEmpty(const Message& message) { setMessage(PageState::empty, message); }

// Builds a column of icon, text and button, then puts it in a scroller and a pull wrapper as the
// message asks. Column and label are managed, so they die with their container; the button is held
// by the page record so that action() can return it.
void PageSkeleton::setMessage(PageState state, const Message& message) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, message.spacing));
  if (!message.name.empty()) column->set_name(message.name);
  column->set_halign(Gtk::ALIGN_CENTER);
  // An absent top centres the column, whereas a top of 0 pins it to the upper edge.
  if (message.top) {
    column->set_valign(Gtk::ALIGN_START);
    column->set_margin_top(*message.top);
  } else {
    column->set_valign(Gtk::ALIGN_CENTER);
  }
  if (message.sideMargin > 0) {
    column->set_margin_start(message.sideMargin);
    column->set_margin_end(message.sideMargin);
  }
  if (message.icon != nullptr) {
    message.icon->set_halign(Gtk::ALIGN_CENTER);
    if (message.iconGap > 0) message.icon->set_margin_bottom(message.iconGap);
    // The column takes over the icon, so the same icon pointer must not be used for a second
    // message.
    column->pack_start(*Gtk::manage(message.icon), false, false);
  }
  auto* text = Gtk::manage(new Gtk::Label(message.text));
  if (!message.textName.empty()) text->set_name(message.textName);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  if (message.boundedLines) {
    wrapInLines(*text);
  } else {
    text->set_line_wrap(true);
  }
  if (!message.textClass.empty()) styled(*text, message.textClass.c_str());
  column->pack_start(*text, false, false);
  Page& shown = page(state);
  // Destroys the button of the earlier message; pointers obtained from action() for this state end
  // here.
  shown.action.reset();
  if (!message.actionLabel.empty()) {
    shown.action = std::make_unique<Gtk::Button>(message.actionLabel);
    if (!message.actionName.empty()) shown.action->set_name(message.actionName);
    if (!message.actionClass.empty()) styled(*shown.action, message.actionClass.c_str());
    shown.action->set_halign(Gtk::ALIGN_CENTER);
    if (message.actionGap > 0) shown.action->set_margin_top(message.actionGap);
    if (message.onAction) shown.action->signal_clicked().connect(message.onAction);
    column->pack_start(*shown.action, false, false);
  }
  if (!message.scrolls) {
    place(state, *column);
    return;
  }
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  if (message.alwaysScrollable) {
    setUpPageScroller(*scroller);
  } else {
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_shadow_type(Gtk::SHADOW_NONE);
  }
  scroller->add(*column);
  if (message.alwaysScrollable) {
    // A plain box cannot scroll by itself, so the scrolled window has put a viewport around it,
    // with a shadow of its own to switch off.
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller->get_child())) {
      viewport->set_shadow_type(Gtk::SHADOW_NONE);
    }
  }
  if (!refreshes()) {
    place(state, *scroller);
    return;
  }
  // Replacing the pointer destroys the wrapper of an earlier message for this state.
  shown.pull = std::make_unique<ContentRefreshIndicator>(*scroller, pullOptions());
  place(state, *shown.pull);
}

// With both records cleared, action() gives null for this state, and so does refresh(), unless
// content has a wrapper from pulled().
void PageSkeleton::setPage(PageState state, Gtk::Widget& widget) {
  page(state).pull.reset();
  page(state).action.reset();
  place(state, widget);
}

void PageSkeleton::setContent(Gtk::ScrolledWindow& content) {
  Page& shown = page(PageState::content);
  if (!refreshes()) {
    place(PageState::content, content);
    return;
  }
  shown.pull = std::make_unique<ContentRefreshIndicator>(content, pullOptions());
  place(PageState::content, *shown.pull);
}

// The overload is chosen by static type: a scrolled window passed as a plain Gtk::Widget reference
// lands here and gets no pull wrapper.
void PageSkeleton::setContent(Gtk::Widget& widget) { place(PageState::content, widget); }

Gtk::ScrolledWindow& PageSkeleton::useOwnScroller(const std::string& name) {
  scroller_.set_name(name);
  setUpPageScroller(scroller_);
  setContent(scroller_);
  return scroller_;
}

// For a scroller that sits somewhere inside the content: the wrapper is returned for the caller to
// place and is not added to the stack. There is room for one, so a second call destroys the first
// wrapper.
ContentRefreshIndicator& PageSkeleton::pulled(Gtk::ScrolledWindow& scroller) {
  placedPull_ = std::make_unique<ContentRefreshIndicator>(scroller, pullOptions());
  return *placedPull_;
}

// Asks the stack itself instead of keeping a copy that could drift from it; with no known page
// visible the answer is loading.
PageState PageSkeleton::state() const {
  const Glib::ustring shown = get_visible_child_name();
  for (const PageState state :
       {PageState::loading, PageState::error, PageState::empty, PageState::content}) {
    if (shown == nameOf(state)) return state;
  }
  return PageState::loading;
}

void PageSkeleton::place(PageState state, Gtk::Widget& widget) {
  const char* name = nameOf(state);
  // The old child goes first, since a name must lead to a single child.
  if (Gtk::Widget* old = get_child_by_name(name); old != nullptr && old != &widget) remove(*old);
  add(widget, name);
}

void PageSkeleton::show(PageState state) {
  // Done ahead of the early return below: the stack starts on the loading page, so show(loading)
  // may have no page to switch but must still start the spinner.
  if (state == PageState::loading) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
  if (get_visible_child_name() == nameOf(state)) return;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // An unattached widget tree has a top that is no real toplevel, and then there is no focus to
  // look after.
  if (window != nullptr && !window->get_is_toplevel()) window = nullptr;
  Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
  // Must be read before the switch, which can clear the window's focus. onFocusLost runs only if
  // the focus was in here and nothing holds it afterwards, so focus elsewhere in the window is
  // left alone.
  const bool focusHere = focus != nullptr && focus->is_ancestor(*this);
  set_visible_child(nameOf(state));
  // Hiding the page took the keyboard away with it.
  if (focusHere && window->get_focus() == nullptr && options_.onFocusLost) options_.onFocusLost();
}

// Null when the page has no button; the pointer holds only until the page is filled again by
// setMessage() or setPage().
Gtk::Button* PageSkeleton::action(PageState state) const { return page(state).action.get(); }

ContentRefreshIndicator* PageSkeleton::contentRefresh() const {
  // A wrapper placed by the caller takes precedence over the one setContent() made.
  if (placedPull_) return placedPull_.get();
  return page(PageState::content).pull.get();
}

ContentRefreshIndicator* PageSkeleton::refresh(PageState state) const {
  if (state == PageState::content) return contentRefresh();
  return page(state).pull.get();
}

// Acts each time the owner is mapped, not just the first. The handler is tied to the owner's own
// signal, so the captured reference does not outlive it.
void takeFocusWhenShown(Gtk::Widget& owner) {
  owner.signal_map().connect([&owner] {
    if (auto* window = owner.get_toplevel(); window != nullptr && window->get_is_toplevel()) {
      Gtk::Widget* focus = static_cast<Gtk::Window*>(window)->get_focus();
      // A focus already inside the owner is kept, so a control that was focused on purpose does
      // not lose it.
      if (focus == nullptr || !focus->is_ancestor(owner)) owner.grab_focus();
    }
  });
}

}  // namespace sorvane
