/*
 * Turns cart lines and percentage rules into rounded tax lines and their totals. Compute works out
 * the rates' fractions once, lets templateLines produce one unrounded tax line per cart line and
 * rule, and hands all the taxes of the sale to finaliseAmounts in one flat list, so that invoice
 * rounding spans every cart line. The rounded amounts are matched back to their tax lines by
 * index, so both lists must keep the same order and length. Nothing is kept between calls.
 */
#include "internal/modules/tax/tax.h"

#include <algorithm>

namespace qb::tax {
namespace {

using decimal::RoundingMode;

const Decimal kOneHundred(100);
const Decimal kOne(1);

// Places kept by the two divisions, rate by 100 and inclusive price by one plus the rates. The
// taxes multiplied from these quotients stay unrounded until roundLine.
constexpr std::int32_t kRatePlaces = 16;
constexpr std::int32_t kInclusiveBasePlaces = 20;
constexpr std::int32_t kDefaultPlaces = 2;

// Each rule's rate ÷ 100, to 16 places.
std::vector<Decimal> fractions(std::span<const RuleLine> rules) {
  std::vector<Decimal> out;
  out.reserve(rules.size());
  for (const RuleLine& rule : rules) out.push_back(rule.Rate.Divide(kOneHundred, kRatePlaces).value());
  return out;
}

// computeTemplateLines with the rules' fractions worked out beforehand: a
// sale's lines share them.
std::vector<subLine> templateLines(const Decimal& base, bool inclusive, std::span<const RuleLine> rules,
                                   std::span<const Decimal> fraction) {
  // fraction runs parallel to rules: entry i belongs to rule i.
  std::vector<subLine> lines;
  lines.reserve(rules.size());
  if (inclusive) {
    Decimal rate_sum;
    for (const Decimal& f : fraction) rate_sum += f;
    // Rates summing to −100 % leave nothing to divide by; the price is then
    // taken as the base, as when there is no rate at all.
    const Decimal divisor = kOne + rate_sum;
    // All rules share one base. A price of 120 under two 10 % rules is divided by 1.2, giving a
    // base of 100 and 10 of tax for each rule.
    const Decimal taxable =
        rate_sum.IsZero() || divisor.IsZero() ? base : base.Divide(divisor, kInclusiveBasePlaces).value();
    for (std::size_t i = 0; i < rules.size(); ++i) {
      lines.push_back({.sourceLineID = {},
                       .label = rules[i].Label,
                       .tax = taxable * fraction[i],
                       .taxableBase = taxable,
                       .inclusive = true});
    }
    return lines;
  }
  // The sum of the earlier taxes, kept only while a later rule adds it.
  Decimal earlier_taxes;
  const auto grandTotal = [](const RuleLine& rule) { return rule.ChargeBase == "grand_total"; };
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const RuleLine& rule = rules[i];
    Decimal rule_base = base;
    // With a line of 100 and the rules 5 %, 10 % "grand_total" and 10 % "previous_row", the bases
    // are 100, 105 and 110.50, and the taxes 5, 10.50 and 11.05.
    if (grandTotal(rule)) {
      rule_base += earlier_taxes;
    } else if (rule.ChargeBase == "previous_row" && !lines.empty()) {
      // Each rule adds exactly one line, so the last one belongs to the rule just before. The
      // first rule has none and keeps the plain base.
      rule_base += lines.back().tax;
    }
    const Decimal tax = rule_base * fraction[i];
    // The rule's own tax joins the sum only after its base is settled, so a rule is not charged on
    // itself.
    if (std::any_of(rules.begin() + static_cast<std::ptrdiff_t>(i) + 1, rules.end(), grandTotal)) earlier_taxes += tax;
    lines.push_back(
        {.sourceLineID = {}, .label = rule.Label, .tax = tax, .taxableBase = rule_base, .inclusive = false});
  }
  return lines;
}

}  // namespace

std::vector<subLine> computeTemplateLines(const Decimal& base, bool inclusive, std::span<const RuleLine> rules) {
  return templateLines(base, inclusive, rules, fractions(rules));
}

Decimal roundLine(const Decimal& amount, std::string_view strategy, std::int32_t places) {
  return amount.Round(places, strategy == "half_even_line" ? RoundingMode::kHalfEven : RoundingMode::kHalfAwayFromZero);
}

std::pair<std::vector<Decimal>, Decimal> finaliseAmounts(std::span<const Decimal> amounts, std::string_view strategy,
                                                         std::int32_t places) {
  std::vector<Decimal> rounded;
  rounded.reserve(amounts.size());
  Decimal rounded_sum;
  for (const Decimal& amount : amounts) {
    rounded.push_back(roundLine(amount, strategy, places));
    rounded_sum += rounded.back();
  }
  // Outside invoice rounding the total is the sum of the rounded amounts. An empty list also
  // leaves here, with a plain zero as its total.
  if (amounts.empty() || strategy != "half_up_invoice") return {std::move(rounded), rounded_sum};

  Decimal exact_sum;
  for (const Decimal& amount : amounts) exact_sum += amount;
  // Three taxes of 0.333 add up to 0.999, so the total is 1.00, while the rounded ones add up to
  // 0.99. The missing 0.01 goes to the first, giving 0.34, 0.33 and 0.33.
  const Decimal total = exact_sum.Round(places);
  const Decimal difference = total - rounded_sum;
  if (!difference.IsZero()) {
    // The first of the largest amounts absorbs the difference.
    auto largest = std::max_element(rounded.begin(), rounded.end(),
                                    [](const Decimal& a, const Decimal& b) { return a.Abs() < b.Abs(); });
    *largest += difference;
  }
  return {std::move(rounded), total};
}

Computation Compute(bool inclusive, std::string_view strategy, std::int32_t places, std::span<const RuleLine> rules,
                    std::span<const CartLine> lines) {
  const std::vector<Decimal> fraction = fractions(rules);
  std::vector<subLine> subs;
  subs.reserve(lines.size() * rules.size());
  for (const CartLine& line : lines) {
    for (subLine& sub : templateLines(line.UnitPrice * line.Quantity - line.Discount, inclusive, rules, fraction)) {
      // templateLines sees only a base, so the cart line's ID is filled in here.
      sub.sourceLineID = line.LineID;
      subs.push_back(std::move(sub));
    }
  }
  // This must come before the first rounding below. finaliseAmounts and roundLine do not replace a
  // zero themselves.
  if (places == 0) places = kDefaultPlaces;

  std::vector<Decimal> taxes;
  taxes.reserve(subs.size());
  for (const subLine& sub : subs) taxes.push_back(sub.tax);
  auto [amounts, total] = finaliseAmounts(taxes, strategy, places);

  Computation result;
  result.TotalTax = total;
  result.Lines.reserve(subs.size());
  for (std::size_t i = 0; i < subs.size(); ++i) {
    result.Lines.push_back({.SourceLineID = subs[i].sourceLineID,
                            .Label = subs[i].label,
                            .TaxableBase = subs[i].taxableBase.Round(places),
                            .TaxAmount = amounts[i],
                            .IsInclusive = subs[i].inclusive});
    // The flag is the same for the whole call, so this sum ends equal to TotalTax or stays zero.
    if (subs[i].inclusive) result.InclusiveTax += amounts[i];
  }
  return result;
}

}  // namespace qb::tax
