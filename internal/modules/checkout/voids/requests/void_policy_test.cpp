/*
 * Pins the void policy and the dialog wording, mostly by changing one thing at a time in a sale
 * that passes the checks. OwnCashSale builds that base case, and the policy tests alter their own
 * copies before comparing the reasons or flags. The reason lists are matched exactly, so a change
 * that trips a second check fails a test just as one that trips none does. Times are fixed, so the
 * results do not depend on the clock.
 */
#include "internal/modules/checkout/voids/requests/void_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/checkout/testing/times.h"

namespace qb::checkout {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::At;

// A cash sale rung by staff 7 after their shift opened, not sent anywhere.
VoidPolicyInput OwnCashSale() {
  // The ids match, the sale falls two hours after the shift opened, and its one payment is paid
  // cash, so no check adds a reason. The cases below rely on that: a default that added one would
  // turn up in their expected lists.
  return VoidPolicyInput{
      .Target = {.CreatedByID = "7", .CreatedAt = At("2026-03-01T10:00:00Z"),
                 .Payments = {{.ID = "1", .Method = "cash", .Amount = "10", .Paid = true}}},
      .ActorID = "7",
      .ActorEmail = "ada@example.com",
      .ActorRole = "cashier",
      .ShiftOpenedAt = At("2026-03-01T08:00:00Z"),
      .Now = At("2026-03-01T12:00:00Z"),
      .Zone = storetime::Zone::UTC(),
  };
}

TEST(VoidPolicyTest, EachReasonAloneAndAllTogether) {
  // The defaulted equality also compares Reasons, so this requires an empty list as well as the
  // two flags.
  EXPECT_EQ(EvaluateVoidPolicy(OwnCashSale()), (VoidPolicyResult{.Self = true}));

  struct Case {
    const char* name;
    void (*change)(VoidPolicyInput&);
    const char* reason;
  };
  const Case cases[] = {
      {"ids differ though e-mails match",
       [](VoidPolicyInput& in) { in.Target.CreatedByID = "8", in.Target.CreatedByEmail = "ada@example.com"; },
       "Another cashier rang this sale"},
      {"before the shift", [](VoidPolicyInput& in) { in.Target.CreatedAt = At("2026-03-01T07:59:59Z"); },
       "The sale is not from your current shift"},
      {"no creation time", [](VoidPolicyInput& in) { in.Target.CreatedAt = {}; }, "The sale is not from your current shift"},
      {"shift unknown offline", [](VoidPolicyInput& in) { in.ShiftUnknown = true; }, "The sale is not from your current shift"},
      {"card then wallet",
       [](VoidPolicyInput& in) {
         // Both are paid and non-cash, yet only the first in the payment list may be named.
         in.Target.Payments.push_back({.Method = "card", .Paid = true});
         in.Target.Payments.push_back({.Method = "wallet", .Paid = true});
       },
       "It was paid by card"},
      {"unpaid card does not count, transfer does",
       [](VoidPolicyInput& in) {
         // The unpaid card comes first, so a check that ignored Paid would name card instead of
         // transfer.
         in.Target.Payments.push_back({.Method = "card", .Paid = false});
         in.Target.Payments.push_back({.Method = "transfer", .Paid = true});
       },
       "It was paid by transfer"},
      {"other class", [](VoidPolicyInput& in) { in.Target.Payments.push_back({.Method = "other", .Paid = true}); },
       "It was paid by a non-cash method"},
      {"station", [](VoidPolicyInput& in) { in.StationSent = true; }, "It was already sent to a station"},
      {"app payment", [](VoidPolicyInput& in) { in.Target.PosPayBound = true; }, "It was paid in the app"},
      {"marketplace", [](VoidPolicyInput& in) { in.Target.Marketplace = true; }, "It is a marketplace order"},
  };
  for (const Case& c : cases) {
    VoidPolicyInput in = OwnCashSale();
    c.change(in);
    VoidPolicyResult result = EvaluateVoidPolicy(in);
    EXPECT_THAT(result.Reasons, ElementsAre(c.reason)) << c.name;
    EXPECT_TRUE(result.NeedsApproval()) << c.name;
  }

  // Marketplace is left out, so five reasons are expected, in the order the policy checks them.
  VoidPolicyInput all = OwnCashSale();
  all.ActorID = "9";
  all.ShiftUnknown = true;
  all.Target.Payments.push_back({.Method = "store_credit", .Paid = true});
  all.StationSent = all.Target.PosPayBound = true;
  EXPECT_THAT(EvaluateVoidPolicy(all).Reasons,
              ElementsAre("Another cashier rang this sale", "The sale is not from your current shift",
                          "It was paid by store credit", "It was already sent to a station", "It was paid in the app"));
}

TEST(VoidPolicyTest, SameActorFallsBackToEMailIgnoringCase) {
  VoidPolicyInput in = OwnCashSale();
  // With the actor's id empty, the creator's "7" has nothing to be compared with and the e-mails
  // decide. The leading space and the capitals must not matter.
  in.ActorID = "";
  in.Target.CreatedByEmail = " ADA@example.com";
  EXPECT_TRUE(EvaluateVoidPolicy(in).Self);
  // Now neither the ids nor the e-mails form a complete pair, and a creator who can't be matched
  // counts as another cashier.
  in.Target.CreatedByEmail = "";
  EXPECT_THAT(EvaluateVoidPolicy(in).Reasons, ElementsAre("Another cashier rang this sale"));
}

TEST(VoidPolicyTest, ManagersMayVoidDirectlyExceptMarketplaceOrders) {
  for (const char* role : {"Store Manager", "administrator", "OWNER"}) {
    VoidPolicyInput in = OwnCashSale();
    in.ActorRole = role;
    in.StationSent = true;
    EXPECT_TRUE(EvaluateVoidPolicy(in).ManagerDirect) << role;
    EXPECT_FALSE(EvaluateVoidPolicy(in).Self);
    // The station reason stays, so it is the marketplace flag alone that takes the direct route
    // away.
    in.Target.Marketplace = true;
    EXPECT_TRUE(EvaluateVoidPolicy(in).NeedsApproval()) << role;
  }
  EXPECT_FALSE(isManagerRank("cashier"));
  // A manager's own in-shift cash sale has no reason to override, so ManagerDirect must stay
  // false.
  VoidPolicyInput clean = OwnCashSale();
  clean.ActorRole = "manager";
  EXPECT_EQ(EvaluateVoidPolicy(clean), (VoidPolicyResult{.Self = true}));
}

// Without a known shift the sale must be from the same calendar day in the
// store's zone, which here is an hour ahead of UTC.
TEST(VoidPolicyTest, SameDayRuleNearMidnightInTheStoreZone) {
  auto lagos = storetime::Zone::Load("Africa/Lagos");
  ASSERT_TRUE(lagos);
  struct Case {
    const char* created;
    const char* now;
    bool same_day;
  };
  // The last row runs from 11:00 to 23:59:59 in Lagos, one second before the day changes.
  const Case cases[] = {
      {"2026-03-01T10:00:00Z", "2026-03-01T23:30:00Z", false},  // one UTC day, but 00:30 on the 2nd in Lagos
      {"2026-03-01T22:30:00Z", "2026-03-01T23:10:00Z", false},  // 23:30 on the 1st vs 00:10 on the 2nd
      {"2026-03-01T23:05:00Z", "2026-03-02T22:50:00Z", true},   // 00:05 and 23:50, both on the 2nd
      {"2026-03-01T10:00:00Z", "2026-03-01T22:59:59Z", true},
  };
  for (const Case& c : cases) {
    VoidPolicyInput in = OwnCashSale();
    // A zero opening time is what sends the policy to the calendar-day rule. The other checks
    // pass, so Self mirrors that rule's answer.
    in.ShiftOpenedAt = {};
    in.Zone = *lagos;
    in.Target.CreatedAt = At(c.created);
    in.Now = At(c.now);
    EXPECT_EQ(EvaluateVoidPolicy(in).Self, c.same_day) << c.created << " at " << c.now;
  }
}

TEST(VoidPolicyTest, PreviewOfASalePaidInSeveralClasses) {
  // The unpaid 100 must not appear. Cash comes first with two decimals, so 10.5 reads ₦10.50,
  // while the other amounts keep the decimals they were given: 5 stays ₦5 and 1200.00 becomes
  // ₦1,200.00.
  VoidTarget target{.OrderNumber = " A-12 ",
                    .Payments = {{.Method = "cash", .Amount = "10.5", .Paid = true},
                                 {.Method = "card", .Amount = "5", .Paid = true},
                                 {.Method = "cash", .Amount = "100", .Paid = false},
                                 {.Method = "wallet", .Amount = "1200.00", .Paid = true},
                                 {.Method = "store_credit", .Amount = "2", .Paid = true},
                                 {.Method = "transfer", .Amount = "3", .Paid = true},
                                 {.Method = "other", .Name = "Voucher", .Amount = "4", .Paid = true}}};
  EXPECT_THAT(VoidPreview("NGN", target),
              ElementsAre("This will cancel order A-12.", "Return ₦10.50 cash.", "Refund ₦5 to the customer's card.",
                          "₦1,200.00 goes back to the customer's app wallet.",
                          "₦2 goes back to the customer's store credit.", "Refund ₦3 to the customer's transfer.",
                          "Refund ₦4 (Voucher)."));
  // A number made only of spaces trims to nothing, and without payments the cancel line stands
  // alone.
  EXPECT_THAT(VoidPreview("NGN", VoidTarget{.OrderNumber = "  "}), ElementsAre("This will cancel the order."));
}

}  // namespace
}  // namespace qb::checkout
