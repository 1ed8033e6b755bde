#include "ui/context_menu.h"

#include <gtkmm/menuitem.h>

namespace sorvane {

ContextMenu::~ContextMenu() { close(); }

void ContextMenu::close() {
  if (!menu_) return;
  menu_->popdown();
  if (menu_->get_attach_widget() != nullptr) menu_->detach();
  menu_.reset();
}

void ContextMenu::popup(Gtk::Widget& anchor, const GdkEvent* trigger,
                        const std::vector<Item>& items) {
  close();
  menu_ = std::make_unique<Gtk::Menu>();
  for (const Item& item : items) {
    auto* entry = Gtk::make_managed<Gtk::MenuItem>(item.label);
    entry->set_name(item.name);
    entry->signal_activate().connect(item.activate);
    menu_->append(*entry);
  }
  menu_->show_all();
  // Attached, the menu takes the anchor's screen and style, and goes back
  // to its window's keyboard focus when it closes.
  menu_->attach_to_widget(anchor);
  if (trigger != nullptr) {
    menu_->popup_at_pointer(trigger);
    return;
  }
  menu_->popup_at_widget(&anchor, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
  menu_->select_first(false);
}

}  // namespace sorvane
