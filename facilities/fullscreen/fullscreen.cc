#include "facilities/fullscreen/fullscreen.h"

#include <memory>

#include "facilities/toplevel_window.h"

namespace facilities {

namespace {

// The state reported is the one the window system confirmed, not the one
// last asked for: a window manager may refuse or delay full screen.
class GtkFullscreen final : public Fullscreen {
 public:
  explicit GtkFullscreen(GtkWidget* view) : window_(view) {}
  ~GtkFullscreen() override {
    if (GtkWindow* window = window_.get()) g_signal_handlers_disconnect_by_data(window, this);
  }
  GtkFullscreen(const GtkFullscreen&) = delete;
  GtkFullscreen& operator=(const GtkFullscreen&) = delete;

  void setFullScreen(bool fullScreen) override {
    GtkWindow* window = resolve();
    if (window == nullptr) return;
    if (fullScreen) {
      gtk_window_fullscreen(window);
    } else {
      gtk_window_unfullscreen(window);
    }
  }

  [[nodiscard]] bool isFullScreen() const override {
    resolve();
    return fullScreen_;
  }

 private:
  GtkWindow* resolve() const {
    bool found = false;
    GtkWindow* window = window_.get(&found);
    if (found) {
      g_signal_connect(window, "window-state-event", G_CALLBACK(onWindowState),
                       const_cast<GtkFullscreen*>(this));
      // The window may have gone full screen before anyone asked us.
      if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window))) {
        fullScreen_ = (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      }
    }
    return window;
  }

  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
      static_cast<const GtkFullscreen*>(data)->fullScreen_ =
          (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    }
    return FALSE;
  }

  // Found lazily, also from const queries.
  mutable detail::ToplevelWindow window_;
  mutable bool fullScreen_ = false;
};

}  // namespace

void registerFullscreen(engine::Registrar& registrar) {
  registrar.publish(std::make_shared<GtkFullscreen>(registrar.view()));
}

}  // namespace facilities
