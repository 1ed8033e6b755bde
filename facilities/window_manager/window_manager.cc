#include "facilities/window_manager/window_manager.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/listener_list.h"
#include "facilities/toplevel_window.h"

namespace facilities {

namespace {

bool isWayland(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
  return display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
#else
  return false;
#endif
}

int toPixels(double logical) { return static_cast<int>(std::lround(logical)); }

class GtkWindowManager final : public WindowManager {
 public:
  explicit GtkWindowManager(GtkWidget* view) : window_(view) {}
  ~GtkWindowManager() override {
    if (GtkWindow* window = window_.get()) g_signal_handlers_disconnect_by_data(window, this);
    if (css_ != nullptr) g_object_unref(css_);
    cancelPresent();
  }
  GtkWindowManager(const GtkWindowManager&) = delete;
  GtkWindowManager& operator=(const GtkWindowManager&) = delete;

  void applyOptions(const WindowOptions& options) override {
    GtkWindow* window = resolve();
    if (window == nullptr) return;
    // A normal title bar is whatever the runner already gave the window.
    if (options.titleBarStyle == TitleBarStyle::hidden) gtk_window_set_decorated(window, FALSE);
    gtk_window_unfullscreen(window);
    gtk_window_unmaximize(window);
    gtk_window_deiconify(window);
    if (options.size) setSize(*options.size);
    if (options.center) center();
    if (options.minimumSize) setMinimumSize(*options.minimumSize);
    if (options.backgroundColor) setBackgroundColor(*options.backgroundColor);
    if (options.title) setTitle(*options.title);
  }

  [[nodiscard]] Size getSize() const override {
    GtkWindow* window = resolve();
    if (window == nullptr) return {};
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    return {static_cast<double>(width), static_cast<double>(height)};
  }

  void setSize(Size size) override {
    if (GtkWindow* window = resolve()) {
      gtk_window_resize(window, std::max(1, toPixels(size.width)),
                        std::max(1, toPixels(size.height)));
    }
  }

  void setMinimumSize(Size size) override {
    GtkWindow* window = resolve();
    if (window == nullptr) return;
    // A minimum on the content itself: GTK adds the title bar and its own
    // shadows on top, on every backend. Minimum geometry hints on the window
    // would count the header bar in and, on Wayland, lose the shadows.
    if (GtkWidget* view = window_.view()) {
      gtk_widget_set_size_request(view, std::max(0, toPixels(size.width)),
                                  std::max(0, toPixels(size.height)));
    }
  }

  [[nodiscard]] std::optional<Point> getPosition() const override {
    GtkWindow* window = resolve();
    if (window == nullptr) return std::nullopt;
    if (isWayland(gtk_widget_get_display(GTK_WIDGET(window)))) {
      g_debug("Window positions are not available on Wayland");
      return std::nullopt;
    }
    return position(window);
  }

  void setPosition(Point position) override {
    GtkWindow* window = resolve();
    if (window == nullptr) return;
    if (isWayland(gtk_widget_get_display(GTK_WIDGET(window)))) {
      g_debug("Window positions are not available on Wayland; not moving the window");
      return;
    }
    gtk_window_move(window, toPixels(position.x), toPixels(position.y));
  }

  void center() override {
    GtkWindow* window = resolve();
    if (window == nullptr) return;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (isWayland(display)) {
      g_debug("Window positions are not available on Wayland; not centring the window");
      return;
    }
    // Computed rather than left to GTK_WIN_POS_CENTER, which only acts when
    // the window is first mapped and centres on the whole screen.
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window))) {
      monitor = gdk_display_get_monitor_at_window(display, gdkWindow);
    }
    if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
      monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor == nullptr) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  }

  void setTitle(const std::string& title) override {
    if (GtkWindow* window = resolve()) gtk_window_set_title(window, title.c_str());
  }

  void setBackgroundColor(const GdkRGBA& color) override {
    GtkWindow* window = resolve();
    if (window == nullptr) return;
    if (css_ == nullptr) {
      css_ = gtk_css_provider_new();
      // On the window's own context only: children keep their theme.
      gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                     GTK_STYLE_PROVIDER(css_),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gchar* value = gdk_rgba_to_string(&color);
    gchar* css = g_strdup_printf("window { background-color: %s; }", value);
    gtk_css_provider_load_from_data(css_, css, -1, nullptr);
    g_free(css);
    g_free(value);
  }

  void show() override {
    if (GtkWindow* window = resolve()) {
      gtk_widget_show(GTK_WIDGET(window));
      requestPresent();
    }
  }

  void hide() override {
    if (GtkWindow* window = resolve()) {
      cancelPresent();
      gtk_widget_hide(GTK_WIDGET(window));
    }
  }

  void focus() override {
    if (resolve() != nullptr) requestPresent();
  }

  void setActivationToken(const std::string& token) override { activationToken_ = token; }

  [[nodiscard]] bool isVisible() const override {
    GtkWindow* window = resolve();
    return window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window));
  }

  [[nodiscard]] bool isFocused() const override {
    GtkWindow* window = resolve();
    return window != nullptr && gtk_window_is_active(window);
  }

  void destroy() override {
    // Destroying does not go through delete-event, so interception cannot
    // keep the window.
    cancelPresent();
    if (GtkWindow* window = resolve()) gtk_widget_destroy(GTK_WIDGET(window));
  }

  void minimize() override {
    if (GtkWindow* window = resolve()) {
      gtk_window_iconify(window);
      gtk_widget_show(GTK_WIDGET(window));
    }
  }

  void maximize() override {
    if (GtkWindow* window = resolve()) gtk_window_maximize(window);
  }
  void unmaximize() override {
    if (GtkWindow* window = resolve()) gtk_window_unmaximize(window);
  }
  [[nodiscard]] bool isMaximized() const override {
    GtkWindow* window = resolve();
    return window != nullptr && gtk_window_is_maximized(window);
  }

  void startDragging() override {
    GtkWindow* window = resolve();
    if (window == nullptr) return;
    GdkEvent* event = gtk_get_current_event();
    if (event != nullptr && event->type == GDK_BUTTON_PRESS) {
      gtk_window_begin_move_drag(window, static_cast<int>(event->button.button),
                                 static_cast<int>(event->button.x_root),
                                 static_cast<int>(event->button.y_root), event->button.time);
    } else {
      // Called after the press was handled (from an idle or a coroutine):
      // start from where the pointer is now, with the primary button.
      GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
      GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
      if (pointer != nullptr) {
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
      }
    }
    if (event != nullptr) gdk_event_free(event);
  }

  void setPreventClose(bool prevent) override {
    resolve();
    preventClose_ = prevent;
  }
  [[nodiscard]] bool isPreventClose() const override { return preventClose_; }

  sorvane::Subscription addListener(WindowListener* listener) override {
    resolve();
    return listeners_.add(listener);
  }

 private:
  // Show and focus usually come together; each present asks the desktop to
  // activate the window, and a second request right after the first one
  // carries no user input (on Wayland: a token of our own with no serial),
  // which desktops answer by marking the window as wanting attention
  // instead of raising it. Requests made together become one present.
  void requestPresent() {
    if (const guint32 time = gtk_get_current_event_time(); time != GDK_CURRENT_TIME) {
      presentTime_ = time;
    }
    if (presentSource_ != 0) return;
    presentSource_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<GtkWindowManager*>(data);
          self->presentSource_ = 0;
          const guint32 time = self->presentTime_;
          self->presentTime_ = GDK_CURRENT_TIME;
          if (GtkWindow* window = self->window_.get()) self->present(window, time);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  void cancelPresent() {
    if (presentSource_ != 0) g_source_remove(presentSource_);
    presentSource_ = 0;
    presentTime_ = GDK_CURRENT_TIME;
  }

  // Brings the window to the front the way the desktop allows it: with the
  // activation token another program handed over (a notification server,
  // on Wayland), or with the time of the user's request, which is the
  // current event's or, when the request came from elsewhere (a tray menu
  // served over D-Bus), the X server's current time.
  void present(GtkWindow* window, guint32 time) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (!activationToken_.empty()) {
#ifdef GDK_WINDOWING_WAYLAND
      if (isWayland(display)) {
        gdk_wayland_display_set_startup_notification_id(display, activationToken_.c_str());
      } else
#endif
      {
        gtk_window_set_startup_id(window, activationToken_.c_str());
      }
      activationToken_.clear();
    }
#ifdef GDK_WINDOWING_X11
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (time == GDK_CURRENT_TIME && GDK_IS_X11_DISPLAY(display) && native != nullptr) {
      time = gdk_x11_get_server_time(native);
    }
#endif
    gtk_window_present_with_time(window, time);
  }

  // Lazily, because the view may not have been in a window at registration.
  GtkWindow* resolve() const {
    bool found = false;
    GtkWindow* window = window_.get(&found);
    if (found) {
      auto* self = const_cast<GtkWindowManager*>(this);
      g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), self);
      g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), self);
      g_signal_connect(window, "focus-in-event", G_CALLBACK(onFocusIn), self);
      g_signal_connect(window, "focus-out-event", G_CALLBACK(onFocusOut), self);
      // Changes are reported against the geometry the window had (or, while
      // hidden, will map with) when we started watching it.
      int width = 0;
      int height = 0;
      gtk_window_get_size(window, &width, &height);
      lastSize_ = Size{static_cast<double>(width), static_cast<double>(height)};
      lastPosition_ = position(window);
    }
    return window;
  }

  static std::optional<Point> position(GtkWindow* window) {
    if (isWayland(gtk_widget_get_display(GTK_WIDGET(window)))) return std::nullopt;
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    return Point{static_cast<double>(x), static_cast<double>(y)};
  }

  void notify(void (WindowListener::*event)()) {
    listeners_.notify([event](WindowListener* listener) { (listener->*event)(); });
  }

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWindowManager*>(data);
    if (!self->preventClose_) return FALSE;
    self->notify(&WindowListener::onWindowClose);
    return TRUE;
  }

  static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<GtkWindowManager*>(data);
    GtkWindow* window = GTK_WINDOW(widget);
    // Configure events also come for restacking and for geometry that did
    // not change; only real changes are reported.
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    const Size size{static_cast<double>(width), static_cast<double>(height)};
    const std::optional<Point> where = position(window);
    const bool resized = self->lastSize_ != size;
    const bool moved = where && self->lastPosition_ != where;
    self->lastSize_ = size;
    self->lastPosition_ = where;
    if (resized) self->notify(&WindowListener::onWindowResize);
    if (moved) self->notify(&WindowListener::onWindowMoved);
    return FALSE;
  }

  static gboolean onFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
    static_cast<GtkWindowManager*>(data)->notify(&WindowListener::onWindowFocus);
    return FALSE;
  }
  static gboolean onFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
    static_cast<GtkWindowManager*>(data)->notify(&WindowListener::onWindowBlur);
    return FALSE;
  }

  mutable detail::ToplevelWindow window_;
  mutable Size lastSize_;
  mutable std::optional<Point> lastPosition_;
  GtkCssProvider* css_ = nullptr;
  std::string activationToken_;
  guint presentSource_ = 0;
  guint32 presentTime_ = GDK_CURRENT_TIME;
  bool preventClose_ = false;
  sorvane::ListenerList<WindowListener*> listeners_;
};

}  // namespace

void registerWindowManager(engine::Registrar& registrar) {
  registrar.publish(std::make_shared<GtkWindowManager>(registrar.view()));
}

}  // namespace facilities
