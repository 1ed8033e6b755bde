// The test session's real Secret Service, reached through the secure store
// facility as the product reaches it.
#pragma once

#include <memory>

#include "engine/facility_registry.h"
#include "facilities/secure_store/secure_store.h"

namespace sorvane::testing {

inline std::shared_ptr<facilities::SecureStore> keyring() {
  static std::shared_ptr<facilities::SecureStore> store = [] {
    engine::FacilityRegistry registry(nullptr);
    facilities::registerSecureStore(*registry.registrarFor(facilities::kSecureStoreName));
    return registry.get<facilities::SecureStore>(facilities::kSecureStoreName);
  }();
  return store;
}

}  // namespace sorvane::testing
