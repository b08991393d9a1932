#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/config/value.h"

// Rewrites of the configuration file from the store.
namespace qb::config {

// The configuration holds service keys: its file is private to the user, and
// so are folders made for it.
inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPrivateDirMode = 0700;

// Writes the text over the file only when it parses as TOML, so that a bad
// value can never leave a file that the next start would discard. The file
// is edited, not replaced: a link to it stays, its mode stays (no wider than
// private), and one its owner made read-only is refused with fsx::ErrReadOnly
// ("the configuration file is read-only").
[[nodiscard]] Status writeConfigText(const std::string& path, std::string_view text);

// Sets every persisted key, in table order, to its value in the store, in
// the file's text (keeping its comments and layout), or in the template
// when the file cannot be read. An empty path writes nothing.
[[nodiscard]] Status writeToFile(const Store& store, const std::string& path);

// The same starting from the template; the file's folder must exist.
[[nodiscard]] Status writeFromTemplate(const Store& store, const std::string& path);

}  // namespace qb::config
