// Clicks and keys sent through GDK the way the display delivers them, to
// whatever window is on top at the point, and a wait for the next painted
// frame so that allocations (and the windows clicks land on) are current.
#pragma once

#include <gdk/gdk.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include "support/main_loop.h"

namespace sorvane::testing {

// The window a pointer event at (x, y) of `window` goes to: the topmost
// visible descendant there. `x` and `y` become relative to it.
template <typename Coordinate>
GdkWindow* windowAt(GdkWindow* window, Coordinate& x, Coordinate& y) {
  for (GList* child = gdk_window_peek_children(window); child != nullptr; child = child->next) {
    auto* below = static_cast<GdkWindow*>(child->data);
    if (!gdk_window_is_visible(below)) continue;
    int left = 0;
    int top = 0;
    gdk_window_get_position(below, &left, &top);
    if (x < left || y < top || x >= left + gdk_window_get_width(below) ||
        y >= top + gdk_window_get_height(below)) {
      continue;
    }
    x -= left;
    y -= top;
    return windowAt(below, x, y);
  }
  return window;
}

inline GdkSeat* defaultSeat() { return gdk_display_get_default_seat(gdk_display_get_default()); }

// A press and release of `button` (the first unless told) at (x, y) of the
// toplevel `top`.
inline void sendClickAt(Gtk::Widget& top, int x, int y, guint button = GDK_BUTTON_PRIMARY) {
  // Held across both events: a press may destroy the window (a barrier's).
  auto* target = GDK_WINDOW(g_object_ref(windowAt(top.get_window()->gobj(), x, y)));
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(target));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = button;
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK << (button - 1) : 0;
    gdk_event_set_device(event, gdk_seat_get_pointer(defaultSeat()));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_object_unref(target);
}

// A press and release of `button` (the first unless told) at the middle of
// `widget`.
inline void sendClick(Gtk::Widget& widget, guint button = GDK_BUTTON_PRIMARY) {
  Gtk::Widget* top = widget.get_toplevel();
  int x = 0;
  int y = 0;
  widget.translate_coordinates(*top, widget.get_allocated_width() / 2,
                               widget.get_allocated_height() / 2, x, y);
  sendClickAt(*top, x, y, button);
}

// The pointer coming onto the middle of `widget` from outside its window
// (GDK_ENTER_NOTIFY), or leaving it for outside (GDK_LEAVE_NOTIFY).
inline void sendCrossing(Gtk::Widget& widget, GdkEventType type) {
  Gtk::Widget* top = widget.get_toplevel();
  int x = 0;
  int y = 0;
  widget.translate_coordinates(*top, widget.get_allocated_width() / 2,
                               widget.get_allocated_height() / 2, x, y);
  GdkWindow* target = windowAt(top->get_window()->gobj(), x, y);
  GdkEvent* event = gdk_event_new(type);
  event->crossing.window = GDK_WINDOW(g_object_ref(target));
  event->crossing.send_event = TRUE;
  event->crossing.time = GDK_CURRENT_TIME;
  event->crossing.x = x;
  event->crossing.y = y;
  event->crossing.mode = GDK_CROSSING_NORMAL;
  event->crossing.detail = GDK_NOTIFY_NONLINEAR;
  gdk_event_set_device(event, gdk_seat_get_pointer(defaultSeat()));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Moves the shown `window` just right of where the display's real pointer
// is, and waits until the display has moved it, so that no real pointer
// crossing reaches it afterwards (the pointer never moves in a test run):
// a test can then say with sendCrossing where the pointer is. It moves the
// window, never the pointer, which other test programs on the same display
// may rely on.
inline ::testing::AssertionResult moveWindowOffThePointer(Gtk::Window& window) {
  int x = 0;
  int y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(defaultSeat()), nullptr, &x, &y);
  window.move(x + 1, 0);
  ::testing::AssertionResult moved = iterateUntil([&] {
    int left = 0;
    int top = 0;
    // Asks the display: the crossings the move made are queued before it.
    gdk_window_get_origin(window.get_window()->gobj(), &left, &top);
    return left == x + 1;
  });
  drainMainLoop();
  return moved;
}

// A key stroke to `widget`'s window, which hands it to its focused widget.
// It carries the key's hardware code, as the display's do: key bindings
// (Tab and the arrows moving the focus) are looked up by it.
inline void sendKey(Gtk::Widget& widget, guint key, GdkModifierType state = GdkModifierType(0)) {
  GdkWindow* window = widget.get_toplevel()->get_window()->gobj();
  GdkKeymapKey* keys = nullptr;
  gint found = 0;
  guint16 keycode = 0;
  guint8 group = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)),
                                        key, &keys, &found) &&
      found > 0) {
    keycode = static_cast<guint16>(keys[0].keycode);
    group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = key;
    event->key.state = state;
    event->key.hardware_keycode = keycode;
    event->key.group = group;
    gdk_event_set_device(event, gdk_seat_get_keyboard(defaultSeat()));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Lets work already due happen, then waits for `window` to lay out and draw
// a frame. False when no frame came.
inline bool waitForPaintedFrame(Gtk::Window& window) {
  drainMainLoop();
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  if (clock == nullptr) return false;
  bool painted = false;
  const gulong handler = g_signal_connect(
      clock, "after-paint",
      G_CALLBACK(+[](GdkFrameClock*, gpointer done) { *static_cast<bool*>(done) = true; }),
      &painted);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  const bool ok = iterateUntil([&] { return painted; });
  g_signal_handler_disconnect(clock, handler);
  return ok;
}

}  // namespace sorvane::testing
