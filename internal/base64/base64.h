#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Standard base64 (RFC 4648 alphabet, with padding) through OpenSSL, and the
// unpadded URL-safe form.
namespace qb::base64 {

std::string Encode(std::span<const std::uint8_t> bytes);
std::string Encode(std::string_view bytes);

// The bytes, or nothing when the text is not exactly base64: whole groups of
// four, letters of the standard alphabet only, at most two "=" at the very
// end, and the bits the padding leaves unused zero, so that each text has
// one decoding and each byte string one text.
std::optional<std::vector<std::uint8_t>> Decode(std::string_view text);

// Decode, after dropping what documents wrap embedded images in: a data-URL
// prefix (everything up to and including the first ",") and line breaks.
std::optional<std::vector<std::uint8_t>> DecodeEmbedded(std::string_view text);

// Unpadded base64url (the URL-safe alphabet, "-" and "_", without "="), the
// form of each part of a JSON web token.
std::string EncodeRawURL(std::string_view bytes);
// The bytes, or nothing when the text is not exactly unpadded base64url.
std::optional<std::vector<std::uint8_t>> DecodeRawURL(std::string_view text);

}  // namespace qb::base64
