// The keyring floors: a bare gtkmm window under Gtk::Application that reads
// the keys the client needs before it shows (the saved geometry, the token
// and the cached user) from the Secret Service through libsecret, and shows
// only once every answer is in. Built twice:
// - bare_gtkmm_keyring_window: every lookup in flight at once on the default
//   main context, started when the application activates;
// - bare_gtkmm_keyring_thread_window (KEYRING_ON_THREAD): the lookups in
//   flight at once on a thread of their own, started first thing in main().
#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/label.h>
#include <libsecret/secret.h>

#include <atomic>
#include <iterator>

namespace {

const SecretSchema kSchema = {
    "app.sorvane.sorvane_desktop",
    SECRET_SCHEMA_NONE,
    {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

constexpr const char* kKeys[] = {"window_width", "window_height", "window_x",
                                 "window_y",     "auth_token",    "cached_user"};

struct Lookups {
  std::atomic<int> pending{static_cast<int>(std::size(kKeys))};
  // Runs on the context the lookups were started on, once all have answered.
  void (*done)(gpointer) = nullptr;
  gpointer data = nullptr;
};

void lookupAll(Lookups* lookups) {
  for (const char* key : kKeys) {
    secret_password_lookup(
        &kSchema, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto* lookups = static_cast<Lookups*>(data);
          gchar* value = secret_password_lookup_finish(result, nullptr);
          secret_password_free(value);
          if (--lookups->pending == 0) lookups->done(lookups->data);
        },
        lookups, "key", key, nullptr);
  }
}

struct Window {
  Gtk::ApplicationWindow* window = nullptr;
  bool answered = false;

  void showWhenReady() {
    if (window != nullptr && answered) window->show_all();
  }
};

}  // namespace

int main(int argc, char** argv) {
  Window state;
  Lookups lookups;
#ifdef KEYRING_ON_THREAD
  // The answers come back to the main context.
  lookups.done = [](gpointer data) {
    g_idle_add(
        [](gpointer data) {
          auto* state = static_cast<Window*>(data);
          state->answered = true;
          state->showWhenReady();
          return G_SOURCE_REMOVE;
        },
        data);
  };
  lookups.data = &state;
  // GLib can deadlock when two threads set up related types at once; the
  // types the lookups need are made ready before the thread exists, as the
  // client's store does.
  for (GType type : {SECRET_TYPE_SERVICE, SECRET_TYPE_COLLECTION, SECRET_TYPE_ITEM,
                     SECRET_TYPE_PROMPT, G_TYPE_TASK, G_TYPE_DBUS_CONNECTION}) {
    g_type_class_unref(g_type_class_ref(type));
  }
  g_thread_unref(g_thread_new(
      "keyring",
      [](gpointer data) -> gpointer {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        lookupAll(static_cast<Lookups*>(data));
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        g_main_loop_run(loop);
        return nullptr;
      },
      &lookups));
#else
  lookups.done = [](gpointer data) {
    auto* state = static_cast<Window*>(data);
    state->answered = true;
    state->showWhenReady();
  };
  lookups.data = &state;
#endif
  auto app = Gtk::Application::create(argc, argv, "app.sorvane.bench_bare_gtkmm_keyring",
                                      Gio::APPLICATION_NON_UNIQUE);
  app->signal_activate().connect([&] {
#ifndef KEYRING_ON_THREAD
    lookupAll(&lookups);
#endif
    state.window = new Gtk::ApplicationWindow();
    state.window->set_title("Sorvane");
    state.window->set_default_size(1512, 895);
    auto* label = Gtk::manage(new Gtk::Label("Sorvane"));
    state.window->add(*label);
    app->add_window(*state.window);
    state.showWhenReady();
  });
  const int status = app->run();
  delete state.window;
  return status;
}
