/*
 * Keeps one action group on whichever toplevel window holds the anchor, and its shortcuts on that
 * window's application. Adding an action fills the group and records bindings; follow(), run after
 * that and on hierarchy changes, moves everything through detach() and attach(). These share
 * window_, application_ and attached_: the two pointers are weak and turn null when their object
 * goes, so attached_ remembers that shortcuts may still need clearing.
 */
#include "ui/window_actions.h"

#include <utility>

namespace sorvane {

namespace {

using Activate = std::function<void(GVariant* parameter)>;

// The callback moves to the heap and belongs to the signal connection, whose destroy notifier
// deletes it with the handler.
void connectActivate(GSimpleAction* action, Activate activate) {
  g_signal_connect_data(
      action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
        (*static_cast<Activate*>(data))(parameter);
      }),
      new Activate(std::move(activate)),
      [](gpointer data, GClosure*) { delete static_cast<Activate*>(data); }, GConnectFlags(0));
}

template <typename T>
gpointer* weak(T** slot) {
  return reinterpret_cast<gpointer*>(slot);
}

}  // namespace

WindowActions::WindowActions(Gtk::Widget& anchor, std::string prefix)
    : anchor_(anchor),
      prefix_(std::move(prefix)),
      group_(GRef<GSimpleActionGroup>::adopt(g_simple_action_group_new())) {
  hierarchy_ = anchor_.signal_hierarchy_changed().connect([this](Gtk::Widget*) { follow(); });
}

WindowActions::~WindowActions() {
  // Disconnecting first keeps a later hierarchy change from calling follow() on a destroyed
  // object.
  hierarchy_.disconnect();
  detach();
}

void WindowActions::add(const std::string& name, std::vector<std::string> accels,
                        std::function<void()> activate) {
  GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
  connectActivate(action, [activate = std::move(activate)](GVariant*) { activate(); });
  g_action_map_add_action(G_ACTION_MAP(group_.get()), G_ACTION(action));
  g_object_unref(action);
  bindings_.push_back({prefix_ + "." + name, std::move(accels)});
  // Has an effect only while application_ is set; otherwise attach() sets the keys later from
  // bindings_.
  setAccels(bindings_.back(), true);
  // The constructor does not attach, so an anchor already inside a window is picked up here.
  follow();
}

void WindowActions::addWithTargets(
    const std::string& name,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& targets,
    std::function<void(const std::string&)> activate) {
  GSimpleAction* action = g_simple_action_new(name.c_str(), G_VARIANT_TYPE_STRING);
  connectActivate(action, [activate = std::move(activate)](GVariant* parameter) {
    activate(g_variant_get_string(parameter, nullptr));
  });
  g_action_map_add_action(G_ACTION_MAP(group_.get()), G_ACTION(action));
  g_object_unref(action);
  for (const auto& [target, accels] : targets) {
    std::string detailed = prefix_;
    // Prefix "main", name "section" and target "users" give "main.section::users", which GTK
    // splits into the action and its string parameter.
    detailed.append(".").append(name).append("::").append(target);
    bindings_.push_back({std::move(detailed), accels});
    setAccels(bindings_.back(), true);
  }
  follow();
}

void WindowActions::follow() {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(anchor_.gobj()));
  // GTK returns the topmost ancestor even when it is no window, so an anchor outside any window
  // has to be told apart.
  GtkWindow* wanted = gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  // A window that went since still has its keys to clear.
  if (wanted == window_ && (wanted != nullptr || !attached_)) return;
  detach();
  if (wanted != nullptr) attach(wanted);
}

void WindowActions::attach(GtkWindow* window) {
  window_ = window;
  attached_ = true;
  g_object_add_weak_pointer(G_OBJECT(window_), weak(&window_));
  application_ = gtk_window_get_application(window_);
  if (application_ != nullptr)
    g_object_add_weak_pointer(G_OBJECT(application_), weak(&application_));
  gtk_widget_insert_action_group(GTK_WIDGET(window_), prefix_.c_str(),
                                 G_ACTION_GROUP(group_.get()));
  for (const Binding& binding : bindings_) setAccels(binding, true);
  // The keys are the application's, which the window may get later.
  applicationChanged_ =
      g_signal_connect_swapped(window_, "notify::application", G_CALLBACK(+[](WindowActions* self) {
                                 // detach() clears window_, so the pointer is saved first. The
                                 // keys leave the old application, still in application_, before
                                 // attach() reads the new one.
                                 GtkWindow* same = self->window_;
                                 self->detach();
                                 self->attach(same);
                               }),
                               this);
}

void WindowActions::detach() {
  if (window_ != nullptr) {
    g_signal_handler_disconnect(window_, applicationChanged_);
    // Another view may have put its own actions there under this prefix
    // since; then the keys are its own too.
    const bool ours = gtk_widget_get_action_group(GTK_WIDGET(window_), prefix_.c_str()) ==
                      G_ACTION_GROUP(group_.get());
    if (ours) {
      for (const Binding& binding : bindings_) setAccels(binding, false);
      gtk_widget_insert_action_group(GTK_WIDGET(window_), prefix_.c_str(), nullptr);
    }
    // Must come before window_ is cleared, as the call needs both the object and the address
    // registered in attach().
    g_object_remove_weak_pointer(G_OBJECT(window_), weak(&window_));
    window_ = nullptr;
  } else if (attached_) {
    // The window went first: its keys must not outlive it.
    for (const Binding& binding : bindings_) setAccels(binding, false);
  }
  attached_ = false;
  // Let go last, because setAccels() above needs the application to clear the keys.
  if (application_ != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(application_), weak(&application_));
    application_ = nullptr;
  }
}

void WindowActions::setAccels(const Binding& binding, bool on) const {
  if (application_ == nullptr) return;
  std::vector<const char*> accels;
  if (on) {
    for (const std::string& accel : binding.accels) accels.push_back(accel.c_str());
  }
  // The list must end in null; with `on` false it holds nothing else, which removes the action's
  // shortcuts.
  accels.push_back(nullptr);
  gtk_application_set_accels_for_action(application_, binding.detailedName.c_str(), accels.data());
}

}  // namespace sorvane
