/*
 * Turns secrets into tagged text and back with libsodium's secretbox, using one key that is
 * fetched on first need and then kept in memory. Protect joins a nonce and the sealed bytes,
 * encodes them and puts the tag in front; Reveal undoes these steps in reverse and checks the size
 * before it opens anything.
 */
#include "internal/protect/protector.h"

#include <sodium.h>

#include <vector>

#include "internal/base64/base64.h"

namespace qb::protect {
namespace {

// sodium_init is cheap after the first call and safe from any thread.
Status InitSodium() {
  // A repeated call returns 1, so only a negative value is a failure.
  if (sodium_init() < 0) return Fail("cannot start the cipher library");
  return Ok();
}

}  // namespace

Protector::Protector(std::shared_ptr<platform::KeyStore> keys, std::string key_name)
    : keys_(std::move(keys)), key_name_(std::move(key_name)) {}

Result<std::string> Protector::Key(KeyUse use) {
  // Held during the fetch as well, so that first calls from several threads ask the key store one
  // after the other and share one key.
  std::lock_guard lock(mu_);
  if (key_) return *key_;
  auto key = use == KeyUse::kSeal ? keys_->KeyForNewSecrets(key_name_) : keys_->Key(key_name_);
  if (!key) return Fail(key.error());
  // The cipher reads a fixed number of bytes through a bare pointer, so a shorter key would be
  // read past its end. Only a key that passes is kept; after a failure the next call asks the
  // store again.
  if (key->size() != crypto_secretbox_KEYBYTES) return Fail("protection key has the wrong size");
  key_ = *key;
  return *key_;
}

Result<std::string> Protector::Protect(std::string_view plain) {
  if (auto init = InitSodium(); !init) return Fail(init.error());
  auto key = Key(KeyUse::kSeal);
  if (!key) return FailWrap(key.error(), "protect");
  // Layout: 24 bytes of nonce, 16 of authentication code, then as many as the plain text. "secret"
  // takes 46 bytes and an empty text 40.
  std::vector<std::uint8_t> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, reinterpret_cast<const unsigned char*>(key->data()));
  return std::string(kTag) + base64::Encode(sealed);
}

Result<std::string> Protector::Reveal(std::string_view stored) {
  if (!stored.starts_with(kTag)) return std::string(stored);
  if (auto init = InitSodium(); !init) return Fail(init.error());
  auto key = Key(KeyUse::kOpen);
  if (!key) return FailWrap(key.error(), "reveal");
  auto sealed = base64::Decode(stored.substr(kTag.size()));
  // Anything under 40 bytes must stop here, since the subtraction for the plain text's length
  // would wrap around.
  if (!sealed || sealed->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return Fail("reveal: the protected text is damaged");
  }
  const std::size_t length = sealed->size();
  const unsigned char* nonce = sealed->data();
  std::string plain(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 length - crypto_secretbox_NONCEBYTES, nonce,
                                 reinterpret_cast<const unsigned char*>(key->data())) != 0) {
    return Fail("reveal: the protected text does not open with this device's key");
  }
  return plain;
}

}  // namespace qb::protect
