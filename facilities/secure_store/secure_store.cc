#include "facilities/secure_store/secure_store.h"

#include <libsecret/secret.h>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace facilities {

namespace {

// The schema name doubles as the item's xdg:schema attribute, so our items
// never match another program's lookups (or theirs ours).
const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "app.sorvane.sorvane_desktop",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &kSchema;
}

// Runs `task` when `context` is next iterated, on whichever thread runs it.
void postTo(GMainContext* context, std::function<void()> task) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  g_source_unref(source);
}

// The Secret Service is spoken to from a thread of its own, with its own main
// loop. Setting up libsecret's connection (the bus, the service proxy and the
// encrypted session) then happens while the toolkit starts instead of when
// start-up first reads the store, and a slow keyring never holds up the
// window. All libsecret objects live on this thread alone.
class ServiceThread {
 public:
  // The one thread of the process, started on first use; it runs until the
  // process ends.
  static ServiceThread& instance() {
    static auto* thread = new ServiceThread();
    return *thread;
  }

  // Runs `task` on the service thread once the connection is set up (or
  // known to be unavailable), so that no call sets up one of its own.
  void whenConnected(std::function<void()> task) {
    postTo(context_, [this, task = std::move(task)]() mutable {
      if (connected_) {
        task();
      } else {
        waiting_.push_back(std::move(task));
      }
    });
  }

 private:
  ServiceThread() : context_(g_main_context_new()) {
    // GLib can deadlock when two threads set up related types at once (one
    // holds a type's first registration, the other a class initialisation
    // needing it). The types the service thread sets up first are made
    // ready here, before it exists, while the toolkit is not yet running.
    for (GType type : {SECRET_TYPE_SERVICE, SECRET_TYPE_COLLECTION, SECRET_TYPE_ITEM,
                       SECRET_TYPE_PROMPT, G_TYPE_TASK}) {
      g_type_class_unref(g_type_class_ref(type));
    }
    g_thread_unref(g_thread_new("secret-service", &ServiceThread::run, this));
    postTo(context_, [this] { connect(); });
  }

  static gpointer run(gpointer data) {
    auto* self = static_cast<ServiceThread*>(data);
    g_main_context_push_thread_default(self->context_);
    GMainLoop* loop = g_main_loop_new(self->context_, FALSE);
    g_main_loop_run(loop);
    return nullptr;
  }

  // A lookup is the stable way to have libsecret set up the shared
  // connection that later calls reuse; its value does not matter.
  void connect() {
    secret_password_lookup(
        schema(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          secret_password_free(secret_password_lookup_finish(result, &error));
          if (error != nullptr) {
            g_debug("Secure store: the Secret Service is not available: %s", error->message);
            g_error_free(error);
          }
          static_cast<ServiceThread*>(data)->connectionSettled();
        },
        this, "key", "", nullptr);
  }

  void connectionSettled() {
    connected_ = true;
    for (auto& task : std::exchange(waiting_, {})) task();
  }

  GMainContext* context_;
  // Touched on the service thread only.
  bool connected_ = false;
  std::deque<std::function<void()>> waiting_;
};

// What a call on the service thread hands back.
struct Outcome {
  std::optional<std::string> value;
  std::optional<std::string> error;
};

using Start = std::function<void(GAsyncReadyCallback, gpointer)>;
using Finish = std::function<Outcome(GAsyncResult*)>;

// Starts a libsecret call on the service thread and completes on the caller's
// main context with what `finish` made of its result there.
sorvane::Future<Outcome> onServiceThread(Start start, Finish finish) {
  struct Call {
    Start start;
    Finish finish;
    Outcome outcome;
    GMainContext* caller;
    sorvane::Completer<Outcome> completer;  // used on the caller's thread only
  };
  auto* call =
      new Call{std::move(start), std::move(finish), {}, g_main_context_ref_thread_default(), {}};
  sorvane::Future<Outcome> future = call->completer.future();
  ServiceThread::instance().whenConnected([call] {
    call->start(
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto* call = static_cast<Call*>(data);
          call->outcome = call->finish(result);
          postTo(call->caller, [call] {
            g_main_context_unref(call->caller);
            call->completer.complete(std::move(call->outcome));
            delete call;
          });
        },
        call);
  });
  return future;
}

// The key is not secret, so it may appear in the debug output.
Outcome failure(GError* error, const std::string& doing, const std::string& key) {
  g_debug("Secure store: %s \"%s\" failed: %s", doing.c_str(), key.c_str(), error->message);
  Outcome outcome{std::nullopt, std::string(error->message)};
  g_error_free(error);
  return outcome;
}

sorvane::Future<std::optional<std::string>> lookup(std::string key) {
  Start start = [key](GAsyncReadyCallback done, gpointer data) {
    secret_password_lookup(schema(), nullptr, done, data, "key", key.c_str(), nullptr);
  };
  Finish finish = [key](GAsyncResult* result) {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_finish(result, &error);
    if (error != nullptr) return failure(error, "reading", key);
    Outcome outcome;
    if (secret != nullptr) outcome.value = std::string(secret);
    secret_password_free(secret);
    return outcome;
  };
  const Outcome outcome = co_await onServiceThread(std::move(start), std::move(finish));
  // A missing or locked store reads as empty; the caller treats that as "not
  // signed in", which is the right outcome.
  co_return outcome.value;
}

sorvane::Future<void> change(Start start, Finish finish) {
  const Outcome outcome = co_await onServiceThread(std::move(start), std::move(finish));
  if (outcome.error) throw std::runtime_error(*outcome.error);
}

sorvane::Future<void> store(const std::string& key, std::string value) {
  Start start = [key, value = std::move(value)](GAsyncReadyCallback done, gpointer data) {
    const std::string label = "Sorvane: " + key;
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                          nullptr, done, data, "key", key.c_str(), nullptr);
  };
  Finish finish = [key](GAsyncResult* result) {
    GError* error = nullptr;
    secret_password_store_finish(result, &error);
    return error != nullptr ? failure(error, "writing", key) : Outcome{};
  };
  return change(std::move(start), std::move(finish));
}

sorvane::Future<void> clear(const std::string& key) {
  Start start = [key](GAsyncReadyCallback done, gpointer data) {
    secret_password_clear(schema(), nullptr, done, data, "key", key.c_str(), nullptr);
  };
  Finish finish = [key](GAsyncResult* result) {
    GError* error = nullptr;
    // False without an error only means there was nothing to remove.
    secret_password_clear_finish(result, &error);
    return error != nullptr ? failure(error, "removing", key) : Outcome{};
  };
  return change(std::move(start), std::move(finish));
}

class SecretServiceStore final : public SecureStore {
 public:
  sorvane::Future<std::optional<std::string>> read(std::string key) override {
    return lookup(std::move(key));
  }
  sorvane::Future<void> write(std::string key, std::string value) override {
    return store(key, std::move(value));
  }
  sorvane::Future<void> remove(std::string key) override { return clear(key); }
};

}  // namespace

void connectSecureStore() { ServiceThread::instance(); }

void registerSecureStore(engine::Registrar& registrar) {
  connectSecureStore();
  registrar.publish(std::make_shared<SecretServiceStore>());
}

}  // namespace facilities
