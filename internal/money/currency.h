#pragma once

#include <string>
#include <string_view>

// What the till knows of each currency by its code. Codes are matched in
// capitals, so "jpy" and "JPY" are the same currency.
namespace qb::money {

// The standard number of decimals of a currency: 0 for JPY, IDR and the other
// whole-unit currencies, 3 for KWD, BHD, JOD, LYD, OMR and TND, 4 for CLF, 2
// for every other or unknown code. The table follows the CLDR currency
// digits, not the cash rounding.
int CurrencyPlaces(std::string_view code);

// The symbol shown before an amount: "€", "£", "₵", "$", "R", "KSh" or "₦" for
// EUR, GBP, GHS, USD, ZAR, KES and NGN; any other code as it was given (case
// kept) followed by one blank; nothing for an empty code.
std::string CurrencySymbol(std::string_view code);

}  // namespace qb::money
