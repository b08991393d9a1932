#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/config/value.h"

namespace qb::config {

// Whether the text is a valid TOML document; the error names the source and
// the position.
[[nodiscard]] Status CheckTOML(std::string_view text, std::string_view source);

// Reads and parses the file and merges its values over the store, key by
// key; tables become dotted key prefixes. Values TOML has beyond strings,
// integers, floats and booleans (arrays, dates) are kept as their TOML text.
// Nothing is merged when reading or parsing fails.
[[nodiscard]] Status MergeTOMLFile(const std::string& path, Store& store);

}  // namespace qb::config
