#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb::diagnostics {

// The configuration text with CRLF line ends turned into LF, read as TOML:
// every assignment that may give a secret away (its key or table names a
// token, secret, password, key, credential, DSN, auth, cookie or the like, or
// its value or comment does, or its value spans lines) becomes one
// "# [REDACTED]" line, as does every other line naming such a word; and no
// URL keeps its user information. The device ID stays: support needs it.
std::string RedactConfig(std::string_view text);

// The configuration file at `path`, redacted; nothing when it cannot be read.
std::optional<std::string> ConfigEntry(const std::string& path);

}  // namespace qb::diagnostics
