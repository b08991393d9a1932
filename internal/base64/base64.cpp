#include "internal/base64/base64.h"

#include <openssl/evp.h>

namespace qb::base64 {
namespace {

// The letter's six bits, or -1 for a character outside the alphabet.
int LetterValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Encode(std::span<const std::uint8_t> bytes) {
  // EVP_EncodeBlock writes a terminating NUL after the groups.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string Encode(std::string_view bytes) {
  return Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> Decode(std::string_view text) {
  // OpenSSL's block decoder skips white space and accepts padding anywhere,
  // so the strict form is checked first.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  for (std::size_t i = 0; i + padding < text.size(); ++i) {
    if (LetterValue(text[i]) < 0) return std::nullopt;
  }
  // The bits of the last letter that fall beyond the data must be zero: a
  // text changed there would otherwise decode as if it were not.
  if (padding > 0) {
    const int unused_bits = padding == 1 ? 0x3 : 0xF;
    if ((LetterValue(text[text.size() - 1 - padding]) & unused_bits) != 0) return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
  const int written =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  // The decoder counts the padding as zero bytes.
  bytes.resize(static_cast<std::size_t>(written) - padding);
  return bytes;
}

std::optional<std::vector<std::uint8_t>> DecodeEmbedded(std::string_view text) {
  if (const std::size_t comma = text.find(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
  std::string packed;
  packed.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') packed.push_back(c);
  }
  return Decode(packed);
}

std::string EncodeRawURL(std::string_view bytes) {
  std::string text = Encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> DecodeRawURL(std::string_view text) {
  std::string standard;
  standard.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '+' || c == '/' || c == '=') return std::nullopt;
    standard.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
  }
  if (standard.size() % 4 == 1) return std::nullopt;
  standard.append((4 - standard.size() % 4) % 4, '=');
  return Decode(standard);
}

}  // namespace qb::base64
