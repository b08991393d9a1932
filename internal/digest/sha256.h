#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qb::digest {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest of `data`.
Sha256Digest Sha256(std::string_view data);

// The bytes as lower-case hexadecimal, two characters a byte.
std::string HexLower(std::span<const std::uint8_t> bytes);

}  // namespace qb::digest
