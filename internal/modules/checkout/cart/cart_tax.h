#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/decimal/decimal.h"
#include "internal/modules/connect/endpoints/tax_ruleset_wire.h"
#include "internal/modules/tax/tax.h"

// The tax of the sale in the cart under the store's ruleset, and what the
// customer owes for it: receipts print the tax lines, and the payable is the
// one figure every total shown or collected is.
namespace qb::checkout {

class Cart;
struct CartAmounts;
struct CartSnapshot;

// The store's ruleset in the tax engine's terms.
struct Ruleset {
  bool Inclusive = false;
  std::string Strategy;
  std::int32_t Places = 0;
  std::vector<tax::RuleLine> Rules;
};

// The ruleset to tax with; none when there is none, it is not enabled, it has
// no rules, a rate is not a decimal number or its places are not 0 to 20.
std::optional<Ruleset> buildRuleset(const std::optional<connect::TaxRulesetWire>& wire);

// The order discount shared over the lines in proportion to their totals:
// each share but the last to 2 decimals, the last the remainder. All zero
// when the discount or the lines' sum is not above zero.
std::vector<decimal::Decimal> prorateDiscount(std::span<const decimal::Decimal> line_totals,
                                              const decimal::Decimal& discount);

struct CartTax {
  std::vector<tax::ComputedLine> Lines;  // SourceLineID: the line's position, from "0"
  decimal::Decimal TotalTax;
  decimal::Decimal InclusiveTax;
  decimal::Decimal ExclusiveTax;  // TotalTax − InclusiveTax, never below zero
};

// The tax of one state of the cart: each line's total, less its share of the
// order discount and coupon, taxed as one unit. None when buildRuleset gives
// none.
std::optional<CartTax> computeCartTax(const std::optional<connect::TaxRulesetWire>& wire, const Cart& cart);
std::optional<CartTax> computeCartTax(const std::optional<connect::TaxRulesetWire>& wire, const CartSnapshot& sale);
std::optional<CartTax> computeCartTax(const std::optional<connect::TaxRulesetWire>& wire, const CartAmounts& sale);

// The tax of one label that the ruleset puts on top of the prices.
struct PayableTax {
  std::string Label;
  decimal::Decimal Amount;

  bool operator==(const PayableTax&) const = default;
};

// What the customer owes for one state of the cart: its Total plus the tax
// put on top of the prices; tax inside the prices adds nothing.
struct CartPayable {
  decimal::Decimal Total;             // the cart's Total
  std::vector<PayableTax> Exclusive;  // by label, in the order first computed
  decimal::Decimal ExclusiveTax;      // the labels' amounts summed
  decimal::Decimal Amount;            // Total + ExclusiveTax
};

CartPayable cartPayable(const std::optional<connect::TaxRulesetWire>& wire, const CartSnapshot& sale);
CartPayable cartPayable(const std::optional<connect::TaxRulesetWire>& wire, const CartAmounts& sale);

}  // namespace qb::checkout
