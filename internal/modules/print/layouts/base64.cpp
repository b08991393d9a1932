/*
 * Converts between base64 text and bytes with OpenSSL's block functions, checking the text itself
 * before decoding because the block decoder accepts more than the strict form.
 */
#include "internal/modules/print/layouts/base64.h"

#include <openssl/evp.h>

#include <string>

namespace qb::print {
namespace {

bool isBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64String(std::string_view text) {
  // Without a comma the whole text is taken as base64. Only the first comma is cut at, so a second
  // one fails the letter check below.
  if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
    text.remove_prefix(comma + 1);
  }
  std::string packed;
  packed.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') packed.push_back(c);
  }
  // OpenSSL's block decoder skips white space and accepts padding anywhere,
  // so the strict form is checked first: whole quads, letters only, and at
  // most two "=" at the very end.
  if (packed.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < packed.size() && packed[packed.size() - 1 - padding] == '=') {
    ++padding;
  }
  for (std::size_t i = 0; i + padding < packed.size(); ++i) {
    if (!isBase64Letter(packed[i])) return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(packed.size() / 4 * 3);
  const int written =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(packed.data()),
                      static_cast<int>(packed.size()));
  if (written < 0) return std::nullopt;
  // The decoder counts three bytes for each quad, padding included: "aGk=" reports 3, and taking
  // off its one "=" leaves 2.
  bytes.resize(static_cast<std::size_t>(written) - padding);
  return bytes;
}

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
  // Each started group of three bytes takes four letters, so 4 bytes give 8. EVP_EncodeBlock also
  // writes a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace qb::print
