#pragma once

#include <string_view>

#include "internal/base/error.h"
#include "internal/jsonx/value.h"

namespace qb::auth {

// "cannot read <kind> as <wanted>", worded as jsonx's own typed reads.
Error KindError(const jsonx::Value& value, std::string_view wanted);

}  // namespace qb::auth
