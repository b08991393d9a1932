/*
 * Pins down the exact wording, tone and clearable flag that describeVoid gives for a void, and the
 * helper texts around it. Small builders make a record in a chosen phase and status, and tables of
 * cases adjust it and compare the result with the full expected text. Because whole strings are
 * compared, a change of wording, spacing or punctuation in the notice code needs the matching row
 * changed here. Later tests cover subjects, owed refunds, plain error texts, requester names and
 * manager roles.
 */
#include <gtest/gtest.h>

#include <string>

#include "internal/ui/panels/register/voids/void_ui.h"

namespace qb::register_panel {
namespace {

using checkout::VoidRecord;

// The base for the other builders: order 1042 in USD, with no backend copy, no payments and no
// requester. Rows therefore set only what they are about, and a row that needs a name or email
// must add it.
VoidRecord orderVoid(std::string phase, std::string status = "") {
  VoidRecord record;
  record.ClientRequestID = "crid-1";
  record.Kind = "order";
  record.OrderNumber = "1042";
  record.Phase = std::move(phase);
  record.Status = std::move(status);
  record.Target.Currency = "USD";
  return record;
}

// Offline and without a backend copy: its paid cash is owed until confirmed.
VoidRecord withCashOwed(VoidRecord record) {
  // Offline has to be set along with the paid cash payment: this record has no backend refund
  // legs, so the debt is worked out from the till's own payments. The amount "12.5" is expected
  // back as "$12.5", with no padding to two decimals.
  record.Offline = true;
  record.Target.Payments = {{.ID = "p-1", .Method = "cash", .Name = "Cash", .Amount = "12.5", .Paid = true}};
  return record;
}

// Completed by the backend with refund legs the till must hand back.
VoidRecord completedWithRefunds(std::vector<checkout::TillRefund> refunds, std::string wireCurrency = "") {
  // With phase "synced" none of the phase branches match, so describeVoid goes on to the status
  // and reaches the completed text.
  VoidRecord record = orderVoid("synced", "completed");
  record.Wire = checkout::VoidWire{};
  // An empty backend currency is the default, which lets a row test the fallback to the sale's
  // USD.
  record.Wire->Currency = std::move(wireCurrency);
  record.Wire->TillRefunds = std::move(refunds);
  return record;
}

// Status "required" marks a refund the till still has to make, with nobody having confirmed it.
// The currency is optional so that rows can choose which fallback supplies it.
checkout::TillRefund required(std::string id, std::string method, std::string amount, std::string currency = "") {
  return {.PaymentID = std::move(id), .Method = std::move(method), .Amount = std::move(amount),
          .Currency = std::move(currency), .Status = "required", .Reference = {}, .ConfirmedBy = {}, .ConfirmedAt = {}};
}

// Equal requester and decider IDs produce a withdrawal, different ones a rejection or approval by
// someone else. An empty deciderName checks the titles that leave the decider out.
VoidRecord decided(std::string status, std::string requester, std::string decider, std::string deciderName) {
  VoidRecord record = orderVoid("synced", std::move(status));
  record.Wire = checkout::VoidWire{};
  // Fills the backend's person only; the record's own RequestedBy, which requesterName reads,
  // stays empty.
  record.Wire->RequestedBy = checkout::VoidPerson{.ID = std::move(requester), .Name = "Ada"};
  record.Wire->DecidedBy = checkout::VoidPerson{.ID = std::move(decider), .Name = std::move(deciderName)};
  return record;
}

TEST(DescribeVoidTest, EveryRowOfTheTable) {
  // Takes the record by value, applies one change and hands it back, so a builder call can be
  // adjusted inside the table and no row affects another.
  auto with = [](VoidRecord record, auto change) {
    change(record);
    return record;
  };
  struct Case {
    const char* name;
    VoidRecord record;
    VoidNotice want;
  };
  // The expected notices list title, message, tone and clearable in that order. Matched against
  // describeVoid, the tones are 0 for info, 1 for success, 2 for warning and 3 for danger. Rows
  // that share a phase differ in the one field that picks the branch, such as Error for
  // queued_offline or Attempts for sending.
  const Case cases[] = {
      {"stranded, owed cash before the cause",
       withCashOwed(orderVoid("stranded")),
       {"Void not recorded in Quarn · Order 1042",
        "Return $12.5 cash to the customer. Quarn cannot find this sale in the store it was rung up in. The till "
        "already voided this sale and will not send it again; tell a manager.",
        3, false}},
      {"queued offline with an error",
       with(orderVoid("queued_offline"), [](VoidRecord& r) { r.Error = "  store closed "; }),
       {"Void not accepted yet · Order 1042",
        "store closed The till already voided this sale; tell a manager. It will keep trying to send it.", 3, false}},
      {"queued offline, cash owed",
       withCashOwed(orderVoid("queued_offline")),
       {"Order 1042 voided",
        "Return $12.5 cash to the customer. Voided offline. It will sync when the till is back online.", 2, false}},
      {"queued offline, nothing owed",
       orderVoid("queued_offline"),
       {"Order 1042 voided", "Voided offline. It will sync when the till is back online.", 1, false}},
      {"queued request of a tab",
       with(orderVoid("queued_request"), [](VoidRecord& r) { r.Kind = "tab"; r.OrderNumber = "7"; }),
       {"Cancel pending approval · Tab 7", "Will ask for approval when back online.", 2, false}},
      {"queued request held for its requester",
       with(orderVoid("queued_request"), [](VoidRecord& r) { r.Held = true; r.RequestedEmail = "ada@example.com"; }),
       {"Void request queued · Order 1042", "Will send when ada@example.com signs in.", 2, false}},
      {"sending",
       orderVoid("sending"),
       {"Checking with the server… · Order 1042", "Not confirmed yet. Do not hand back any money.", 0, false}},
      {"sent without an answer",
       with(orderVoid("sending"), [](VoidRecord& r) { r.Attempts = 1; }),
       {"Void not confirmed yet · Order 1042",
        "The server has not confirmed it. It will be checked again. Do not hand back any money.", 2, false}},
      {"a tab cancel sent without an answer, held for its requester",
       with(orderVoid("sending"), [](VoidRecord& r) {
         // Kind changes both the subject and the title, giving "Cancel not confirmed yet · Tab 7"
         // instead of the "Void" wording.
         r.Kind = "tab";
         r.OrderNumber = "7";
         // Any count other than 0 takes the unanswered branch; 2 shows that it is not tied to the
         // first attempt.
         r.Attempts = 2;
         // Being held replaces the whole message, so the warning against handing back money is not
         // expected in this row.
         r.Held = true;
         r.RequestedBy = "Ada";
       }),
       {"Cancel not confirmed yet · Tab 7", "Will send when Ada signs in.", 2, false}},
      {"failed after an offline void",
       with(orderVoid("synced", "failed"), [](VoidRecord& r) { r.Offline = true; }),
       {"Void failed · Order 1042",
        "Quarn could not finish it. The till already voided it. Quarn recorded the cash returned and asked a "
        "manager to review it.",
        3, true}},
      {"pending approval",
       with(orderVoid("synced", "pending_approval"), [](VoidRecord& r) { r.ReasonCode = "wrong_items"; }),
       {"Waiting for approval · Order 1042", "Reason: Wrong items rung up", 0, false}},
      {"pending approval, unknown reason code",
       with(orderVoid("synced", "pending_approval"), [](VoidRecord& r) { r.ReasonCode = "spilt"; }),
       {"Waiting for approval · Order 1042", "Reason: spilt", 0, false}},
      {"pending approval after an offline void",
       with(orderVoid("synced", "pending_approval"), [](VoidRecord& r) { r.Offline = true; }),
       {"Waiting for approval · Order 1042",
        "Voided here while offline. The cash is already back with the customer; a manager must approve or reject it.",
        0, false}},
      {"approved",
       orderVoid("synced", "approved"),
       {"Waiting for approval · Order 1042", "Approved. Finishing the void…", 0, false}},
      {"withdrawn by its requester",
       decided("rejected", "u-1", "u-1", "Ada"),
       {"Void withdrawn · Order 1042", "Order 1042 stands.", 0, true}},
      {"rejected by a manager with a note",
       with(decided("rejected", "u-1", "u-2", "Grace"), [](VoidRecord& r) { r.Wire->DecisionNote = " keep it "; }),
       {"Void rejected by Grace: keep it", "Order 1042 stands.", 2, true}},
      {"rejected tab after the cash went back",
       with(decided("rejected", "u-1", "", ""), [](VoidRecord& r) { r.Offline = true; }),
       {"Void rejected", "Order 1042 stands in Quarn, but the till already returned the cash. A manager has it to review.",
        2, true}},
      {"completed tab approved by a manager",
       with(decided("completed", "u-1", "u-2", "Grace"),
            [](VoidRecord& r) { r.Kind = "tab"; r.Wire->ApprovalMode = "manager"; }),
       {"Tab 1042 cancelled", "Approved by Grace. The kitchen will get a cancel ticket.", 1, true}},
      {"completed order approved by a manager",
       with(decided("completed", "u-1", "u-2", "Grace"), [](VoidRecord& r) { r.Wire->ApprovalMode = "manager"; }),
       {"Order 1042 voided", "Approved by Grace.", 1, true}},
      {"completed, a card refund owed",
       completedWithRefunds({required("p-2", "card", "20", "EUR")}),
       {"Order 1042 voided", "Refund €20 to the customer's card, then confirm.", 2, false}},
      {"an unknown status",
       orderVoid("synced", "odd"),
       {"Void · Order 1042", "odd", 0, true}},
  };
  // The case name is printed on failure, since the loop would otherwise not show which row broke.
  for (const Case& c : cases) EXPECT_EQ(describeVoid(c.record), c.want) << c.name;
}

// Goes through the title, because the "sending" phase puts the subject at its end unchanged. The
// rows cover a number that already starts with "Tab ", a number found only on the target, and none
// at all, where the bare word "Tab" or "Order" remains with no trailing space.
TEST(DescribeVoidTest, SubjectNamesTheTabOnce) {
  struct Case {
    std::string kind, number, targetNumber, subjectTitle;
  };
  const Case cases[] = {
      {"tab", "Tab 7", "", "Checking with the server… · Tab 7"},
      {"tab", "", "", "Checking with the server… · Tab"},
      {"tab", "", "Tab 3", "Checking with the server… · Tab 3"},
      {"order", "", "88", "Checking with the server… · Order 88"},
      {"order", "", "", "Checking with the server… · Order"},
  };
  for (const Case& c : cases) {
    VoidRecord record = orderVoid("sending");
    record.Kind = c.kind;
    record.OrderNumber = c.number;
    // Set for each row, even when empty, so the fallback is exercised only where the record's own
    // number is missing.
    record.Target.OrderNumber = c.targetNumber;
    EXPECT_EQ(describeVoid(record).title, c.subjectTitle) << c.kind << " " << c.number << " " << c.targetNumber;
  }
}

// Checks owedText alone, without the notice around it: the sentence for each method, the order of
// the legs, and which currency each one prints.
TEST(OwedTextTest, MethodsAndCurrencies) {
  struct Case {
    const char* name;
    VoidRecord record;
    std::string want;
  };
  // In the mixed row the first leg names GBP and prints "£5", while the other three name nothing
  // and take the backend's EUR. In the last row neither names one, so the sale's USD gives "$9".
  // Sentences are joined by a single space in the order of the legs.
  const Case cases[] = {
      {"nothing owed", orderVoid("synced", "completed"), ""},
      {"offline cash in the sale's currency", withCashOwed(orderVoid("queued_offline")),
       "Return $12.5 cash to the customer."},
      {"each method, the leg's currency first, then the backend's",
       completedWithRefunds({required("a", "card", "5", "GBP"), required("b", "transfer", "6"),
                             required("c", "voucher", "7"), required("d", "cash", "8")},
                            "EUR"),
       "Refund £5 to the customer's card, then confirm. Refund €6 to the customer by transfer, then confirm. "
       "Refund €7 to the customer, then confirm. Return €8 cash to the customer."},
      {"the sale's currency when neither the leg nor the backend names one",
       completedWithRefunds({required("a", "cash", "9")}), "Return $9 cash to the customer."},
  };
  for (const Case& c : cases) EXPECT_EQ(owedText(c.record), c.want) << c.name;
}

TEST(VoidTextsTest, PlainErrorsRequestersAndRoles) {
  // Success has no error text, so callers can pass a status without testing it first.
  EXPECT_EQ(plainVoidError(Status{}), "");
  // The text is trimmed before its first letter is raised; otherwise the leading spaces would hide
  // the letter.
  EXPECT_EQ(plainVoidError(Error("  this order is already cancelled ")), "This order is already cancelled");
  // A blank error must still tell staff something, so white space alone yields the general
  // sentence.
  EXPECT_EQ(plainVoidError(Error("   ")), "Something went wrong. Try again.");
  // The first letter takes two bytes in UTF-8, so raising only the first byte as ASCII would leave
  // it small.
  EXPECT_EQ(plainVoidError(Error("élan lost")), "Élan lost");

  VoidRecord record;
  EXPECT_EQ(requesterName(record), "the cashier who asked");
  record.RequestedEmail = "ada@example.com";
  EXPECT_EQ(requesterName(record), "ada@example.com");
  // The email is still set at this point, which proves that the name takes precedence and that its
  // spaces are cut.
  record.RequestedBy = " Ada ";
  EXPECT_EQ(requesterName(record), "Ada");

  // Letter case is ignored, and "manager" counts when it is only part of the role's name.
  for (std::string_view role : {"Store MANAGER", "owner", "SysAdmin"}) EXPECT_TRUE(isManagerRole(role)) << role;
  // An empty role must not pass as a manager, since the tab dialog drops its approval notice for
  // managers.
  for (std::string_view role : {"cashier", "", "supervisor"}) EXPECT_FALSE(isManagerRole(role)) << role;
}

}  // namespace
}  // namespace qb::register_panel
