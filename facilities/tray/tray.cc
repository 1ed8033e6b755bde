#include "facilities/tray/tray.h"

#include <libayatana-appindicator/app-indicator-enum-types.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/listener_list.h"

namespace facilities {

namespace {

constexpr char kIndicatorId[] = "app.sorvane.sorvane_desktop";
// Where desktops' tray hosts take StatusNotifierItems in.
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";

// An indicator without the library's fallback: where no tray host runs, the
// library would put up an old-style status icon instead, which has nothing
// to show in on Wayland (and complains on every scale query there). Without
// a host there is no tray, on every display.
struct HostOnlyIndicator {
  AppIndicator parent;
};
struct HostOnlyIndicatorClass {
  AppIndicatorClass parent;
};
G_DEFINE_TYPE(HostOnlyIndicator, host_only_indicator, APP_INDICATOR_TYPE)

void host_only_indicator_class_init(HostOnlyIndicatorClass* klass) {
  klass->parent.fallback = nullptr;
  klass->parent.unfallback = nullptr;
}
void host_only_indicator_init(HostOnlyIndicator*) {}

AppIndicator* newIndicator(const char* iconName) {
  GEnumClass* categories = G_ENUM_CLASS(g_type_class_ref(APP_INDICATOR_TYPE_INDICATOR_CATEGORY));
  const GEnumValue* category =
      g_enum_get_value(categories, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  auto* indicator =
      APP_INDICATOR(g_object_new(host_only_indicator_get_type(), "id", kIndicatorId, "category",
                                 category->value_nick, "icon-name", iconName, nullptr));
  g_type_class_unref(categories);
  return indicator;
}

// The click handler of one menu item; freed with the item.
using ClickHandler = std::function<void()>;

void onItemActivate(GtkMenuItem*, gpointer data) {
  // Run after the menu's own signal handling: a handler that replaces the
  // menu would otherwise destroy the item that is still being activated.
  auto* pending = new ClickHandler(*static_cast<ClickHandler*>(data));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer handler) -> gboolean {
        (*static_cast<ClickHandler*>(handler))();
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer handler) { delete static_cast<ClickHandler*>(handler); });
}

GtkWidget* buildItem(TrayMenuItem& item) {
  if (item.type == TrayMenuItem::Type::separator) {
    GtkWidget* separator = gtk_separator_menu_item_new();
    gtk_widget_set_sensitive(separator, FALSE);
    return separator;
  }
  GtkWidget* widget = nullptr;
  if (item.checked) {
    widget = gtk_check_menu_item_new_with_label(item.label.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
  } else {
    widget = gtk_menu_item_new_with_label(item.label.c_str());
  }
  gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
  if (item.onClick) {
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(onItemActivate), new ClickHandler(std::move(item.onClick)),
        [](gpointer handler, GClosure*) { delete static_cast<ClickHandler*>(handler); },
        GConnectFlags{});
  }
  return widget;
}

// A StatusNotifierItem: the desktop's tray host draws the icon and shows the
// menu itself, on left and right click alike. The host never reports those
// clicks to us, so listeners are kept for the interface's sake but are not
// called, and there is no menu for us to pop up.
//
// Whether anyone can see the icon depends on a tray host being there, which
// the desktop may start or end at any time (a panel restarting, an extension
// switched off): the watcher's name on the bus is followed throughout.
class IndicatorTray final : public Tray {
 public:
  IndicatorTray() {
    watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                              &IndicatorTray::onWatcherAppeared, &IndicatorTray::onWatcherVanished,
                              this, nullptr);
  }
  ~IndicatorTray() override {
    g_bus_unwatch_name(watch_);
    destroy();
    dropMenu();
  }
  IndicatorTray(const IndicatorTray&) = delete;
  IndicatorTray& operator=(const IndicatorTray&) = delete;

  void setIcon(const std::string& path, bool isTemplate) override {
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
      throw std::runtime_error("Tray icon not found: " + path);
    }
    // Hosts look the icon up by name in the theme path the item announces.
    gchar* directory = g_path_get_dirname(path.c_str());
    gchar* base = g_path_get_basename(path.c_str());
    if (char* dot = strrchr(base, '.'); dot != nullptr && dot != base) *dot = '\0';
    // A template icon is a shape the panel colours to suit itself; panels
    // do that to icons named "…-symbolic", so such a drawing beside the
    // picture is announced in its place.
    if (isTemplate) {
      gchar* symbolicName = g_strconcat(base, "-symbolic", nullptr);
      gchar* symbolicFile = g_strconcat(directory, "/", symbolicName, ".svg", nullptr);
      if (g_file_test(symbolicFile, G_FILE_TEST_IS_REGULAR)) {
        g_free(base);
        base = symbolicName;
      } else {
        g_free(symbolicName);
      }
      g_free(symbolicFile);
    }
    if (indicator_ == nullptr) {
      indicator_ = newIndicator(base);
      if (menu_ != nullptr) app_indicator_set_menu(indicator_, GTK_MENU(menu_));
      if (!toolTip_.empty()) app_indicator_set_title(indicator_, toolTip_.c_str());
    }
    app_indicator_set_icon_theme_path(indicator_, directory);
    app_indicator_set_icon_full(indicator_, base, toolTip_.c_str());
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    g_free(base);
    g_free(directory);
    updateAvailability();
  }

  void setToolTip(const std::string& toolTip) override {
    toolTip_ = toolTip;
    if (indicator_ != nullptr) app_indicator_set_title(indicator_, toolTip_.c_str());
  }

  void setContextMenu(std::vector<TrayMenuItem> items) override {
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    for (TrayMenuItem& item : items) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), buildItem(item));
    }
    gtk_widget_show_all(menu);
    if (indicator_ != nullptr) app_indicator_set_menu(indicator_, GTK_MENU(menu));
    dropMenu();
    menu_ = menu;
  }

  void popUpContextMenu() override {
    // The tray host opens the menu itself; see the class comment.
  }

  void destroy() override {
    if (indicator_ == nullptr) return;
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    indicator_ = nullptr;
    // Removed on purpose (quitting): nobody is told.
    available_ = false;
  }

  sorvane::Future<bool> hostPresent() override { return hostKnown_.future(); }
  [[nodiscard]] bool available() const override { return available_; }

  sorvane::Subscription addListener(TrayListener* listener) override {
    return listeners_.add(listener);
  }

 private:
  static void onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    static_cast<IndicatorTray*>(self)->setHostPresent(true);
  }
  static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer self) {
    static_cast<IndicatorTray*>(self)->setHostPresent(false);
  }

  void setHostPresent(bool present) {
    hostPresent_ = present;
    if (!hostKnown_.completed()) hostKnown_.complete(present);
    updateAvailability();
  }

  void updateAvailability() {
    const bool available = hostPresent_ && indicator_ != nullptr;
    if (available == available_) return;
    available_ = available;
    listeners_.notify(
        [available](TrayListener* listener) { listener->onTrayAvailabilityChanged(available); });
  }

  void dropMenu() {
    if (menu_ == nullptr) return;
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    menu_ = nullptr;
  }

  AppIndicator* indicator_ = nullptr;
  // Kept across destroy() so that a later setIcon shows the same menu.
  GtkWidget* menu_ = nullptr;
  std::string toolTip_;
  guint watch_ = 0;
  bool hostPresent_ = false;
  bool available_ = false;
  sorvane::Completer<bool> hostKnown_;
  sorvane::ListenerList<TrayListener*> listeners_;
};

}  // namespace

void registerTray(engine::Registrar& registrar) {
  registrar.publish(std::make_shared<IndicatorTray>());
}

}  // namespace facilities
