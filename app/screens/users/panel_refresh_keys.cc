#include "screens/users/panel_refresh_keys.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/window.h>

#include <utility>

namespace sorvane::detail {

PanelRefreshKeys::PanelRefreshKeys(Gtk::Widget& owner, std::function<bool()> handle)
    : owner_(owner), handle_(std::move(handle)) {
  hierarchy_ = owner_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { follow(); });
  follow();
}

PanelRefreshKeys::~PanelRefreshKeys() {
  hierarchy_.disconnect();
  keys_.disconnect();
}

void PanelRefreshKeys::follow() {
  keys_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(owner_.get_toplevel());
  if (window == nullptr || !window->get_is_toplevel()) return;
  // The window's generic event signal comes before its key signal, where
  // the reloads of the content behind the panel listen.
  keys_ = window->signal_event().connect(sigc::mem_fun(*this, &PanelRefreshKeys::onEvent), false);
}

bool PanelRefreshKeys::onEvent(GdkEvent* event) {
  if (event->type != GDK_KEY_PRESS) return false;
  const GdkEventKey& key = event->key;
  const guint modifiers = key.state & gtk_accelerator_get_default_mod_mask();
  const bool f5 = key.keyval == GDK_KEY_F5 && modifiers == 0;
  const bool ctrlR =
      (key.keyval == GDK_KEY_r || key.keyval == GDK_KEY_R) && modifiers == GDK_CONTROL_MASK;
  if ((!f5 && !ctrlR) || !owner_.get_mapped()) return false;
  // A modal dialog above the panel has the keyboard.
  GtkWidget* grab = gtk_grab_get_current();
  GtkWidget* self = owner_.gobj();
  if (grab != nullptr && grab != self && gtk_widget_is_ancestor(grab, self) == FALSE) return false;
  const auto handle = handle_;
  return handle && handle();
}

}  // namespace sorvane::detail
