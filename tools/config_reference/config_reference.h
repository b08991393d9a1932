#pragma once

#include <optional>
#include <string>
#include <string_view>

// The README's configuration section, written from the keys table so that
// the two cannot differ.
namespace qb::config_reference {

// The line that opens the section and the one that closes it.
inline constexpr std::string_view kBegin =
    "<!-- configuration: generated from internal/config/keys.cpp by tools/config_reference; do not edit -->";
inline constexpr std::string_view kEnd = "<!-- configuration: end -->";

// The section from kBegin to kEnd and its line break: every section of the
// configuration file, each key with its default and its meaning, the keys
// read without a default among them.
std::string Section();

// The text with its section between the markers replaced by Section();
// nothing when the text lacks either marker.
std::optional<std::string> WithSection(std::string_view text);

}  // namespace qb::config_reference
