/*
 * Keeps modal dialogs as a stack of overlay children above one page widget. showDialog() pushes an
 * entry and hands back its future; pop(), Escape, a click on the barrier and the destructor all
 * lead to close(), which takes off the last entry, detaches its widgets and settles that future.
 * The back of the vector is the topmost dialog, and keys, clicks and closing act on that one
 * alone.
 */
#include "ui/navigator.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include "core/cancelled.h"

namespace sorvane {

// Not copyable and held through unique_ptr because GLib registers the address of a GWeakRef with
// its target: the struct must stay where it was built until the weak reference is cleared.
struct Navigator::Dialog {
  Dialog() { g_weak_ref_init(&previousFocus, nullptr); }
  ~Dialog() { g_weak_ref_clear(&previousFocus); }
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  Gtk::EventBox barrier;
  std::unique_ptr<Gtk::Widget> content;
  Completer<void> closed;
  bool dismissible = true;
  // Where the keyboard was before the dialog took it, to go back there.
  GWeakRef previousFocus;
};

Navigator::Navigator() {
  overlay_.set_name("navigator");
  // The false connects ahead of the default handler, so Tab is handled here before GTK's own focus
  // movement.
  overlay_.signal_key_press_event().connect(sigc::mem_fun(*this, &Navigator::onKeyPress), false);
}

Navigator::~Navigator() {
  // Whoever awaits a dialog learns that it did not close normally: the
  // interface it would return to is going away.
  while (!dialogs_.empty()) close(true);
}

void Navigator::setPage(Gtk::Widget& page) {
  if (page_ == &page) return;
  // The overlay has room for one main child, so the old page has to leave before the new one is
  // added.
  if (page_ != nullptr) overlay_.remove();
  page_ = &page;
  overlay_.add(page);
  page.show();
}

// `content` must not be null: it is used at once. The previous focus is recorded before the grab,
// since afterwards the window would name a widget of the dialog.
Future<void> Navigator::showDialog(std::unique_ptr<Gtk::Widget> content, bool dismissible,
                                   const std::string& styleClass) {
  auto dialog = std::make_unique<Dialog>();
  dialog->dismissible = dismissible;
  dialog->content = std::move(content);
  dialog->content->set_halign(Gtk::ALIGN_CENTER);
  dialog->content->set_valign(Gtk::ALIGN_CENTER);
  dialog->content->get_style_context()->add_class("sv-dialog");

  Gtk::EventBox& barrier = dialog->barrier;
  barrier.set_name("navigator-barrier");
  barrier.get_style_context()->add_class("sv-barrier");
  if (!styleClass.empty()) {
    barrier.get_style_context()->add_class(styleClass);
    dialog->content->get_style_context()->add_class(styleClass);
  }
  barrier.set_can_focus(true);
  barrier.get_accessible()->set_name(dismissName_);
  barrier.add(*dialog->content);
  // The raw pointer stays valid because the handler belongs to the barrier, which the same Dialog
  // owns.
  barrier.signal_button_press_event().connect(
      [this, raw = dialog.get()](GdkEventButton* event) {
        // Only clicks on the barrier itself, not inside the dialog.
        const Gtk::Allocation box = raw->content->get_allocation();
        // The far edges are exclusive: content at x 100 with width 200 covers 100 up to, but not
        // including, 300.
        const bool insideDialog = event->x >= box.get_x() && event->y >= box.get_y() &&
                                  event->x < box.get_x() + box.get_width() &&
                                  event->y < box.get_y() + box.get_height();
        // Event coordinates are relative to the window that got the click, so they can be compared
        // with the allocation only when that is the barrier's own window.
        const bool onBarrier = event->window == raw->barrier.get_window()->gobj() && !insideDialog;
        if (onBarrier && raw->dismissible && !dialogs_.empty() && dialogs_.back().get() == raw) {
          pop();
        }
        return true;
      },
      false);

  if (auto* window = dynamic_cast<Gtk::Window*>(overlay_.get_toplevel())) {
    if (Gtk::Widget* focus = window->get_focus())
      g_weak_ref_set(&dialog->previousFocus, focus->gobj());
  }
  overlay_.add_overlay(barrier);
  barrier.show_all();
  // Keyboard and pointer input stay with the dialog while it is open.
  barrier.add_modal_grab();
  // The barrier takes the focus first, so the keyboard leaves the page even when the content has
  // nothing that can be focused.
  barrier.grab_focus();
  if (dialog->content->get_can_focus())
    dialog->content->grab_focus();
  else
    dialog->content->child_focus(Gtk::DIR_TAB_FORWARD);

  // Taken before the move, after which `dialog` is null.
  auto future = dialog->closed.future();
  dialogs_.push_back(std::move(dialog));
  return future;
}

void Navigator::pop() { close(false); }

bool Navigator::isTopmost(const Gtk::Widget& content) const {
  return !dialogs_.empty() && dialogs_.back()->content.get() == &content;
}

void Navigator::close(bool cancelled) {
  if (dialogs_.empty()) return;
  // The entry leaves the stack before anything else happens, so code run from here on already sees
  // the dialog beneath as topmost.
  std::unique_ptr<Dialog> dialog = std::move(dialogs_.back());
  dialogs_.pop_back();
  dialog->barrier.remove_modal_grab();
  // The cast is needed because Gtk::Bin's remove() without arguments hides the container's
  // remove(widget).
  static_cast<Gtk::Container&>(overlay_).remove(dialog->barrier);
  dialog->barrier.remove();
  // Copied out because the dialog is destroyed before its future is settled.
  Completer<void> closed = dialog->closed;
  // Yields a strong reference, or null when the widget died meanwhile; both ways out of the method
  // must therefore release it.
  auto* previousFocus = static_cast<GtkWidget*>(g_weak_ref_get(&dialog->previousFocus));
  dialog.reset();
  if (cancelled) {
    if (previousFocus != nullptr) g_object_unref(previousFocus);
    closed.fail(Cancelled());
    return;
  }
  // With another dialog still open the focus goes to its barrier, so the page cannot get the
  // keyboard back too early.
  if (!dialogs_.empty()) {
    dialogs_.back()->barrier.grab_focus();
  } else if (previousFocus != nullptr && gtk_widget_is_visible(previousFocus) &&
             gtk_widget_is_sensitive(previousFocus)) {
    gtk_widget_grab_focus(previousFocus);
  }
  if (previousFocus != nullptr) g_object_unref(previousFocus);
  // Settled last, so that whoever awaits it finds the widgets gone and the focus already moved.
  closed.complete();
}

bool Navigator::onKeyPress(GdkEventKey* event) {
  if (dialogs_.empty()) return false;
  Dialog& top = *dialogs_.back();
  if (event->keyval == GDK_KEY_Escape && top.dismissible) {
    pop();
    return true;
  }
  // Shift+Tab commonly arrives as ISO_Left_Tab, so that key counts as backward whatever the
  // modifier state says.
  const bool tab = event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_KP_Tab ||
                   event->keyval == GDK_KEY_ISO_Left_Tab;
  if (!tab) return false;
  const bool backward =
      event->keyval == GDK_KEY_ISO_Left_Tab || (event->state & GDK_SHIFT_MASK) != 0;
  const auto direction = backward ? Gtk::DIR_TAB_BACKWARD : Gtk::DIR_TAB_FORWARD;
  if (!top.content->child_focus(direction)) {
    // Past the last control: start over at the other end of the dialog.
    if (auto* window = dynamic_cast<Gtk::Window*>(overlay_.get_toplevel())) window->unset_focus();
    // Still nothing to focus means the dialog has no usable control; the barrier then holds the
    // keyboard.
    if (!top.content->child_focus(direction)) top.barrier.grab_focus();
  }
  return true;
}

}  // namespace sorvane
