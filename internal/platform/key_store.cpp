#include "internal/platform/key_store.h"

#include "internal/platform/appid/appid.h"
#include "internal/platform/fs_util.h"

#if defined(__APPLE__)
#include "internal/platform/keychain_key_store.h"
#endif

namespace qb::platform {

Result<std::filesystem::path> KeyDir() {
  auto config = UserConfigDir();
  if (!config) return Fail(config.error());
  return *config / appid::Dir() / "keys";
}

std::shared_ptr<KeyStore> NewKeyStore([[maybe_unused]] logging::Logger logger) {
#if defined(__APPLE__)
  return NewKeychainKeyStore(appid::Dir());
#else
  // The folder is looked up now: a later change of HOME must not move the
  // keys of a running program.
  auto dir = KeyDir();
  return NewFileKeyStore(dir ? *dir : std::filesystem::path(), std::move(logger));
#endif
}

}  // namespace qb::platform
