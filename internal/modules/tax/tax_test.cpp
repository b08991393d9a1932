/*
 * Checks the tax arithmetic from the outside in. A table drives Compute through charge bases,
 * inclusive prices, strategies, places and empty input. The later tests then call the helpers
 * directly, for what the rounded results of Compute would hide: the length of the unrounded
 * inclusive base, the choice at exact halves, and which amount takes up the invoice difference.
 * Most results are compared as text, so the number of places is checked along with the value.
 */
#include "internal/modules/tax/tax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb::tax {
namespace {

// For literals that are known to parse, since the result is unwrapped at once.
Decimal D(std::string_view text) { return Decimal::Parse(text).value(); }

// The texts keep the trailing zeros that rounding leaves, so 1.50 is told apart from 1.5.
std::vector<std::string> Texts(const std::vector<Decimal>& values) {
  std::vector<std::string> texts;
  for (const Decimal& value : values) texts.push_back(value.Text());
  return texts;
}

struct Expected {
  std::string base, tax;
};

// Each case lists the expected lines in output order: the rules of the first cart line, then those
// of the next.
TEST(TaxTest, Compute) {
  struct Case {
    std::string name;
    bool inclusive;
    std::string strategy;
    std::int32_t places;
    std::vector<RuleLine> rules;
    std::vector<CartLine> lines;
    std::vector<Expected> computed;
    std::string total, included;
  };
  // The empty charge base matches neither special name, so the rule applies to the line alone.
  const RuleLine vat{D("7.5"), "", "VAT"};
  // Some cases traced: 50 × 2 − 10 leaves 90, so 10 % is 9.00. In the third "grand_total" row the
  // base is 100 + 5 + 10.50 = 115.50. A tax of 1.01 × 0.075 = 0.07575 gives 0.08 at 2 places and
  // 0.076 at 3. "half_up_line" is not a name the code looks for, so it takes the default path,
  // where three times 0.33 stays 0.99.
  const Case cases[] = {
      {"exclusive", false, "", 2, {vat}, {{"0", D("100"), D("1"), D("0")}}, {{"100.00", "7.50"}}, "7.50", "0"},
      {"inclusive", true, "", 2, {vat}, {{"0", D("107.50"), D("1"), D("0")}}, {{"100.00", "7.50"}}, "7.50", "7.50"},
      {"charge bases",
       false,
       "",
       2,
       {{D("5"), "line", "A"}, {D("10"), "grand_total", "B"}, {D("10"), "previous_row", "C"}},
       {{"0", D("100"), D("1"), D("0")}},
       {{"100.00", "5.00"}, {"105.00", "10.50"}, {"110.50", "11.05"}},
       "26.55",
       "0"},
      {"grand total over every earlier rule",
       false,
       "",
       2,
       {{D("5"), "", "A"}, {D("10"), "grand_total", "B"}, {D("10"), "grand_total", "C"}},
       {{"0", D("100"), D("1"), D("0")}},
       {{"100.00", "5.00"}, {"105.00", "10.50"}, {"115.50", "11.55"}},
       "27.05",
       "0"},
      {"the first rule's previous row is the line",
       false,
       "",
       2,
       {{D("10"), "previous_row", "A"}},
       {{"0", D("50"), D("2"), D("10")}},
       {{"90.00", "9.00"}},
       "9.00",
       "0"},
      {"charge bases do not matter inclusive",
       true,
       "",
       2,
       {{D("10"), "", "A"}, {D("10"), "grand_total", "B"}},
       {{"0", D("120"), D("1"), D("0")}},
       {{"100.00", "10.00"}, {"100.00", "10.00"}},
       "20.00",
       "20.00"},
      {"half up per invoice",
       false,
       "half_up_invoice",
       2,
       {{D("10"), "", "T"}},
       {{"0", D("3.33"), D("1"), D("0")}, {"1", D("3.33"), D("1"), D("0")}, {"2", D("3.33"), D("1"), D("0")}},
       {{"3.33", "0.34"}, {"3.33", "0.33"}, {"3.33", "0.33"}},
       "1.00",
       "0"},
      {"half up per line",
       false,
       "half_up_line",
       2,
       {{D("10"), "", "T"}},
       {{"0", D("3.33"), D("1"), D("0")}, {"1", D("3.33"), D("1"), D("0")}, {"2", D("3.33"), D("1"), D("0")}},
       {{"3.33", "0.33"}, {"3.33", "0.33"}, {"3.33", "0.33"}},
       "0.99",
       "0"},
      {"places 0 means 2", false, "", 0, {vat}, {{"0", D("1.01"), D("1"), D("0")}}, {{"1.01", "0.08"}}, "0.08", "0"},
      {"places 3", false, "", 3, {vat}, {{"0", D("1.01"), D("1"), D("0")}}, {{"1.010", "0.076"}}, "0.076", "0"},
      {"rates summing to -100 % inclusive",
       true,
       "",
       2,
       {{D("-100"), "", "X"}},
       {{"0", D("10"), D("1"), D("0")}},
       {{"10.00", "-10.00"}},
       "-10.00",
       "-10.00"},
      {"no lines", false, "half_up_invoice", 2, {vat}, {}, {}, "0", "0"},
      {"no rules", false, "", 2, {}, {{"0", D("10"), D("1"), D("0")}}, {}, "0", "0"},
  };
  for (const Case& c : cases) {
    const Computation result = Compute(c.inclusive, c.strategy, c.places, c.rules, c.lines);
    ASSERT_EQ(result.Lines.size(), c.computed.size()) << c.name;
    // Steps through the rules and starts again at the first for each new cart line. Without rules
    // there are no result lines, so the divisions by the rule count below are not reached.
    std::size_t rule = 0;
    for (std::size_t i = 0; i < result.Lines.size(); ++i) {
      const ComputedLine& line = result.Lines[i];
      EXPECT_EQ(line.TaxableBase.Text(), c.computed[i].base) << c.name << " " << i;
      EXPECT_EQ(line.TaxAmount.Text(), c.computed[i].tax) << c.name << " " << i;
      EXPECT_EQ(line.IsInclusive, c.inclusive) << c.name;
      EXPECT_EQ(line.Label, c.rules[rule].Label) << c.name;
      EXPECT_EQ(line.SourceLineID, c.lines[i / c.rules.size()].LineID) << c.name;
      rule = (rule + 1) % c.rules.size();
    }
    EXPECT_EQ(result.TotalTax.Text(), c.total) << c.name;
    EXPECT_EQ(result.InclusiveTax.String(), D(c.included).String()) << c.name;
  }
}

// 10 ÷ 1.075 does not end, so the base is rounded at its 20th place, here upwards. The tax is that
// base times 0.075 in full, which is why it runs to 23 places.
TEST(TaxTest, InclusiveBaseKeepsTwentyPlaces) {
  const std::vector<subLine> lines = computeTemplateLines(D("10"), true, std::vector<RuleLine>{{D("7.5"), "", "VAT"}});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].taxableBase.Text(), "9.30232558139534883721");
  EXPECT_EQ(lines[0].tax.String(), "0.69767441860465116279075");
}

// Only an exact half separates the modes. 0.135 gives 0.14 either way because 4 is even, and
// 0.1250001 lies past the half, so half-even rounds it up as well. Negative amounts mirror the
// positive ones.
TEST(TaxTest, RoundingAtExactHalves) {
  struct Case {
    std::string amount, strategy, rounded;
  };
  const Case cases[] = {
      {"0.125", "half_even_line", "0.12"},
      {"0.125", "half_up_invoice", "0.13"},
      {"0.125", "", "0.13"},
      {"0.135", "half_even_line", "0.14"},
      {"0.135", "other", "0.14"},
      {"-0.125", "half_even_line", "-0.12"},
      {"-0.125", "", "-0.13"},
      {"0.1250001", "half_even_line", "0.13"},
  };
  for (const Case& c : cases) EXPECT_EQ(roundLine(D(c.amount), c.strategy, 2).Text(), c.rounded) << c.amount;
}

// In the third case the exact sum 1.012 rounds to 1.01 while the rounded amounts give 1.00, so
// 0.01 moves to the 1.00. Size is compared without the sign, and among equals the first one takes
// the difference. The cancelling pair totals "0.00", but the empty list "0", because it returns
// before its total is rounded.
TEST(TaxTest, InvoiceRoundingMovesTheDifferenceToTheLargestAmount) {
  struct Case {
    std::vector<std::string> amounts, rounded;
    std::string total;
  };
  const Case cases[] = {
      {{"0.333", "0.333", "0.333"}, {"0.34", "0.33", "0.33"}, "1.00"},
      {{"0.114", "0.335", "-0.335"}, {"0.11", "0.34", "-0.34"}, "0.11"},  // no difference
      {{"0.004", "0.004", "1.004"}, {"0.00", "0.00", "1.01"}, "1.01"},    // the largest, not the first
      {{"0.5", "0.5", "0.5"}, {"0.50", "0.50", "0.50"}, "1.50"},
      {{"-0.334", "-0.334", "-0.334"}, {"-0.34", "-0.33", "-0.33"}, "-1.00"},  // −1.002 → −1.00: −0.01 moves
      {{"0.006", "-0.006"}, {"0.01", "-0.01"}, "0.00"},
      {{}, {}, "0"},
  };
  for (const Case& c : cases) {
    std::vector<Decimal> amounts;
    for (const std::string& amount : c.amounts) amounts.push_back(D(amount));
    auto [rounded, total] = finaliseAmounts(amounts, "half_up_invoice", 2);
    EXPECT_EQ(Texts(rounded), c.rounded) << c.total;
    EXPECT_EQ(total.Text(), c.total);
  }
}

}  // namespace
}  // namespace qb::tax
