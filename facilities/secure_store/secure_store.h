// Secure key-value store: string values by key in the desktop's Secret
// Service (gnome-keyring, KWallet). Nothing is ever kept in plain files.
#pragma once

#include <cstddef>
#include <memory>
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

// Opens a store that reads ahead: as it is made it starts connecting to the
// Secret Service and reads every item of ours in one search. Each key's first
// read through it is answered from that search (at once when the search has
// finished, else as soon as it does), so start-up's reads cost no round trip
// each. A write or removal of a key started before that first read is
// answered makes the read ask the service instead: no read is ever answered
// with a value older than a write or removal of its key made through this
// store. Every later read asks the service. Keys the search could not read
// (a locked item, several items for one key, a failed search) are asked of
// the service too.
std::shared_ptr<SecureStore> openReadAheadSecureStore();

// Starts connecting to the Secret Service and makes the process's store a
// read-ahead one (openReadAheadSecureStore). Start-up reads the store first
// thing, so the runner calls this as it begins; the handshake and the search
// then overlap the toolkit's own start-up.
void connectSecureStore();

// Publishes the process's store: the read-ahead one when connectSecureStore()
// was called before, else one that asks the service on every read.
void registerSecureStore(engine::Registrar& registrar);

}  // namespace facilities
