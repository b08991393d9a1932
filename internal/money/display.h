#pragma once

#include <string>
#include <string_view>

// Amounts as receipts print them.
namespace qb::money {

// An amount as a receipt prints it: rounded half away from zero to the
// currency's decimals (CurrencyPlaces) and grouped in thousands by the
// language of `locale` ("fr": U+202F and ","; "de", "es", "it", "pt": "." and
// ","; any other, the empty one included: "," and "."). An empty amount gives
// "", and an amount that is not a decimal number, or whose exponent lies
// outside -18 to 18, is returned unchanged.
std::string DisplayMoney(std::string_view amount, std::string_view currency, std::string_view locale);

// True when a displayed amount is zero: nothing is left once the characters
// "0", ".", ",", space, U+202F and "-" are taken from both of its ends (so
// an empty amount counts as zero).
bool IsZeroAmount(std::string_view display);

}  // namespace qb::money
