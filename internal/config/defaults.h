#pragma once

#include "internal/config/value.h"

namespace qb::config {

// Puts every declared default into the store, replacing what is there.
void LoadDefaults(Store& store);

}  // namespace qb::config
