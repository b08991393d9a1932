/*
 * Checks what a void record works out from its own fields: which till refunds are still owed,
 * whether it is open, pollable or holding its tab, and who counts as its requester. Records are
 * built in memory, so no database or engine takes part. Two small builders supply a target with
 * mixed payments and a completed wire, and the tests vary phase, status, wire and returns around
 * them. The last test guards the copies that callers may change freely.
 */
#include "internal/modules/checkout/voids/records/void_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace qb::checkout {
namespace {

// Of the three payments only "1" is both cash and paid, so it is the only one an offline void can
// owe back: "2" is a card payment and "3" was never paid.
VoidTarget HalfCashHalfCard() {
  return VoidTarget{.Currency = "NGN",
                    .Payments = {{.ID = "1", .Method = "cash", .Amount = "5.00", .Paid = true},
                                 {.ID = "2", .Method = "card", .Amount = "5.00", .Paid = true},
                                 {.ID = "3", .Method = "cash", .Amount = "9.00", .Paid = false}}};
}

VoidWire CompletedWire(std::vector<TillRefund> refunds) {
  return VoidWire{.ID = "v1", .Status = "completed", .TillRefunds = std::move(refunds)};
}

TEST(VoidRecordTest, OwedRefundsFromTheTargetOfflineAndFromTheWireOnceCompleted) {
  VoidRecord offline{.Kind = "order", .Phase = "queued_offline", .Offline = true, .Target = HalfCashHalfCard()};
  ASSERT_EQ(offline.OwedRefunds().size(), 1u);
  EXPECT_EQ(offline.OwedRefunds()[0], (OwedRefund{"1", "cash", "5.00", "NGN"}));
  // A return under the payment's id settles the refund even while it is local only and not synced.
  offline.Returns["1"] = VoidReturn{.PaymentID = "1", .LocalOnly = true};
  EXPECT_TRUE(offline.OwedRefunds().empty());

  // Once synced, the wire's legs decide instead of the target. Leg "2" is owed although it is a
  // card payment, with the wire's amount "5" rather than the target's "5.00"; leg "9" is already
  // returned, and the target's cash payment "1" has no leg, so neither counts.
  VoidRecord synced{.Phase = "synced", .Status = "completed", .Target = HalfCashHalfCard(),
                    .Wire = CompletedWire({{.PaymentID = "2", .Method = "card", .Amount = "5", .Currency = "NGN",
                                            .Status = "required"},
                                           {.PaymentID = "9", .Method = "cash", .Status = "returned"}})};
  ASSERT_EQ(synced.OwedRefunds().size(), 1u);
  EXPECT_EQ(synced.OwedRefunds()[0], (OwedRefund{"2", "card", "5", "NGN"}));
  // The wire itself still says completed here, so it is the record's own status that holds the
  // refunds back.
  synced.Status = "approved";
  EXPECT_TRUE(synced.OwedRefunds().empty());
  // A wire, even without legs, replaces the offline reckoning from the target.
  offline.Returns.clear();
  // With the returns cleared, payment "1" would be owed again, so the empty result can only come
  // from the wire.
  offline.Wire = VoidWire{.ID = "v1", .Status = "approved"};
  EXPECT_TRUE(offline.OwedRefunds().empty());
}

TEST(VoidRecordTest, OpenPollableAndTabPending) {
  struct Case {
    const char* name;
    VoidRecord record;
    bool open, pollable, tab_pending;
  };
  // The two return maps below answer this required leg and differ only in Synced. An unsent
  // confirmation keeps a completed void open; a synced one closes it, yet the record stays
  // pollable while the wire still says required.
  VoidWire required = CompletedWire({{.PaymentID = "2", .Method = "card", .Status = "required"}});
  std::map<std::string, VoidReturn> confirmed{{"2", VoidReturn{.PaymentID = "2"}}};
  std::map<std::string, VoidReturn> synced_return{{"2", VoidReturn{.PaymentID = "2", .Synced = true}}};
  // Neighbouring rows isolate one condition at a time: a stranded void is open only with its
  // approved status, and a synced one without a void id is open but has nothing to poll by.
  const Case cases[] = {
      {"sending", {.Kind = "order", .Phase = "sending"}, true, false, false},
      {"queued request tab", {.Kind = "tab", .Phase = "queued_request"}, true, false, true},
      {"queued offline", {.Kind = "order", .Phase = "queued_offline"}, true, false, false},
      {"dismissed but approved", {.VoidID = "v", .Kind = "tab", .Phase = "dismissed", .Status = "approved"}, false, false, false},
      {"stranded settled", {.Kind = "order", .Phase = "stranded"}, false, false, false},
      {"stranded approved", {.Kind = "order", .Phase = "stranded", .Status = "approved"}, true, false, false},
      {"synced pending", {.VoidID = "v", .Kind = "order", .Phase = "synced", .Status = "pending_approval"}, true, true, false},
      {"synced without void id", {.Kind = "order", .Phase = "synced", .Status = "approved"}, true, false, false},
      {"tab approved", {.VoidID = "v", .Kind = "tab", .Phase = "synced", .Status = "approved"}, true, true, true},
      {"tab completed", {.VoidID = "v", .Kind = "tab", .Phase = "synced", .Status = "completed"}, false, false, false},
      {"completed owing", {.VoidID = "v", .Kind = "order", .Phase = "synced", .Status = "completed", .Wire = required}, true, true, false},
      {"completed confirmed, not yet sent",
       {.VoidID = "v", .Kind = "order", .Phase = "synced", .Status = "completed", .Wire = required, .Returns = confirmed},
       true, true, false},
      {"completed confirmed and synced, backend still says required",
       {.VoidID = "v", .Kind = "order", .Phase = "synced", .Status = "completed", .Wire = required, .Returns = synced_return},
       false, true, false},
      {"rejected", {.VoidID = "v", .Kind = "order", .Phase = "synced", .Status = "rejected"}, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.record.Open(), c.open) << c.name;
    EXPECT_EQ(c.record.pollable(), c.pollable) << c.name;
    EXPECT_EQ(c.record.TabPending(), c.tab_pending) << c.name;
  }
}

TEST(VoidRecordTest, RequesterByEmailIgnoringCaseElseByID) {
  VoidActor ada{.ID = "1", .Email = "Ada@Example.com"};
  // A record that names no requester accepts any actor.
  EXPECT_TRUE((VoidRecord{}).isRequester(ada));
  EXPECT_TRUE((VoidRecord{.RequestedEmail = " ada@example.COM ", .RequestedID = "2"}).isRequester(ada));
  // When both sides have an email it decides alone, so the matching id "1" does not help here.
  EXPECT_FALSE((VoidRecord{.RequestedEmail = "bo@example.com", .RequestedID = "1"}).isRequester(ada));
  EXPECT_TRUE((VoidRecord{.RequestedID = "1"}).isRequester(ada));
  // An actor without an email is compared by id, even if the record holds an email.
  EXPECT_TRUE((VoidRecord{.RequestedEmail = "bo@example.com", .RequestedID = "1"}).isRequester(VoidActor{.ID = "1"}));
  EXPECT_FALSE((VoidRecord{.RequestedEmail = "ada@example.com"}).isRequester(VoidActor{.ID = "1"}));
}

TEST(VoidRecordTest, CopiesAreDeep) {
  VoidRecord original{.Target = HalfCashHalfCard(), .Wire = CompletedWire({{.PaymentID = "1"}})};
  original.Returns["1"] = VoidReturn{.PaymentID = "1"};
  VoidRecord copy = original;
  // The target, the wire and the returns are each changed in the copy, since sharing any one of
  // them would let an edit leak into the original.
  copy.Target.Payments[0].Amount = "99";
  copy.Wire->TillRefunds[0].Status = "returned";
  copy.Returns["1"].Synced = true;
  EXPECT_EQ(original.Target.Payments[0].Amount, "5.00");
  EXPECT_EQ(original.Wire->TillRefunds[0].Status, "");
  EXPECT_FALSE(original.Returns["1"].Synced);
}

}  // namespace
}  // namespace qb::checkout
