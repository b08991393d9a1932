#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/platform/key_store.h"

// The protected form of secrets kept in the database (device tokens, a kept
// sign-in): encrypted and authenticated with a key from the platform's key
// store, so that the database file alone gives nothing away.
namespace qb::protect {

// What every protected text begins with. A stored text without it was
// written before protection and is taken as it stands.
inline constexpr std::string_view kTag = "qbsec1:";

class Protector {
 public:
  // Protects with the key `key_name` of `keys`, fetched on first use.
  Protector(std::shared_ptr<platform::KeyStore> keys, std::string key_name);

  // kTag followed by base64 of a fresh nonce and the sealed text.
  [[nodiscard]] Result<std::string> Protect(std::string_view plain);
  // The plain text of a protected text; a text without kTag unchanged. A
  // protected text that does not open (another key, damage) is an error.
  [[nodiscard]] Result<std::string> Reveal(std::string_view stored);

 private:
  // Opening uses the stored key as it is; sealing replaces a damaged one.
  enum class KeyUse { kOpen, kSeal };
  Result<std::string> Key(KeyUse use);

  std::shared_ptr<platform::KeyStore> keys_;
  std::string key_name_;
  std::mutex mu_;
  std::optional<std::string> key_;
};

}  // namespace qb::protect
