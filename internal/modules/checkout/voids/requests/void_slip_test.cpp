/*
 * Calls the slip functions on hand-built records to check when a slip is due, which key it prints
 * under and what its payload says, then puts one finished request through the spooler into the job
 * table. OfflineCashAndCard feeds both the offline payload test and the spooler test. In the
 * spooler test the order matters: the key goes into the record first, the request is built from
 * that record, and the stored job is then looked up by the same key.
 */
#include "internal/modules/checkout/voids/requests/void_slip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "internal/modules/checkout/testing/times.h"
#include "internal/modules/checkout/testing/void_fixture.h"
#include "internal/storetime/storetime.h"

namespace qb::checkout {
namespace {

using ::testing::ElementsAre;

using testing::At;

// The four payments are chosen for the return lines: two paid cash legs that must merge (10.00 +
// 5.50 = 15.50), one paid card leg of 10, and an unpaid 99 that must not be handed back. The
// second cash leg has no name and the cake no quantity, so the fallbacks for both are exercised
// too.
VoidRecord OfflineCashAndCard() {
  return VoidRecord{
      .ClientRequestID = "c-1", .Kind = "order", .OrderNumber = "", .ReasonCode = "wrong_items",
      .Phase = "queued_offline", .Offline = true, .RequestedBy = "Ada Lovelace",
      .Target = {.OrderNumber = "L-7", .Total = "25.50", .Currency = "NGN",
                 .Items = {{.Name = "Tea", .Quantity = "2", .UnitPrice = "5.00", .Total = "10.00"},
                           {.Name = "Cake", .Quantity = "", .UnitPrice = "15.50", .Total = "15.50"}},
                 .Payments = {{.ID = "1", .Method = "cash", .Name = "Cash", .Amount = "10.00", .Paid = true},
                              {.ID = "2", .Method = "cash", .Name = "", .Amount = "5.50", .Paid = true},
                              {.ID = "3", .Method = "card", .Name = "POS", .Amount = "10", .Paid = true},
                              {.ID = "4", .Method = "card", .Name = "POS", .Amount = "99", .Paid = false}}}};
}

TEST(VoidSlipTest, DueAndKeyRules) {
  struct Case {
    const char* name;
    VoidRecord record;
    bool due;
    const char* key;
  };
  // Due and key are separate answers. A record can have its key before it is due, as in "offline
  // but still sending", or be due with an empty key, as in the last row. The Offline flag decides
  // the key even when a backend void id is known, so a synced offline void keeps "void-local-c"
  // and does not turn into a second slip under "void-v".
  const Case cases[] = {
      {"offline, queued", {.ClientRequestID = "c", .Kind = "order", .Phase = "queued_offline", .Offline = true}, true,
       "void-local-c"},
      {"offline, synced later keeps its local key",
       {.ClientRequestID = "c", .VoidID = "v", .Kind = "order", .Phase = "synced", .Status = "approved", .Offline = true},
       true, "void-local-c"},
      {"offline but still sending", {.ClientRequestID = "c", .Kind = "order", .Phase = "sending", .Offline = true}, false,
       "void-local-c"},
      {"online, pending approval",
       {.ClientRequestID = "c", .VoidID = "v", .Kind = "order", .Phase = "synced", .Status = "pending_approval"}, false,
       "void-v"},
      {"online, completed", {.ClientRequestID = "c", .VoidID = "v", .Kind = "order", .Phase = "synced", .Status = "completed"},
       true, "void-v"},
      {"rejected", {.ClientRequestID = "c", .VoidID = "v", .Kind = "order", .Phase = "synced", .Status = "rejected"}, false,
       "void-v"},
      {"failed", {.ClientRequestID = "c", .VoidID = "v", .Kind = "order", .Phase = "synced", .Status = "failed"}, false,
       "void-v"},
      {"printed", {.ClientRequestID = "c", .VoidID = "v", .Kind = "order", .Phase = "synced", .Status = "completed",
                   .SlipPrinted = true}, false, "void-v"},
      {"dismissed", {.ClientRequestID = "c", .VoidID = "v", .Kind = "order", .Phase = "dismissed", .Status = "completed"},
       false, "void-v"},
      {"tab", {.ClientRequestID = "c", .VoidID = "v", .Kind = "tab", .Phase = "synced", .Status = "completed"}, false,
       "void-v"},
      {"completed without a void id yet", {.ClientRequestID = "c", .Kind = "order", .Phase = "sending", .Status = "completed"},
       true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(slipDue(c.record), c.due) << c.name;
    EXPECT_EQ(slipKeyFor(c.record), c.key) << c.name;
  }
}

TEST(VoidSlipTest, PayloadAndNotesOfAnOfflineVoid) {
  // The store's location is shared by the whole process, so its name is copied before the change
  // and put back at the end for the tests that follow.
  std::string previous(storetime::Location().Name());
  ASSERT_TRUE(storetime::SetLocation("Africa/Lagos"));
  print::ReceiptPayload p = slipPayload(OfflineCashAndCard(), {.StoreName = "  ", .Now = At("2026-01-31T23:04:59Z")});
  EXPECT_EQ(p.VoidBanner, "VOID");
  // A store name of only spaces counts as no name, and the slip falls back to this one.
  EXPECT_EQ(p.StoreName, "Quarn");
  // The record has no order id and no number of its own, so both fields take the target's "L-7".
  EXPECT_EQ(p.OrderID, "L-7");
  EXPECT_EQ(p.OrderNumber, "L-7");
  EXPECT_EQ(p.OrderDate, "2026-02-01 00:04");  // store time, an hour ahead of UTC
  EXPECT_EQ(p.CashierName, "Ada Lovelace");
  EXPECT_EQ(p.CurrencySymbol, "₦");
  EXPECT_EQ(p.Total, "25.50");
  ASSERT_EQ(p.LineItems.size(), 2u);
  // An empty quantity is printed as one, which agrees with the cake's total of 15.50 being equal
  // to its unit price.
  EXPECT_EQ(p.LineItems[1].Quantity, "1");
  EXPECT_EQ(p.LineItems[1].UnitPrice, "15.50");
  // The unpaid card payment of 99 is left out.
  ASSERT_EQ(p.Payments.size(), 3u);
  EXPECT_EQ(p.Payments[0].Method, "Cash");
  // Without a name the payment shows its method code instead.
  EXPECT_EQ(p.Payments[1].Method, "cash");
  // Payment amounts are passed on as they were written; only the notes below format the same 10 as
  // ₦10.00.
  EXPECT_EQ(p.Payments[2].Amount, "10");
  EXPECT_THAT(p.VoidNotes, ElementsAre("Order L-7 is cancelled", "Reason: Wrong items rung up", "Voided by Ada Lovelace",
                                       "Return cash: ₦15.50", "Refund to card: ₦10.00",
                                       "Voided offline. It will sync when the till is back online."));
  EXPECT_FALSE(p.IsPrepLayout());
  ASSERT_TRUE(storetime::SetLocation(previous));
}

TEST(VoidSlipTest, PayloadOfAManagerApprovedVoid) {
  // With a wire present, the refund lines come from its legs. Of the five, the zero, the negative
  // and the unreadable amount give no line, which leaves the wallet and the transfer in the order
  // they were listed.
  VoidRecord record{.ClientRequestID = "c-2", .VoidID = "v-9", .Kind = "order", .OrderID = "o-1",
                    .ReasonCode = "spilt", .ReasonNote = "on the floor", .Phase = "synced", .Status = "completed",
                    .Target = {.Total = " "},
                    .Wire = VoidWire{.ID = "v-9", .Status = "completed", .ApprovalMode = "manager",
                                     .DecidedBy = VoidPerson{"3", "Grace"},
                                     .TillRefunds = {{.Method = "cash", .Amount = "0"},
                                                     {.Method = "wallet", .Amount = "1200"},
                                                     {.Method = "cash", .Amount = "-2"},
                                                     {.Method = "store_credit", .Amount = "x"},
                                                     {.Method = "transfer", .Amount = "3.005"}}}};
  // The target names no currency, so the context's GHS decides the symbol.
  print::ReceiptPayload p = slipPayload(record, {.StoreName = "Mama Put", .Currency = "GHS"});
  EXPECT_EQ(p.StoreName, "Mama Put");
  EXPECT_EQ(p.OrderNumber, "o-1");
  EXPECT_EQ(p.CurrencySymbol, "₵");
  EXPECT_EQ(p.Total, "0.00");
  ASSERT_EQ(p.LineItems.size(), 1u);
  // A sale without items still prints one line, named after the order. The blank target total
  // becomes 0.00 both here and in the payload.
  EXPECT_EQ(p.LineItems[0], (print::ReceiptLineItem{.Name = "Order o-1", .Quantity = "1", .Total = "0.00"}));
  // The amount 3.005 is rounded up to 3.01, and 1200 gains its thousands separator. No requester
  // is recorded, hence the plain "cashier".
  EXPECT_THAT(p.VoidNotes, ElementsAre("Order o-1 is cancelled", "Reason: spilt: on the floor",
                                       "Voided by cashier · Approved by Grace", "Refund (app wallet): ₵1,200.00",
                                       "Refund to transfer: ₵3.01"));

  // DecidedBy still holds Grace, yet a self-approved void must not name an approver.
  record.Wire->ApprovalMode = "self";
  EXPECT_EQ(slipPayload(record, {}).VoidNotes[2], "Voided by cashier");
  // A wire without legs: the sale's paid payments are handed back.
  record.Wire->TillRefunds.clear();
  // Clearing the legs alone is not enough to get a line; the paid payment of 4 supplies it.
  record.Target.Payments = {{.Method = "card", .Amount = "4", .Paid = true}};
  EXPECT_THAT(slipReturnLines("GHS", record), ElementsAre("Refund to card: ₵4.00"));
}

using VoidSlipSpoolerTest = testing::VoidDatabaseTest;

TEST_F(VoidSlipSpoolerTest, OneJobHoweverOftenTheSlipIsAsked) {
  SpoolerSlipPrinter printer(*spooler_);
  VoidRecord record = OfflineCashAndCard();
  // The request takes its key from the record, so the key has to be chosen before slipRequest is
  // called.
  record.SlipKey = slipKeyFor(record);
  print::ReceiptSubmitRequest request = slipRequest(record, {.StoreName = "Mama Put", .Now = clock_.Now()});
  EXPECT_EQ(request.Copies, 1);
  EXPECT_EQ(request.Source, "local");
  EXPECT_TRUE(request.PrinterID.empty());

  std::vector<std::jthread> askers;
  // Four threads submit the same request at once, so the single job has to hold under concurrent
  // asking and not just under repeated asking.
  for (int i = 0; i < 4; ++i) {
    askers.emplace_back([&] { EXPECT_TRUE(printer.Submit(ctx_, request)); });
  }
  // Destroying a jthread joins it, so the count below runs only after all four submissions have
  // returned.
  askers.clear();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM receipt_jobs"), 1);
  auto job = jobs_->GetByIdempotencyKey(ctx_, "void-local-c-1");
  ASSERT_TRUE(job) << job.error().Message();
  EXPECT_EQ(job->Source, "local");
  EXPECT_EQ(job->Payload.VoidBanner, "VOID");
  EXPECT_EQ(job->Payload.VoidNotes, request.Payload.VoidNotes);
  EXPECT_EQ(job->Payload.StoreName, "Mama Put");
}

}  // namespace
}  // namespace qb::checkout
