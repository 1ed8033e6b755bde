// An EWMH-style window manager announcement without a window manager, kept
// apart from the gtest sources: Xlib's macros (None, Bool) clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <initializer_list>

// Makes the X server report a window manager by that name, the way EWMH
// window managers announce themselves, before GDK first asks.
void announceWindowManager(const char* name) {
  // Kept open for the rest of the process, so the announcing window lives on.
  static Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  Window root = DefaultRootWindow(display);
  Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  Atom supporting = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom wmName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  for (Window w : {root, check}) {
    XChangeProperty(display, w, supporting, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check), 1);
  }
  XChangeProperty(display, check, wmName, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name), static_cast<int>(strlen(name)));
  XSync(display, False);
}
