#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb::print {

// The bytes of standard base64 with padding. A data-URL prefix (everything
// up to and including the first ",") is dropped first; line breaks are
// ignored. Nothing when the rest is not well-formed base64.
std::optional<std::vector<std::uint8_t>> decodeBase64String(std::string_view text);

// Standard base64 with padding.
std::string encodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace qb::print
