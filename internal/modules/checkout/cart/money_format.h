#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/decimal/decimal.h"
#include "internal/money/currency.h"

// How every screen of the till shows and reads money. Nothing here rounds:
// callers fix the decimals first (usually to 2).
namespace qb::checkout {

using money::CurrencySymbol;

// The currency's symbol (CurrencySymbol) directly followed by the amount with
// thousands separators: "1234.50" in NGN shows as "₦1,234.50", "1500.00" in
// XOF as "XOF 1,500.00", "-5" in EUR as "€-5". An empty amount stays empty;
// one that is no decimal number, or too large to be money
// (money::ReadShowableAmount), shows as money::kInvalidAmountMark alone.
std::string FormatMoney(std::string_view amount, std::string_view currency);

// An amount staff typed: white space trimmed, one leading "₦", "$", "£", "€",
// "₵", "KSh" and "R" each removed in that order, every "," dropped and white
// space trimmed again. Nothing left reads as zero; anything else must be a
// decimal number ("₦ 1,200" → 1200, "12abc" is an error).
[[nodiscard]] Result<decimal::Decimal> ParseAmount(std::string_view text);

// The number's text grouped in thousands with "," (money::GroupThousands):
// "1234567.891" → "1,234,567.891"; the fraction is left as it is.
std::string addThousandSeparators(std::string_view number);

}  // namespace qb::checkout
