#pragma once

#include <string>
#include <string_view>

namespace qb::print {

// The standard number of decimals of a currency (the code is matched in
// capitals): 0 for JPY, IDR and the other whole-unit currencies, 3 for KWD,
// BHD, JOD, LYD, OMR and TND, 4 for CLF, 2 for every other or unknown code.
// The table follows the CLDR currency digits, not the cash rounding.
int CurrencyPlaces(std::string_view code);

// An amount as a receipt prints it: rounded half away from zero to the
// currency's decimals and grouped in thousands by the language of `locale`
// ("fr": U+202F and ","; "de", "es", "it", "pt": "." and ","; any other,
// the empty one included: "," and "."). An empty amount gives "", and an
// amount that is not a decimal number, or whose exponent lies outside
// -18 to 18, is returned unchanged.
std::string displayMoney(std::string_view amount, std::string_view currency,
                         std::string_view locale);

// True when a displayed amount is zero: nothing is left once the characters
// "0", ".", ",", space, U+202F and "-" are taken from both of its ends (so
// an empty amount counts as zero).
bool isZeroAmount(std::string_view display);

}  // namespace qb::print
