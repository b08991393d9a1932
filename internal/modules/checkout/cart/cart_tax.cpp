/*
 * Works out a sale's tax and the amount to pay from its line totals and discount. The ruleset from
 * the wire is checked and parsed first, and without a usable one no tax is computed. The order
 * discount is then spread over the lines, the tax engine runs on the result, and only tax not
 * already inside the prices is added to the total.
 */
#include "internal/modules/checkout/cart/cart_tax.h"

#include <algorithm>

#include "internal/modules/checkout/cart/cart.h"

namespace qb::checkout {
namespace {

using decimal::Decimal;

constexpr std::int32_t kShareDivisionPlaces = 16;
constexpr std::int32_t kSharePlaces = 2;
// Beyond the 20 places the engine divides inclusive bases to, more places
// mean nothing; and a huge count from the wire would make every rounding
// build a number of that many digits.
constexpr std::int32_t kMaxPlaces = 20;

}  // namespace

std::optional<Ruleset> buildRuleset(const std::optional<connect::TaxRulesetWire>& wire) {
  if (!wire || !wire->Enabled || wire->Lines.empty()) return std::nullopt;
  if (wire->Places < 0 || wire->Places > kMaxPlaces) return std::nullopt;
  Ruleset ruleset{
      .Inclusive = wire->IsInclusive, .Strategy = wire->RoundingStrategy, .Places = wire->Places, .Rules = {}};
  for (const connect::TaxRuleLineWire& line : wire->Lines) {
    // One unreadable rate rejects the whole ruleset; skipping just that rule would give a tax that
    // is too low.
    auto rate = Decimal::Parse(line.Rate);
    if (!rate) return std::nullopt;
    ruleset.Rules.push_back({.Rate = *rate, .ChargeBase = line.ChargeBase, .Label = line.Label});
  }
  return ruleset;
}

// Three lines of 10 with a discount of 10 get 3.33, 3.33 and 3.34.
std::vector<Decimal> prorateDiscount(std::span<const Decimal> line_totals, const Decimal& discount) {
  std::vector<Decimal> shares(line_totals.size());
  Decimal sum;
  for (const Decimal& total : line_totals) sum += total;
  // Also returns for an empty cart, which keeps the division by the sum and the use of the last
  // share below valid.
  if (discount.Sign() <= 0 || sum.Sign() <= 0) return shares;
  Decimal given;
  for (std::size_t i = 0; i + 1 < line_totals.size(); ++i) {
    shares[i] = (discount * line_totals[i]).Divide(sum, kShareDivisionPlaces).value().Round(kSharePlaces);
    given += shares[i];
  }
  // The last line takes what rounding left over, so the shares add up to the discount exactly.
  shares.back() = discount - given;
  return shares;
}

std::optional<CartTax> computeCartTax(const std::optional<connect::TaxRulesetWire>& wire, const Cart& cart) {
  // Checked before the cart is asked, so an untaxed sale neither takes its lock nor sums its
  // lines.
  if (!buildRuleset(wire)) return std::nullopt;
  return computeCartTax(wire, cart.Amounts());
}

std::optional<CartTax> computeCartTax(const std::optional<connect::TaxRulesetWire>& wire, const CartSnapshot& sale) {
  if (!buildRuleset(wire)) return std::nullopt;
  return computeCartTax(wire, sale.Amounts());
}

std::optional<CartTax> computeCartTax(const std::optional<connect::TaxRulesetWire>& wire, const CartAmounts& sale) {
  const std::optional<Ruleset> ruleset = buildRuleset(wire);
  if (!ruleset) return std::nullopt;
  const std::vector<Decimal>& totals = sale.LineTotals;
  const std::vector<Decimal> shares = prorateDiscount(totals, sale.Discount);

  std::vector<tax::CartLine> lines;
  lines.reserve(totals.size());
  for (std::size_t i = 0; i < totals.size(); ++i) {
    // A line total already includes quantity and line discount, so it goes in as one unit at that
    // price. The index identifies the line even where a stored cart has no LineID.
    lines.push_back(
        {.LineID = std::to_string(i), .UnitPrice = totals[i], .Quantity = Decimal(1), .Discount = shares[i]});
  }
  tax::Computation computed =
      tax::Compute(ruleset->Inclusive, ruleset->Strategy, ruleset->Places, ruleset->Rules, lines);
  const Decimal exclusive = computed.TotalTax - computed.InclusiveTax;
  return CartTax{.Lines = std::move(computed.Lines),
                 .TotalTax = computed.TotalTax,
                 .InclusiveTax = computed.InclusiveTax,
                 .ExclusiveTax = exclusive.Sign() < 0 ? Decimal() : exclusive};
}

CartPayable cartPayable(const std::optional<connect::TaxRulesetWire>& wire, const CartSnapshot& sale) {
  return cartPayable(wire, sale.Amounts());
}

CartPayable cartPayable(const std::optional<connect::TaxRulesetWire>& wire, const CartAmounts& sale) {
  CartPayable payable{.Total = sale.Total(), .Exclusive = {}, .ExclusiveTax = {}, .Amount = {}};
  if (std::optional<CartTax> tax = computeCartTax(wire, sale); tax && tax->ExclusiveTax.Sign() > 0) {
    for (const tax::ComputedLine& line : tax->Lines) {
      // Inclusive tax is already part of the total.
      if (line.IsInclusive) continue;
      // Entries are merged by label in order of first appearance: 1.50 and 0.75 under one label
      // become a single 2.25.
      auto same = std::ranges::find(payable.Exclusive, line.Label, &PayableTax::Label);
      if (same == payable.Exclusive.end()) {
        payable.Exclusive.push_back({.Label = line.Label, .Amount = line.TaxAmount});
      } else {
        same->Amount += line.TaxAmount;
      }
    }
    payable.ExclusiveTax = tax->ExclusiveTax;
  }
  payable.Amount = payable.Total + payable.ExclusiveTax;
  return payable;
}

}  // namespace qb::checkout
