#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb::diagnostics {

// The configuration text with CRLF line ends turned into LF and every line
// that may hold a secret (its lower-cased text names a token, secret,
// password, api_key, write_key or dsn) replaced by "# [REDACTED]". Lines
// naming device_id are kept: support needs the device ID.
std::string RedactConfig(std::string_view text);

// The configuration file at `path`, redacted; nothing when it cannot be read.
std::optional<std::string> ConfigEntry(const std::string& path);

}  // namespace qb::diagnostics
