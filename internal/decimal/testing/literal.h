#pragma once

#include <string_view>

#include "internal/decimal/decimal.h"

namespace qb::decimal::testing {

// The decimal a test writes as text; the text must parse.
inline Decimal D(std::string_view text) { return Decimal::Parse(text).value(); }

}  // namespace qb::decimal::testing
