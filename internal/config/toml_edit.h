#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The text of the value of `key` in `section` as the file writes it, in any
// form TOML allows for the header and the key; nothing when it is not set.
std::optional<std::string_view> findTOMLValue(std::string_view text, std::string_view section,
                                              std::string_view key);

// The text with `key` in `section` set to `value`: an existing assignment
// keeps its indentation and spacing up to the value (a trailing comment is
// dropped; inside an inline table the rest of the line stays); a missing key
// goes after the section's last non-blank line (or beside the section's
// dotted keys at the root, or inside the braces of a section written
// inline); a missing section is appended at the end. Comments and strings
// are never edited, and a leading byte-order mark stays first.
std::string setTOMLValue(std::string_view text, std::string_view section, std::string_view key,
                         const Value& value);

// One key's new value.
struct TOMLAssignment {
  std::string section;
  std::string key;
  Value value;
};

// The text setTOMLValue gives for each assignment in turn, at the cost of
// one scan: the keys the text holds take their values in that scan, the
// others are added after it.
std::string setTOMLValues(std::string_view text, const std::vector<TOMLAssignment>& assignments);

}  // namespace qb::config
