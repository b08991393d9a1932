/*
 * Checks how a payment state picks its first split, does its sums and bounds its split list. The
 * first two tests loop over case tables and add the case name to each failure message. The first
 * goes through NewPaymentState, while the second fills the fields directly, so it can set up
 * overpaid and short-tendered states. The third runs adds and removals on one state, so its steps
 * depend on their order.
 */
#include "internal/modules/checkout/orders/payment_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal/decimal/testing/literal.h"

namespace qb::checkout {
namespace {

using decimal::Decimal;

using decimal::testing::D;

// The name carries the id, as in "cash 2", so two methods with the same code still differ when
// compared. The type id is ten times the method id, so a split that took the wrong one would fail.
PaymentMethod Method(std::int64_t id, std::string code, bool active) {
  return PaymentMethod{.ID = id, .Name = code + " " + std::to_string(id), .IsActive = active,
                       .Type = PaymentMethodType{.ID = id * 10, .Code = code, .Name = code, .IsActive = active}};
}

TEST(PaymentStateTest, TheFirstSplitGoesToActiveCashElseTheFirstActiveMethod) {
  struct Case {
    std::string name;
    std::vector<PaymentMethod> methods;
    std::int64_t split_method;  // 0: no split
  };
  // In "cash later", active cash 2 wins over the earlier card 1 and the later cash 3. In "store
  // credit first", method 4 is taken because the fallback looks at activity alone, not at the
  // code.
  for (const Case& c : {
           Case{"inactive cash", {Method(1, "card", true), Method(2, "cash", false), Method(3, "bank_transfer", true)}, 1},
           Case{"cash later", {Method(1, "card", true), Method(2, "cash", true), Method(3, "cash", true)}, 2},
           Case{"store credit first", {Method(4, "store_credit", true), Method(5, "card", true)}, 4},
           Case{"none active", {Method(1, "cash", false), Method(2, "card", false)}, 0},
           Case{"no methods", {}, 0},
       }) {
    PaymentState state = NewPaymentState(D("50"), c.methods);
    EXPECT_EQ(state.Methods, c.methods) << c.name;
    if (c.split_method == 0) {
      EXPECT_TRUE(state.Splits.empty()) << c.name;
      EXPECT_EQ(state.Remaining(), D("50")) << c.name;
      EXPECT_FALSE(state.IsComplete()) << c.name;
      continue;
    }
    ASSERT_EQ(state.Splits.size(), 1u) << c.name;
    // Each nonzero split_method is the id of a method in its own row, so this search finds one.
    const PaymentMethod& chosen = *std::ranges::find(c.methods, c.split_method, &PaymentMethod::ID);
    EXPECT_EQ(state.Splits[0], (PaymentSplit{chosen.ID, chosen.Code(), chosen.Name, D("50")})) << c.name;
    EXPECT_TRUE(state.IsComplete()) << c.name;
  }
}

TEST(PaymentStateTest, RemainingChangeAndCash) {
  struct Case {
    std::string name;
    std::string total, credit, tendered;
    std::vector<std::pair<std::string, std::string>> splits;  // code, amount
    std::string remaining, change;
    bool has_cash;
  };
  // The overpaid row gives 30 - 10 - 15 - 6 = -1. With 25 tendered and cash splits of 10 and 15,
  // change is 25 - 10 = 15. The last row leaves 0.005, which is not rounded away and so keeps the
  // payment incomplete.
  for (const Case& c : {
           Case{"credit covers the rest", "30", "10", "0", {{"card", "15"}, {"cash", "5"}}, "0", "0", true},
           Case{"overpaid", "30", "10", "0", {{"card", "15"}, {"card", "6"}}, "-1", "0", false},
           Case{"change on cash", "20", "0", "50", {{"cash", "20"}}, "0", "30", true},
           Case{"exact cash", "20", "0", "20", {{"cash", "20"}}, "0", "0", true},
           Case{"tendered short", "20", "0", "15", {{"cash", "20"}}, "0", "0", true},
           Case{"only the first cash split", "30", "0", "25", {{"card", "5"}, {"cash", "10"}, {"cash", "15"}}, "0",
                "15", true},
           Case{"no cash split", "20.005", "0", "50", {{"card", "20"}}, "0.005", "0", false},
       }) {
    PaymentState state{.CashTendered = D(c.tendered), .OrderTotal = D(c.total), .StoreCreditApplied = D(c.credit)};
    for (const auto& [code, amount] : c.splits) state.Splits.push_back({1, code, code, D(amount)});
    EXPECT_EQ(state.Remaining(), D(c.remaining)) << c.name;
    // This compares the row's text, so a row with nothing left must write "0" and not "0.00".
    EXPECT_EQ(state.IsComplete(), c.remaining == "0") << c.name;
    EXPECT_EQ(state.ChangeDue(), D(c.change)) << c.name;
    EXPECT_EQ(state.HasCash(), c.has_cash) << c.name;
  }
}

TEST(PaymentStateTest, AtMostFourSplitsAndRemovalKeepsOrder) {
  PaymentState state = NewPaymentState(D("40"), {Method(1, "cash", true)});
  for (std::int64_t id : {2, 3, 4}) EXPECT_TRUE(state.AddSplit(Method(id, "card", true)));
  EXPECT_FALSE(state.AddSplit(Method(5, "card", true)));
  ASSERT_EQ(state.Splits.size(), 4u);
  EXPECT_TRUE(state.Splits[3].Amount.IsZero());

  // With four splits, 4 is the first index past the end and -1 the last one before the start.
  for (std::ptrdiff_t outside : {-1, 4, 100}) state.RemoveSplit(outside);
  ASSERT_EQ(state.Splits.size(), 4u);
  // Index 1 holds id 2, so 1, 3 and 4 stay in order. The freed place then lets id 5 in, which was
  // refused above.
  state.RemoveSplit(1);
  std::vector<std::int64_t> ids;
  for (const PaymentSplit& split : state.Splits) ids.push_back(split.MethodID);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 3, 4}));
  EXPECT_TRUE(state.AddSplit(Method(5, "card", true)));
}

}  // namespace
}  // namespace qb::checkout
