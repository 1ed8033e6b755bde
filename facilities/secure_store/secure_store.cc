#include "facilities/secure_store/secure_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <stdexcept>

#include "core/async.h"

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

using sorvane::Future;

// Free coroutines taking everything by value: the store may be gone by the
// time the Secret Service answers.

Future<std::optional<std::string>> lookup(std::string key) {
  auto result = co_await sorvane::asyncCall([&](GAsyncReadyCallback done, gpointer data) {
    secret_password_lookup(schema(), nullptr, done, data, "key", key.c_str(), nullptr);
  });
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_finish(result.get(), &error);
  if (error != nullptr) {
    // A missing or locked store reads as empty; the caller treats that as
    // "not signed in", which is the right outcome. The key is not secret.
    g_debug("Secure store: reading \"%s\" failed: %s", key.c_str(), error->message);
    g_error_free(error);
    co_return std::nullopt;
  }
  if (secret == nullptr) co_return std::nullopt;
  std::string value(secret);
  secret_password_free(secret);
  co_return value;
}

Future<void> store(std::string key, std::string value) {
  const std::string label = "Sorvane: " + key;
  auto result = co_await sorvane::asyncCall([&](GAsyncReadyCallback done, gpointer data) {
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                          nullptr, done, data, "key", key.c_str(), nullptr);
  });
  GError* error = nullptr;
  secret_password_store_finish(result.get(), &error);
  sorvane::throwIfError(error);
}

Future<void> clear(std::string key) {
  auto result = co_await sorvane::asyncCall([&](GAsyncReadyCallback done, gpointer data) {
    secret_password_clear(schema(), nullptr, done, data, "key", key.c_str(), nullptr);
  });
  GError* error = nullptr;
  // False without an error only means there was nothing to remove.
  secret_password_clear_finish(result.get(), &error);
  sorvane::throwIfError(error);
}

class SecretServiceStore final : public SecureStore {
 public:
  Future<std::optional<std::string>> read(std::string key) override {
    return lookup(std::move(key));
  }
  Future<void> write(std::string key, std::string value) override {
    return store(std::move(key), std::move(value));
  }
  Future<void> remove(std::string key) override { return clear(std::move(key)); }
};

}  // namespace

void registerSecureStore(engine::Registrar& registrar) {
  // Start-up reads the store first thing; opening the Secret Service session
  // now lets that happen while the window is still being built. libsecret
  // keeps the one service object for later calls.
  secret_service_get(
      SECRET_SERVICE_OPEN_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        SecretService* service = secret_service_get_finish(result, &error);
        if (error != nullptr) {
          g_debug("Secure store: the Secret Service is not available: %s", error->message);
          g_error_free(error);
        }
        if (service != nullptr) g_object_unref(service);
      },
      nullptr);
  registrar.publish(std::make_shared<SecretServiceStore>());
}

}  // namespace facilities
