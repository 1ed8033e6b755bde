// The window that holds the engine view, found on first use.
//
// Facilities are registered while the runner is still assembling its widgets,
// so the view may not be inside a window yet; looking the window up each time
// it is needed, and forgetting it when it goes, keeps a facility from holding
// a window it was never given or one that has since been destroyed.
#pragma once

#include <gtk/gtk.h>

namespace facilities::detail {

class ToplevelWindow {
 public:
  explicit ToplevelWindow(GtkWidget* view) : view_(view) {
    if (view_ != nullptr) g_object_add_weak_pointer(G_OBJECT(view_), weak(&view_));
  }
  ~ToplevelWindow() {
    if (view_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(view_), weak(&view_));
    if (window_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(window_), weak(&window_));
  }
  ToplevelWindow(const ToplevelWindow&) = delete;
  ToplevelWindow& operator=(const ToplevelWindow&) = delete;

  // Null until the view has been put into a window, and again once that
  // window is gone. `found` is true on the one call that first found it.
  GtkWindow* get(bool* found = nullptr) {
    if (found != nullptr) *found = false;
    if (window_ == nullptr && view_ != nullptr) {
      GtkWidget* top = gtk_widget_get_toplevel(view_);
      if (gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top)) {
        window_ = GTK_WINDOW(top);
        g_object_add_weak_pointer(G_OBJECT(window_), weak(&window_));
        if (found != nullptr) *found = true;
      }
    }
    return window_;
  }

  // The view the window was looked up from; null once it is gone.
  [[nodiscard]] GtkWidget* view() const { return view_; }

  // The view's display, or the default one while there is no view.
  [[nodiscard]] GdkDisplay* display() const {
    return view_ != nullptr ? gtk_widget_get_display(view_) : gdk_display_get_default();
  }

 private:
  template <typename T>
  static gpointer* weak(T** slot) {
    return reinterpret_cast<gpointer*>(slot);
  }

  GtkWidget* view_;
  GtkWindow* window_ = nullptr;
};

}  // namespace facilities::detail
