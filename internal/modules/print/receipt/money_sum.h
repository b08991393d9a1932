#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::print::receipt_detail {

// The exact sum of decimal amounts (an optional sign, digits and at most one
// "."), written with exactly two decimals, rounded half away from zero;
// nothing when any amount is no such number.
std::optional<std::string> SumToCents(const std::vector<std::string_view>& amounts);

}  // namespace qb::print::receipt_detail
