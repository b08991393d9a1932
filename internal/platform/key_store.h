#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.h"

// The home of the keys that protect secrets kept on disk: outside the data
// folder, in the operating system's credential store where there is one.
namespace qb::platform {

inline constexpr std::size_t kSecretKeyBytes = 32;

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The key named `name` (kSecretKeyBytes random bytes), made and kept on
  // first use; the same bytes on every later call, in this process or the
  // next.
  [[nodiscard]] virtual Result<std::string> Key(std::string_view name) = 0;
};

// This platform's store for the active profile: the login keychain on macOS;
// elsewhere key files in KeyDir().
std::shared_ptr<KeyStore> NewKeyStore();

// Keys as files "<name>.key" in `dir` (made 0700 when missing), each readable
// and writable by the user alone (0600).
std::shared_ptr<KeyStore> NewFileKeyStore(std::filesystem::path dir);

// <$XDG_CONFIG_HOME, else ~/.config>/<profile folder>/keys: per profile, and
// apart from the data folder, so that a copy of the data folder carries no key.
[[nodiscard]] Result<std::filesystem::path> KeyDir();

}  // namespace qb::platform
