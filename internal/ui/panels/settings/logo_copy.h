#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/config/provider.h"

// The screen's own copy of the default logo, beside the configuration file.
namespace qb::settings {

// <folder of the configuration file>/default_logo<ext>: the chosen file's
// extension in lower case (from its name's last "."), ".png" when it has none.
std::string LogoCopyPath(std::string_view configFilePath, std::string_view chosen);

// Whether `logoPath` names a copy this screen makes: "default_logo" with an
// extension, in the configuration file's folder.
bool IsOwnLogoCopy(std::string_view configFilePath, std::string_view logoPath);

// Empties print.default_logo, deleting the file it names only when that is
// the screen's own copy (a failed delete is ignored); the write's outcome.
[[nodiscard]] Status ClearLogo(config::WritableProvider& cfg);

}  // namespace qb::settings
