/*
 * Passes primary presses to the window manager; GDK reports plain presses before a double one, so
 * startDragging() runs before maximizing too.
 */
#include "ui/window_drag.h"

#include "platform.h"

namespace sorvane {

bool moveWindowOnPress(const GdkEventButton& event) {
  auto& wm = platform().windowManager;
  if (!wm || event.button != GDK_BUTTON_PRIMARY) return false;
  if (event.type == GDK_2BUTTON_PRESS) {
    wm->isMaximized() ? wm->unmaximize() : wm->maximize();
  } else if (event.type == GDK_BUTTON_PRESS) {
    wm->startDragging();
  }
  return true;
}

}  // namespace sorvane
