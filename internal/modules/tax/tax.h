#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/decimal/decimal.h"

// The tax of a sale under the store's rules. Amounts stay exact until the one
// rounding of the tax amounts (and of the taxable bases shown with them).
namespace qb::tax {

using decimal::Decimal;

// One rule: a percentage (7.5 is 7.5 %) applied to a base chosen by
// ChargeBase: "grand_total" adds the taxes of every earlier rule of the line,
// "previous_row" the tax of the rule just before, anything else the line
// alone. Charge bases only matter when tax is added on top of the prices.
struct RuleLine {
  Decimal Rate;
  std::string ChargeBase;
  std::string Label;
};

// One taxable line: its base is UnitPrice × Quantity − Discount.
struct CartLine {
  std::string LineID;
  Decimal UnitPrice;
  Decimal Quantity;
  Decimal Discount;
};

// One tax line of the result.
struct ComputedLine {
  std::string SourceLineID;
  std::string Label;
  Decimal TaxableBase;  // rounded half away from zero to the places
  Decimal TaxAmount;    // rounded by the strategy
  bool IsInclusive = false;

  bool operator==(const ComputedLine&) const = default;
};

struct Computation {
  std::vector<ComputedLine> Lines;  // cart lines in order, the rules within each
  Decimal TotalTax;
  Decimal InclusiveTax;  // the part already inside the prices
};

// The tax of the lines under a ruleset: inclusive (prices contain the tax) or
// exclusive, a rounding strategy ("half_even_line": banker's rounding per
// line; "half_up_invoice": per line half away from zero, with the rounding
// difference against the rounded invoice total put on the largest line; any
// other: per line half away from zero), the decimal places (0 means 2) and
// the rules in order.
Computation Compute(bool inclusive, std::string_view strategy, std::int32_t places, std::span<const RuleLine> rules,
                    std::span<const CartLine> lines);

// The facts of one tax line before rounding.
struct subLine {
  std::string sourceLineID;
  std::string label;
  Decimal tax;
  Decimal taxableBase;
  bool inclusive = false;
};

// The tax lines of one cart line with the given base, one per rule.
std::vector<subLine> computeTemplateLines(const Decimal& base, bool inclusive, std::span<const RuleLine> rules);

// The amount rounded to the places: half to even for "half_even_line", else
// half away from zero.
Decimal roundLine(const Decimal& amount, std::string_view strategy, std::int32_t places);

// The rounded amounts and their total (see Compute for the strategies).
std::pair<std::vector<Decimal>, Decimal> finaliseAmounts(std::span<const Decimal> amounts, std::string_view strategy,
                                                         std::int32_t places);

}  // namespace qb::tax
