#pragma once

#include <memory>
#include <string>

#include "internal/base/error.h"
#include "internal/config/provider.h"
#include "internal/logging/logger.h"

namespace qb::config {

// QUARN_BRENK_CONFIG_FILE when set, else <data dir>/<slug>.toml of the
// active profile.
std::string ConfigPath();

// Builds the root configuration: the defaults, then the file at ConfigPath
// (written from the template on first start; a corrupt file is kept as
// "<path>.bak" and regenerated with its device ID), then QUARN_BRENK_*
// environment variables (QUARN_BRENK_UI_THEME sets ui.theme). A missing
// device ID is generated and written into the file.
[[nodiscard]] Result<std::shared_ptr<WritableProvider>> Load(const logging::Logger& logger = logging::Default());

}  // namespace qb::config
