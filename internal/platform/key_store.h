#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/logging/logger.h"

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
  // The key to protect new secrets with: Key's, except that a damaged key (a
  // file that holds no key, a link or anything else in its place) is set
  // aside with a log line and replaced by a fresh one, since nothing sealed
  // with it opens any more. Key alone never replaces one. A store whose keys
  // cannot be damaged so keeps this default.
  [[nodiscard]] virtual Result<std::string> KeyForNewSecrets(std::string_view name) { return Key(name); }
};

// This platform's store for the active profile: the login keychain on macOS;
// elsewhere key files in KeyDir().
std::shared_ptr<KeyStore> NewKeyStore(logging::Logger logger);

// Keys as files "<name>.key" in `dir` (made 0700 when missing), each readable
// and writable by the user alone (0600). Links are never followed. A key file
// or the folder open to others is made private again when it is the user's,
// refused when not; repairs are logged to `logger`.
std::shared_ptr<KeyStore> NewFileKeyStore(std::filesystem::path dir, logging::Logger logger = logging::Discard());

// <$XDG_CONFIG_HOME, else ~/.config>/<profile folder>/keys: per profile, and
// apart from the data folder, so that a copy of the data folder carries no key.
[[nodiscard]] Result<std::filesystem::path> KeyDir();

}  // namespace qb::platform
