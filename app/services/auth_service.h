// The session: signs in and out, keeps the token and the user's record in the
// secure store, restores the session at start (from the cached record first,
// then confirmed by the service), and registers this computer for
// notifications under a device id that survives sign-outs.
//
// Listeners are told whenever `user` or `isLoading` changes. The token is
// never logged.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/future.h"
#include "core/observable.h"
#include "facilities/secure_store/secure_store.h"
#include "services/session.h"

namespace sorvane {

// Create it with std::make_shared: each of its operations keeps it alive
// until the operation is done, so whoever started one (start-up starts init()
// without waiting) may let go of it meanwhile.
class AuthService : public Observable,
                    public Session,
                    public std::enable_shared_from_this<AuthService> {
 public:
  // `baseUrl` is apiBaseUrl except in tests.
  explicit AuthService(std::shared_ptr<facilities::SecureStore> store, std::string baseUrl = {});

  // The signed-in user's record as the service sent it; none when signed out.
  [[nodiscard]] const std::optional<nlohmann::json>& user() const { return user_; }
  // Changes whenever `user` is replaced, listeners told or not yet: what is
  // read from the record stays valid while this stays the same.
  [[nodiscard]] std::uint64_t userRevision() const { return userRevision_; }
  // Where the service's REST interface is, for the services made from this
  // session.
  [[nodiscard]] const std::string& baseUrl() const { return baseUrl_; }
  // True from creation until init() has decided whether a session exists.
  [[nodiscard]] bool isLoading() const { return isLoading_; }

  // Restores the session at start-up.
  Future<void> init();
  // Completes once signed in and the device registered; fails with the
  // message the sign-in screen shows.
  Future<void> login(std::string email, std::string password);
  // Never fails because of the network.
  Future<void> logout() override;

  // The stored token, read from the store on every call.
  Future<std::optional<std::string>> getToken() override;

  Future<void> registerDevice();
  Future<void> unregisterDevice();

  // A new random version-4 UUID from the system's secure random source.
  static std::string _generateUuid();

 private:
  // The operations themselves; the public ones hold the session while these
  // run.
  Future<void> restore();
  Future<void> signIn(std::string email, std::string password);
  Future<void> signOut();
  Future<void> registerThisDevice();
  Future<void> unregisterThisDevice();

  Future<void> _revalidateSession(std::string token);
  Future<bool> _fetchMe(std::string token);
  Future<std::string> _getOrCreateDeviceUuid();
  Future<void> storeOrRemove(std::string key, std::optional<std::string> value);
  void setUser(std::optional<nlohmann::json> user);

  std::shared_ptr<facilities::SecureStore> store_;
  std::string baseUrl_;
  std::optional<nlohmann::json> user_;
  std::uint64_t userRevision_ = 0;
  bool isLoading_ = true;
};

}  // namespace sorvane
