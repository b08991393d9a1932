#pragma once

#include <string_view>

#include "internal/config/provider.h"
#include "internal/logging/logger.h"

namespace qb::config {

// The count at `key` when it lies in 1..max. Below 1 (also absent or not a
// number) gives `fallback`; above `max` gives `fallback` with a warning, so
// that a mistyped size can neither start thousands of threads nor wrap.
int BoundedCount(const Provider& config, std::string_view key, int fallback, int max, const logging::Logger& logger);

}  // namespace qb::config
