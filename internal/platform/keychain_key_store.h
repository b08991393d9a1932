#pragma once

#include <memory>
#include <string>

#include "internal/platform/key_store.h"

namespace qb::platform {

// Keys as generic passwords of the user's login keychain: service `service`
// (the profile's folder name), account the key's name. macOS builds only.
std::shared_ptr<KeyStore> NewKeychainKeyStore(std::string service);

}  // namespace qb::platform
