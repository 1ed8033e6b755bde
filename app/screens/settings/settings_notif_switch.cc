/*
 * Keeps a Gtk::Switch at the position its owner last gave and turns clicks, activation keys and
 * outside changes into one request. configure stores the position and the callback, the event
 * handlers end in request, and the switch moves for good only when the owner calls configure
 * again.
 */
#include "screens/settings/settings_notif_switch.h"

#include "ui/activation.h"
#include "ui/style_sheet.h"
#include "ui/widget_style.h"

namespace sorvane {

namespace detail {

NotifSwitch::NotifSwitch() {
  useStyleSheet("settings", StyleLayer::theme);
  // Above the switch: its own clicks would move it before anyone confirmed.
  set_visible_window(false);
  set_above_child(true);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  styled(control_, "sv-notif-switch");
  control_.set_halign(Gtk::ALIGN_CENTER);
  control_.set_valign(Gtk::ALIGN_CENTER);
  // Before the switch's own key bindings, which would move it.
  control_.signal_key_press_event().connect(sigc::mem_fun(*this, &NotifSwitch::onKeyPress), false);
  control_.property_active().signal_changed().connect(
      sigc::mem_fun(*this, &NotifSwitch::onActiveChanged));
  add(control_);
}

void NotifSwitch::configure(bool value, std::function<void()> onChanged) {
  value_ = value;
  onChanged_ = std::move(onChanged);
  if (control_.get_active() != value) {
    // set_active emits the change signal while it runs, so syncing_ tells onActiveChanged that
    // this change comes from the owner.
    syncing_ = true;
    control_.set_active(value);
    syncing_ = false;
  }
}

bool NotifSwitch::on_button_press_event(GdkEventButton* event) {
  if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) pressed_ = true;
  return true;
}

bool NotifSwitch::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY) return true;
  // A press counts only if the release is also inside, so dragging off the switch cancels the
  // click.
  const bool clicked = pressed_ && isInside(*this, event);
  pressed_ = false;
  if (clicked) request();
  return true;
}

bool NotifSwitch::onKeyPress(GdkEventKey* event) {
  // False lets other keys go on to their usual handling.
  if (!isActivationKey(event)) return false;
  request();
  return true;
}

void NotifSwitch::onActiveChanged() {
  if (syncing_ || control_.get_active() == value_) return;
  syncing_ = true;
  control_.set_active(value_);
  syncing_ = false;
  request();
}

void NotifSwitch::request() {
  // The call may configure this switch anew.
  const auto changed = onChanged_;
  if (changed) changed();
}

}  // namespace detail

}  // namespace sorvane
