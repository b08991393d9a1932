#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "internal/config/value.h"

// Line-based edits of the configuration file's text, so that a rewrite keeps
// the user's comments and layout.
namespace qb::config {

// "app.log_level" -> {"app", "log_level"}; a key without a dot has an empty
// section.
std::pair<std::string, std::string> splitSectionKey(std::string_view key);

// The value in TOML syntax: integers in decimal, whole floats as integers,
// other floats in their shortest round-trip form, strings quoted and escaped.
std::string formatTOMLValue(const Value& value);

// The text with `key` in `section` set to `value`: an existing line keeps
// its indentation and spacing up to the "=" (a trailing comment is dropped);
// a missing key goes after the section's last non-blank line; a missing
// section is appended at the end.
std::string setTOMLValue(std::string_view text, std::string_view section, std::string_view key,
                         const Value& value);

}  // namespace qb::config
