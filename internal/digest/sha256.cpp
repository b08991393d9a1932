/*
 * Hashes bytes through OpenSSL's one-shot digest call and turns bytes into hex text.
 */
#include "internal/digest/sha256.h"

#include <openssl/evp.h>

namespace qb::digest {

Sha256Digest Sha256(std::string_view data) {
  Sha256Digest digest{};
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr);
  return digest;
}

std::string HexLower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High half first, so 0xBA gives 'b' and then 'a'.
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hex;
}

}  // namespace qb::digest
