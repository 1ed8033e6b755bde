/*
 * Builds a dashboard card and turns clicks on it into a callback. The constructor stacks header,
 * divider and body in one column and wraps that in an SvCard. The event handlers act only when
 * onTap_ is set and otherwise leave events to Gtk::EventBox; a click is a press remembered in
 * pressed_ followed by a release inside the card.
 */
#include "widgets/dashboard_widget_shell.h"

#include <gtkmm/separator.h>

#include "ui/style_sheet.h"
#include "widgets/sv_card.h"

namespace sorvane {

DashboardWidgetShell::DashboardWidgetShell(Options options) : onTap_(std::move(options.onTap)) {
  useStyleSheet("dashboard_widget_shell");
  set_visible_window(false);
  get_style_context()->add_class("sv-widget-shell");
  get_accessible()->set_name(options.title);

  header_.set_spacing(8);
  header_.set_margin_start(16);
  header_.set_margin_end(16);
  // These margins are the 20 subtracted from the size request below: 30 for the content, 20 for
  // the margins and 1 for the divider add up to 51.
  header_.set_margin_top(10);
  header_.set_margin_bottom(10);
  // The divider takes the header's last pixel.
  header_.set_size_request(-1, kHeaderHeight - 1 - 20);
  title_.set_name("widget-title");
  title_.set_text(options.title);
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_single_line_mode(true);
  title_.get_style_context()->add_class("sv-widget-title");
  header_.pack_start(title_, true, true);
  if (options.headerAction != nullptr) {
    options.headerAction->set_valign(Gtk::ALIGN_CENTER);
    header_.pack_start(*options.headerAction, false, false);
  }
  column_.pack_start(header_, false, false);
  auto* divider = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL));
  divider->get_style_context()->add_class("sv-widget-divider");
  column_.pack_start(*divider, false, false);

  body_ = options.body;
  if (body_ != nullptr) {
    body_->set_margin_start(options.bodyInsets.horizontal);
    body_->set_margin_end(options.bodyInsets.horizontal);
    body_->set_margin_top(options.bodyInsets.vertical);
    body_->set_margin_bottom(options.bodyInsets.vertical);
    // Centred, the body keeps its natural size; otherwise it fills the space left under the
    // header.
    if (options.centerBody) {
      body_->set_halign(Gtk::ALIGN_CENTER);
      body_->set_valign(Gtk::ALIGN_CENTER);
    }
    column_.pack_start(*body_, true, true);
  }
  auto* card = Gtk::manage(new SvCard(column_, 0));
  add(*card);
  if (onTap_) {
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK |
               Gdk::LEAVE_NOTIFY_MASK);
  }
  // This also shows the body and header action with their descendants, so a part hidden beforehand
  // becomes visible unless it is marked no-show-all.
  show_all();
}

// GDK reports a double click as an extra event of another type, which goes to the base class; only
// plain presses arm the click.
bool DashboardWidgetShell::on_button_press_event(GdkEventButton* event) {
  if (!onTap_ || event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) {
    return Gtk::EventBox::on_button_press_event(event);
  }
  pressed_ = true;
  return true;
}

bool DashboardWidgetShell::on_button_release_event(GdkEventButton* event) {
  if (!onTap_ || event->button != GDK_BUTTON_PRIMARY || !pressed_) {
    return Gtk::EventBox::on_button_release_event(event);
  }
  // Cleared before the callback runs, and nothing in the shell is touched after it.
  pressed_ = false;
  // A press that is let go outside the card is no click.
  const bool inside = event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() &&
                      event->y < get_allocated_height();
  if (inside) onTap_();
  return true;
}

bool DashboardWidgetShell::on_enter_notify_event(GdkEventCrossing* event) {
  // Without a window of its own the card sets the cursor of the window it
  // is drawn in while the pointer is over it.
  if (onTap_ && get_window()) {
    get_window()->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
  }
  return Gtk::EventBox::on_enter_notify_event(event);
}

bool DashboardWidgetShell::on_leave_notify_event(GdkEventCrossing* event) {
  // GDK_NOTIFY_INFERIOR means the pointer went into a child window, so it is still over the card
  // and the hand cursor stays.
  if (onTap_ && get_window() && event->detail != GDK_NOTIFY_INFERIOR) {
    get_window()->set_cursor();
  }
  return Gtk::EventBox::on_leave_notify_event(event);
}

}  // namespace sorvane
