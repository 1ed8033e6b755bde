#include "facilities/secure_store/secure_store.h"

#include <libsecret/secret.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/debug.h"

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

// libsecret's service binds itself to GIO's shared session-bus connection
// whatever it is given (its constructor sets the bus type). This subclass
// undoes that, so the service talks over the connection handed to it; the
// collections, items and prompts it creates follow the service's connection.
struct OwnBusService {
  SecretService parent;
};
struct OwnBusServiceClass {
  SecretServiceClass parentClass;
};
G_DEFINE_TYPE(OwnBusService, own_bus_service, SECRET_TYPE_SERVICE)

void own_bus_service_init(OwnBusService* /*self*/) {}

void own_bus_service_class_init(OwnBusServiceClass* klass) {
  G_OBJECT_CLASS(klass)->constructor = [](GType type, guint count,
                                          GObjectConstructParam* properties) {
    GObject* object =
        G_OBJECT_CLASS(own_bus_service_parent_class)->constructor(type, count, properties);
    // Still under construction, so the construct-only property may change.
    g_object_set(object, "g-bus-type", G_BUS_TYPE_NONE, nullptr);
    return object;
  };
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

// What a task gets to work with: the service, or none and why.
using ServiceTask = std::function<void(SecretService* service, const std::string& unavailable)>;

// The Secret Service is spoken to from a thread of its own, with its own main
// loop. Setting up the connection (the bus, the service proxy and the
// encrypted session) then happens while the toolkit starts instead of when
// start-up first reads the store, and a slow keyring never holds up the
// window. All libsecret objects live on this thread alone.
//
// The bus connection is our own rather than GIO's shared one: the shared one
// ends the whole process (SIGTERM) when the bus drops it, and libsecret's
// default service would keep using it after it closed. A connection that
// closes (the bus dropping us, the bus or keyring restarting) is replaced
// when the store is next used.
class ServiceThread {
 public:
  // The one thread of the process, started on first use; it runs until the
  // process ends.
  static ServiceThread& instance() {
    static auto* thread = new ServiceThread();
    return *thread;
  }

  // Runs `task` on the service thread once there is a usable service or it
  // is known that there is none right now.
  void withService(ServiceTask task) {
    postTo(context_, [this, task = std::move(task)]() mutable {
      waiting_.push_back(std::move(task));
      ensureService();
    });
  }

  // Starts connecting, so that the first call finds the service ready.
  void prepare() {
    postTo(context_, [this] { ensureService(); });
  }

 private:
  ServiceThread() : context_(g_main_context_new()) {
    // GLib can deadlock when two threads set up related types at once (one
    // holds a type's first registration, the other a class initialisation
    // needing it). The types the service thread sets up first are made
    // ready here, before it exists, while the toolkit is not yet running.
    for (GType type : {own_bus_service_get_type(), SECRET_TYPE_COLLECTION, SECRET_TYPE_ITEM,
                       SECRET_TYPE_PROMPT, G_TYPE_TASK, G_TYPE_DBUS_CONNECTION}) {
      g_type_class_unref(g_type_class_ref(type));
    }
    g_thread_unref(g_thread_new("secret-service", &ServiceThread::run, this));
  }

  static gpointer run(gpointer data) {
    auto* self = static_cast<ServiceThread*>(data);
    g_main_context_push_thread_default(self->context_);
    GMainLoop* loop = g_main_loop_new(self->context_, FALSE);
    g_main_loop_run(loop);
    return nullptr;
  }

  [[nodiscard]] bool connectionOpen() const {
    return connection_ != nullptr && !g_dbus_connection_is_closed(connection_);
  }

  void ensureService() {
    if (connecting_) return;
    if (service_ != nullptr && connectionOpen()) {
      settle({});
      return;
    }
    connecting_ = true;
    if (connectionOpen()) {
      openService();
    } else {
      dropConnection();
      openConnection();
    }
  }

  void openConnection() {
    GError* error = nullptr;
    // Read on every connect: the session bus may have moved since.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address == nullptr) {
      fail(error);
      return;
    }
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<ServiceThread*>(data);
          GError* error = nullptr;
          GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
          if (connection == nullptr) {
            self->fail(error);
            return;
          }
          g_dbus_connection_set_exit_on_close(connection, FALSE);
          g_signal_connect(connection, "closed", G_CALLBACK(onClosed), self);
          self->connection_ = connection;
          self->openService();
        },
        this);
    g_free(address);
  }

  void openService() {
    g_async_initable_new_async(
        own_bus_service_get_type(), G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<ServiceThread*>(data);
          GError* error = nullptr;
          GObject* service = g_async_initable_new_finish(G_ASYNC_INITABLE(source), result, &error);
          if (service == nullptr) {
            self->fail(error);
            return;
          }
          self->service_ = SECRET_SERVICE(service);
          g_signal_connect(service, "notify::g-name-owner", G_CALLBACK(onOwnerChanged), self);
          self->connecting_ = false;
          self->settle({});
        },
        // libsecret's constructor names the service, its path and interface
        // itself; naming them here too would set each twice (and leak it).
        this, "g-flags", G_DBUS_PROXY_FLAGS_NONE, "g-connection", connection_, "flags",
        SECRET_SERVICE_OPEN_SESSION, nullptr);
  }

  // The bus dropped us, or went away; the next call connects again.
  static void onClosed(GDBusConnection* connection, gboolean, GError* error, gpointer data) {
    auto* self = static_cast<ServiceThread*>(data);
    g_debug("Secure store: the bus connection closed: %s",
            error != nullptr ? error->message : "closed");
    if (connection == self->connection_) {
      self->dropService();
      self->dropConnection();
    }
  }

  // A keyring daemon that restarted knows nothing of our session with the
  // old one; the next call opens a new one.
  static void onOwnerChanged(GObject* service, GParamSpec*, gpointer data) {
    auto* self = static_cast<ServiceThread*>(data);
    if (SECRET_SERVICE(service) == self->service_) self->dropService();
  }

  void dropService() {
    if (service_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(service_, this);
    g_object_unref(std::exchange(service_, nullptr));
  }

  void dropConnection() {
    if (connection_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(connection_, this);
    g_object_unref(std::exchange(connection_, nullptr));
  }

  void fail(GError* error) {
    const std::string reason = std::string("The Secret Service is not available: ") +
                               (error != nullptr ? error->message : "unknown error");
    if (error != nullptr) g_error_free(error);
    dropService();
    connecting_ = false;
    settle(reason);
  }

  void settle(const std::string& unavailable) {
    // Tasks may queue more; those wait for the next round.
    for (auto& task : std::exchange(waiting_, {})) task(service_, unavailable);
  }

  GMainContext* context_;
  // Touched on the service thread only.
  GDBusConnection* connection_ = nullptr;
  SecretService* service_ = nullptr;
  bool connecting_ = false;
  std::deque<ServiceTask> waiting_;
};

// What a call on the service thread hands back.
struct Outcome {
  std::optional<std::string> value;
  std::optional<std::string> error;
  // What the debug output says of the failure.
  std::string report;
};

// A store out of reach loses what the client keeps in it (the session, the
// window's place) without anyone being asked, so the debug output says so:
// once for each new failure rather than on every call, until a call succeeds
// again.
void reportOutcome(const Outcome& outcome) {
  static std::mutex mutex;
  static std::string lastReport;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!outcome.error) {
    lastReport.clear();
    return;
  }
  if (outcome.report == lastReport) return;
  lastReport = outcome.report;
  sorvane::debugPrint(outcome.report);
}

using Start = std::function<void(SecretService*, GAsyncReadyCallback, gpointer)>;
// Makes the outcome of a finished call; frees whatever error it got.
using Finish = std::function<Outcome(SecretService*, GAsyncResult*)>;

// Starts a libsecret call on the service thread and completes on the caller's
// main context with what `finish` made of its result there. A call that
// failed because its connection closed under it is made once more on a new
// connection: every call here is idempotent, and a restarted keyring should
// not cost the caller a failure.
sorvane::Future<Outcome> onServiceThread(Start start, Finish finish) {
  struct Call {
    Start start;
    Finish finish;
    Outcome outcome;
    GMainContext* caller;
    bool retried = false;
    sorvane::Completer<Outcome> completer;  // used on the caller's thread only

    void run() {
      ServiceThread::instance().withService(
          [this](SecretService* service, const std::string& unavailable) {
            if (service == nullptr) {
              outcome = {std::nullopt, unavailable, "Secure store: " + unavailable};
              deliver();
              return;
            }
            g_object_ref(service);
            start(service, &Call::done, this);
          });
    }

    static void done(GObject* source, GAsyncResult* result, gpointer data) {
      auto* call = static_cast<Call*>(data);
      auto* service = SECRET_SERVICE(source);
      call->outcome = call->finish(service, result);
      const bool lost =
          g_dbus_connection_is_closed(g_dbus_proxy_get_connection(G_DBUS_PROXY(service)));
      g_object_unref(service);
      if (call->outcome.error && lost && !std::exchange(call->retried, true)) {
        call->outcome = {};
        call->run();
        return;
      }
      call->deliver();
    }

    void deliver() {
      postTo(caller, [this] {
        g_main_context_unref(caller);
        completer.complete(std::move(outcome));
        delete this;
      });
    }
  };
  auto* call = new Call{
      std::move(start), std::move(finish), {}, g_main_context_ref_thread_default(), false, {}};
  sorvane::Future<Outcome> future = call->completer.future();
  call->run();
  return future;
}

// The key is not secret, so it may appear in the debug output.
Outcome failure(GError* error, const std::string& doing, const std::string& key) {
  Outcome outcome{std::nullopt, std::string(error->message),
                  "Secure store: " + doing + " \"" + key + "\" failed: " + error->message};
  g_error_free(error);
  return outcome;
}

// Attributes that find the item of `key`.
GHashTable* attributesFor(const std::string& key) {
  return secret_attributes_build(schema(), "key", key.c_str(), nullptr);
}

sorvane::Future<std::optional<std::string>> lookup(std::string key) {
  Start start = [key](SecretService* service, GAsyncReadyCallback done, gpointer data) {
    GHashTable* attributes = attributesFor(key);
    secret_service_lookup(service, schema(), attributes, nullptr, done, data);
    g_hash_table_unref(attributes);
  };
  Finish finish = [key](SecretService* service, GAsyncResult* result) {
    GError* error = nullptr;
    SecretValue* secret = secret_service_lookup_finish(service, result, &error);
    if (error != nullptr) return failure(error, "reading", key);
    Outcome outcome;
    if (secret != nullptr) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(secret, &length);
      outcome.value = std::string(bytes, length);
      secret_value_unref(secret);
    }
    return outcome;
  };
  const Outcome outcome = co_await onServiceThread(std::move(start), std::move(finish));
  reportOutcome(outcome);
  // A missing or locked store reads as empty; the caller treats that as "not
  // signed in", which is the right outcome.
  co_return outcome.value;
}

sorvane::Future<void> change(Start start, Finish finish) {
  const Outcome outcome = co_await onServiceThread(std::move(start), std::move(finish));
  reportOutcome(outcome);
  if (outcome.error) throw std::runtime_error(*outcome.error);
}

sorvane::Future<void> tooLarge(std::string key, std::size_t size) {
  throw std::runtime_error("The value for \"" + key + "\" is too large to store (" +
                           std::to_string(size) + " bytes; at most " +
                           std::to_string(kSecureStoreMaxValueBytes) + ")");
  co_return;
}

sorvane::Future<void> store(const std::string& key, std::string value) {
  // Refused here rather than sent: the bus may drop a connection that sends
  // a message this large, and no value of ours comes near it.
  if (value.size() > kSecureStoreMaxValueBytes) return tooLarge(key, value.size());
  Start start = [key, value = std::move(value)](SecretService* service, GAsyncReadyCallback done,
                                                gpointer data) {
    const std::string label = "Sorvane: " + key;
    GHashTable* attributes = attributesFor(key);
    SecretValue* secret =
        secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    secret_service_store(service, schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
                         secret, nullptr, done, data);
    secret_value_unref(secret);
    g_hash_table_unref(attributes);
  };
  Finish finish = [key](SecretService* service, GAsyncResult* result) {
    GError* error = nullptr;
    secret_service_store_finish(service, result, &error);
    return error != nullptr ? failure(error, "writing", key) : Outcome{};
  };
  return change(std::move(start), std::move(finish));
}

sorvane::Future<void> clear(const std::string& key) {
  Start start = [key](SecretService* service, GAsyncReadyCallback done, gpointer data) {
    GHashTable* attributes = attributesFor(key);
    secret_service_clear(service, schema(), attributes, nullptr, done, data);
    g_hash_table_unref(attributes);
  };
  Finish finish = [key](SecretService* service, GAsyncResult* result) {
    GError* error = nullptr;
    // False without an error only means there was nothing to remove.
    secret_service_clear_finish(service, result, &error);
    return error != nullptr ? failure(error, "removing", key) : Outcome{};
  };
  return change(std::move(start), std::move(finish));
}

// An answer the read-ahead may give: the key's value or its absence, or
// nothing when the service must be asked.
using Known = std::optional<std::optional<std::string>>;

// What the read-ahead search found: the values of the keys it could read,
// the keys it found but could not read, and whether every item of ours was
// seen (so a key found in neither is missing).
struct Found {
  std::map<std::string, std::string> values;
  std::set<std::string> unreadable;
  bool complete = false;
};

// The items read ahead, and which keys they may still answer. Lives on the
// context that made it; the search reports back there.
class ReadAhead {
 public:
  // Each key's first read, at once when the search has finished.
  sorvane::Future<Known> firstRead(const std::string& key) {
    if (!claimed_.insert(key).second) return sorvane::Future<Known>::ready(std::nullopt);
    if (!found_) {
      sorvane::Completer<Known> completer;
      waiting_.emplace_back(key, completer);
      return completer.future();
    }
    return sorvane::Future<Known>::ready(answer(key));
  }

  // A write or removal of `key` has started: its value may have changed.
  void changed(const std::string& key, const sorvane::Future<void>& change) {
    changed_.insert(key);
    sorvane::Completer<void> settled;
    change.then([settled](const sorvane::Future<void>&) { settled.complete(); });
    settling_.insert_or_assign(key, settled.future());
  }

  // Completes once the last change of `key` started has ended, however it
  // ended: a read asked of the service after it cannot see what it replaced.
  [[nodiscard]] sorvane::Future<void> settled(const std::string& key) const {
    const auto it = settling_.find(key);
    return it != settling_.end() ? it->second : sorvane::Future<void>::ready();
  }

  void finish(Found found) {
    found_ = std::move(found);
    for (auto& [key, completer] : std::exchange(waiting_, {})) completer.complete(answer(key));
  }

 private:
  [[nodiscard]] Known answer(const std::string& key) const {
    if (changed_.count(key) != 0) return std::nullopt;
    if (auto it = found_->values.find(key); it != found_->values.end()) {
      return Known(std::in_place, it->second);
    }
    if (found_->complete && found_->unreadable.count(key) == 0) {
      return Known(std::in_place, std::nullopt);
    }
    return std::nullopt;
  }

  std::optional<Found> found_;
  std::set<std::string> claimed_;
  std::set<std::string> changed_;
  std::map<std::string, sorvane::Future<void>> settling_;
  std::vector<std::pair<std::string, sorvane::Completer<Known>>> waiting_;
};

// One search for every item of our schema, its secrets loaded with it: the
// items of an unlocked keyring come back in two round trips in all.
Found foundIn(GList* items) {
  Found found;
  found.complete = true;
  for (GList* link = items; link != nullptr; link = link->next) {
    auto* item = SECRET_ITEM(link->data);
    GHashTable* attributes = secret_item_get_attributes(item);
    const auto* key = static_cast<const gchar*>(g_hash_table_lookup(attributes, "key"));
    if (key == nullptr) {
      // An item whose key is not known may be any key's.
      found.complete = false;
    } else if (SecretValue* secret = secret_item_get_secret(item); secret == nullptr) {
      // Locked: the service decides what reading it gives.
      found.unreadable.insert(key);
    } else {
      gsize length = 0;
      const gchar* bytes = secret_value_get(secret, &length);
      // Several items for one key: which one a read finds is the service's
      // choice, not ours.
      if (!found.values.emplace(key, std::string(bytes, length)).second)
        found.unreadable.insert(key);
      secret_value_unref(secret);
    }
    g_hash_table_unref(attributes);
  }
  for (const auto& key : found.unreadable) found.values.erase(key);
  return found;
}

void startReadAhead(std::shared_ptr<ReadAhead> readAhead) {
  struct Search {
    std::shared_ptr<ReadAhead> readAhead;
    GMainContext* owner;

    void report(Found found) {
      postTo(owner, [readAhead = std::move(readAhead), found = std::move(found)]() mutable {
        readAhead->finish(std::move(found));
      });
      g_main_context_unref(owner);
      delete this;
    }
  };
  auto* search = new Search{std::move(readAhead), g_main_context_ref_thread_default()};
  ServiceThread::instance().withService([search](SecretService* service, const std::string&) {
    if (service == nullptr) {
      search->report({});
      return;
    }
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    secret_service_search(
        service, schema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* search = static_cast<Search*>(data);
          GError* error = nullptr;
          GList* items = secret_service_search_finish(SECRET_SERVICE(source), result, &error);
          if (error != nullptr) {
            g_debug("Secure store: reading ahead failed: %s", error->message);
            g_error_free(error);
            search->report({});
            return;
          }
          search->report(foundIn(items));
          g_list_free_full(items, g_object_unref);
        },
        search);
    g_hash_table_unref(attributes);
  });
}

sorvane::Future<std::optional<std::string>> readAheadOrLookup(std::shared_ptr<ReadAhead> readAhead,
                                                              std::string key) {
  if (const Known known = co_await readAhead->firstRead(key)) co_return *known;
  co_await readAhead->settled(key);
  co_return co_await lookup(std::move(key));
}

class SecretServiceStore final : public SecureStore {
 public:
  explicit SecretServiceStore(std::shared_ptr<ReadAhead> readAhead = nullptr)
      : readAhead_(std::move(readAhead)) {}

  sorvane::Future<std::optional<std::string>> read(std::string key) override {
    if (readAhead_) return readAheadOrLookup(readAhead_, std::move(key));
    return lookup(std::move(key));
  }
  sorvane::Future<void> write(std::string key, std::string value) override {
    auto change = store(key, std::move(value));
    if (readAhead_) readAhead_->changed(key, change);
    return change;
  }
  sorvane::Future<void> remove(std::string key) override {
    auto change = clear(key);
    if (readAhead_) readAhead_->changed(key, change);
    return change;
  }

 private:
  std::shared_ptr<ReadAhead> readAhead_;
};

// Made by connectSecureStore(), published by registerSecureStore().
std::shared_ptr<SecureStore>& processStore() {
  static auto* store = new std::shared_ptr<SecureStore>();
  return *store;
}

}  // namespace

std::shared_ptr<SecureStore> openReadAheadSecureStore() {
  auto readAhead = std::make_shared<ReadAhead>();
  startReadAhead(readAhead);
  return std::make_shared<SecretServiceStore>(std::move(readAhead));
}

void connectSecureStore() {
  ServiceThread::instance().prepare();
  if (!processStore()) processStore() = openReadAheadSecureStore();
}

void registerSecureStore(engine::Registrar& registrar) {
  ServiceThread::instance().prepare();
  registrar.publish(processStore() ? processStore() : std::make_shared<SecretServiceStore>());
}

}  // namespace facilities
