/*
 * Pins the cart's tax arithmetic to figures worked by hand, from the ruleset down to what the
 * customer owes. The tests start from one valid 7.5 percent ruleset and bend it where a case needs
 * it. Discounts are shared over the lines first and tax is taken on what is left, so a change to
 * the proration moves the tax figures too. Sales are built through Cart's own calls, so line
 * merging counts here as well.
 */
#include "internal/modules/checkout/cart/cart_tax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/decimal/testing/literal.h"
#include "internal/modules/checkout/cart/cart.h"

namespace qb::checkout {
namespace {

using decimal::Decimal;

using decimal::testing::D;

std::vector<std::string> Texts(const std::vector<Decimal>& values) {
  std::vector<std::string> texts;
  for (const Decimal& value : values) texts.push_back(value.String());
  return texts;
}

// Places is 0 here, yet the taxes expected below carry two decimals, so 0 does not mean whole
// units.
connect::TaxRulesetWire VAT(bool inclusive = false) {
  return {.Enabled = true,
          .HomeJurisdiction = "NG",
          .IsInclusive = inclusive,
          .RoundingStrategy = "half_up_line",
          .Places = 0,
          .Lines = {{.Rate = "7.5", .ChargeBase = "grand_total", .Label = "VAT"}},
          .Registrations = {{.JurisdictionCode = "NG", .Number = "TIN"}}};
}

TEST(CartTaxTest, RulesetGuards) {
  auto ruleset = buildRuleset(VAT(true));
  ASSERT_TRUE(ruleset);
  EXPECT_TRUE(ruleset->Inclusive);
  EXPECT_EQ(ruleset->Strategy, "half_up_line");
  EXPECT_EQ(ruleset->Places, 0);
  ASSERT_EQ(ruleset->Rules.size(), 1u);
  EXPECT_EQ(ruleset->Rules[0].Rate, D("7.5"));
  EXPECT_EQ(ruleset->Rules[0].ChargeBase, "grand_total");
  EXPECT_EQ(ruleset->Rules[0].Label, "VAT");

  struct Case {
    std::string name;
    void (*change)(connect::TaxRulesetWire&);
  };
  // Each case makes one change to a ruleset that is otherwise accepted, so a refusal comes from
  // that change. The rate "7,5" sits on a second line: one unreadable rate refuses the whole
  // ruleset although the first line is good.
  const Case refused[] = {
      {"disabled", [](connect::TaxRulesetWire& w) { w.Enabled = false; }},
      {"no lines", [](connect::TaxRulesetWire& w) { w.Lines.clear(); }},
      {"a rate that is not a number",
       [](connect::TaxRulesetWire& w) { w.Lines.push_back({.Rate = "7,5", .ChargeBase = "", .Label = "X"}); }},
      {"an empty rate", [](connect::TaxRulesetWire& w) { w.Lines[0].Rate = ""; }},
      {"negative places", [](connect::TaxRulesetWire& w) { w.Places = -1; }},
      {"places beyond 20", [](connect::TaxRulesetWire& w) { w.Places = 2147483647; }},
  };
  for (const Case& c : refused) {
    connect::TaxRulesetWire wire = VAT();
    c.change(wire);
    EXPECT_FALSE(buildRuleset(wire)) << c.name;
  }
  EXPECT_FALSE(buildRuleset(std::nullopt));
  connect::TaxRulesetWire finest = VAT();
  finest.Places = 20;
  EXPECT_TRUE(buildRuleset(finest));
}

TEST(CartTaxTest, ProrateDiscount) {
  struct Case {
    std::vector<std::string> totals;
    std::string discount;
    std::vector<std::string> shares;
  };
  // For 10 over lines of 10 and 20 the first share is 10 × 10 ÷ 30 = 3.33 and the last takes 6.67,
  // so the shares sum to the discount exactly. Lines of 10 and −10 leave no sum to divide by and
  // get nothing. With −10 and 30 the first share is −10 × 4 ÷ 20 = −2, and the last gets 4 + 2 =
  // 6. A lone line takes the whole discount, even 30 off 25.
  const Case cases[] = {
      {{"10", "20"}, "10", {"3.33", "6.67"}},
      {{"10", "10", "10"}, "10", {"3.33", "3.33", "3.34"}},
      {{"10", "20"}, "0", {"0", "0"}},
      {{"10", "20"}, "-5", {"0", "0"}},
      {{"10", "-10"}, "5", {"0", "0"}},
      {{"-10", "30"}, "4", {"-2", "6"}},
      {{"0.015", "0.005"}, "0.01", {"0.01", "0"}},
      {{"25"}, "30", {"30"}},
      {{}, "10", {}},
  };
  for (const Case& c : cases) {
    std::vector<Decimal> totals;
    for (const std::string& total : c.totals) totals.push_back(D(total));
    EXPECT_EQ(Texts(prorateDiscount(totals, D(c.discount))), c.shares) << c.discount;
  }
}

TEST(CartTaxTest, CartWithACoupon) {
  Cart cart;
  SearchResult rice{.PublicID = "rice", .Price = "100"};
  SearchResult soup{.PublicID = "soup", .Price = "25"};
  cart.AddItem(rice);
  cart.AddItem(soup);
  cart.AddItem(soup);
  cart.SetOrderDiscount(D("5"), "");
  cart.SetCoupon(AppliedCoupon{.Code = "TEN", .DiscountAmount = D("10")});  // 15 off 150: shares 10 and 5

  auto exclusive = computeCartTax(VAT(), cart);
  ASSERT_TRUE(exclusive);
  // The two soups merged into one line of 50, so there are two lines and not three.
  ASSERT_EQ(exclusive->Lines.size(), 2u);
  EXPECT_EQ(exclusive->Lines[0].SourceLineID, "0");
  EXPECT_EQ(exclusive->Lines[0].TaxableBase.Text(), "90.00");
  EXPECT_EQ(exclusive->Lines[0].TaxAmount.Text(), "6.75");
  EXPECT_EQ(exclusive->Lines[1].SourceLineID, "1");
  EXPECT_EQ(exclusive->Lines[1].TaxableBase.Text(), "45.00");
  // 45 × 0.075 = 3.375 rounds up to 3.38, and 6.75 + 3.38 gives the total below.
  EXPECT_EQ(exclusive->Lines[1].TaxAmount.Text(), "3.38");
  EXPECT_EQ(exclusive->TotalTax.Text(), "10.13");
  EXPECT_EQ(exclusive->InclusiveTax.String(), "0");
  EXPECT_EQ(exclusive->ExclusiveTax.Text(), "10.13");

  auto inclusive = computeCartTax(VAT(true), cart);
  ASSERT_TRUE(inclusive);
  EXPECT_EQ(inclusive->Lines[0].TaxableBase.Text(), "83.72");  // 90 ÷ 1.075
  EXPECT_EQ(inclusive->Lines[0].TaxAmount.Text(), "6.28");
  // 45 ÷ 1.075 = 41.86, which leaves 3.14 as the tax inside the price.
  EXPECT_EQ(inclusive->Lines[1].TaxAmount.Text(), "3.14");
  EXPECT_EQ(inclusive->TotalTax.Text(), "9.42");
  EXPECT_EQ(inclusive->InclusiveTax.Text(), "9.42");
  EXPECT_EQ(inclusive->ExclusiveTax.String(), "0");

  EXPECT_FALSE(computeCartTax(std::nullopt, cart));
  // An empty cart under a valid ruleset still gives a result, with no lines and zero tax; none
  // means there is no ruleset to tax with.
  auto empty = computeCartTax(VAT(), Cart());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Lines.empty());
  EXPECT_EQ(empty->TotalTax.String(), "0");
}

// The payable of 9,700 after a 300 coupon on 10,000 of two lines.
TEST(CartPayableTest, TheTotalPlusTheTaxOnTopOfThePrices) {
  connect::TaxRulesetWire levied = VAT();
  // The levy comes to 1 percent of 9,700 and not of 9,700 plus VAT, so an empty ChargeBase does
  // not stack it on the other label.
  levied.Lines.push_back({.Rate = "1", .ChargeBase = "", .Label = "Levy"});
  connect::TaxRulesetWire disabled = VAT();
  disabled.Enabled = false;
  struct Case {
    const char* name;
    std::optional<connect::TaxRulesetWire> ruleset;
    std::vector<PayableTax> exclusive;
    const char* amount;
  };
  // The coupon leaves lines of 5,820 and 3,880. VAT on them is 436.50 + 291.00 = 727.50 and the
  // levy 58.20 + 38.80 = 97.00, with one entry for a label however many lines carry it.
  const std::vector<Case> cases = {
      {"no ruleset", std::nullopt, {}, "9700"},
      {"a disabled ruleset", disabled, {}, "9700"},
      {"inclusive", VAT(true), {}, "9700"},
      {"exclusive", VAT(), {{.Label = "VAT", .Amount = D("727.50")}}, "10427.50"},
      {"two labels", levied, {{.Label = "VAT", .Amount = D("727.50")}, {.Label = "Levy", .Amount = D("97.00")}},
       "10524.50"},
  };
  Cart cart;
  cart.AddItem({.PublicID = "rice", .Price = "6000"});
  cart.AddItem({.PublicID = "soup", .Price = "4000"});
  cart.SetCoupon(AppliedCoupon{.Code = "OFF", .DiscountAmount = D("300")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CartPayable payable = cartPayable(c.ruleset, cart.Snapshot());
    EXPECT_EQ(payable.Total, D("9700"));
    EXPECT_EQ(payable.Exclusive, c.exclusive);
    EXPECT_EQ(payable.Amount, D(c.amount));
    EXPECT_EQ(payable.Amount - payable.Total, payable.ExclusiveTax);
  }
}

}  // namespace
}  // namespace qb::checkout
