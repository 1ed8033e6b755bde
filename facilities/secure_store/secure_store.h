// Secure key-value store: string values by key in the desktop's Secret
// Service (gnome-keyring, KWallet). Nothing is ever kept in plain files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/future.h"
#include "engine/facility_registry.h"

namespace facilities {

inline constexpr char kSecureStoreName[] = "secure_store";

// The largest value write() accepts. Ours are tokens, identifiers and a user
// record; anything near this size is a fault upstream, and the bus may drop a
// connection that sends a much larger message.
inline constexpr std::size_t kSecureStoreMaxValueBytes = 1024 * 1024;

class SecureStore : public engine::Facility {
 public:
  // The stored value, or none when the key is missing. A store that cannot be
  // reached (no Secret Service, locked keyring) also reads as none.
  virtual sorvane::Future<std::optional<std::string>> read(std::string key) = 0;
  // Fails with the store's error text when the value could not be stored,
  // and at once when it is larger than kSecureStoreMaxValueBytes.
  virtual sorvane::Future<void> write(std::string key, std::string value) = 0;
  // Removing a missing key succeeds. Fails when the store cannot be reached.
  virtual sorvane::Future<void> remove(std::string key) = 0;
};

// Starts connecting to the Secret Service ahead of registration. Start-up
// reads the store first thing, so the runner calls this as it begins; the
// handshake then overlaps the toolkit's own start-up.
void connectSecureStore();

void registerSecureStore(engine::Registrar& registrar);

}  // namespace facilities
