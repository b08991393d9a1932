/*
 * Pins the wording and error flag shown for a finished station fan-out, and the batch a reprint
 * leaves behind. Both tests are tables: a loop runs the function under test on each row and
 * compares the result field by field. The first table calls formatStationReprintMessage directly;
 * the second goes through payment_panel::StationReprintOutcomeOf, whose input is a Result and so
 * can also be an engine error.
 */
#include "internal/ui/panels/sale_texts/reprint_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/panels/payment/payment_wizard.h"

namespace qb::sale_texts {
namespace {

// BatchID is filled in for every result built here, so a case about a fan-out that made no batch
// has to clear it afterwards.
checkout::StationFanOutResult Counts(int submitted, int skipped, int relayed, int failedOver, std::string reason = "",
                                     std::vector<std::string> errors = {}) {
  // Designated initialisers must follow the struct's declaration order, which is why Reason and
  // Errors stand between the counts here but come last in the parameters.
  return {.Submitted = submitted,
          .Skipped = skipped,
          .Reason = std::move(reason),
          .Errors = std::move(errors),
          .Relayed = relayed,
          .FailedOver = failedOver,
          .BatchID = "reprint-1-o1"};
}

TEST(StationReprintMessageTest, CountsReasonsAndErrorsInWords) {
  struct Case {
    const char* name;
    checkout::StationFanOutResult result;
    std::string text;
    bool isError;
  };
  // While relayed and failedOver are both zero, the text speaks of queued tickets and may add the
  // reason or the first error. Once either is above zero, it lists the non-zero counts by place
  // and leaves reason and errors out. A row is an error when a ticket was skipped or failed over,
  // or when none was submitted or relayed: Counts(1, 1, 2, 1) yields all four parts and true.
  const std::vector<Case> cases = {
      {"one here", Counts(1, 0, 0, 0), "Queued 1 station ticket", false},
      {"several here", Counts(3, 0, 0, 0), "Queued 3 station tickets", false},
      {"some skipped, first error", Counts(2, 1, 0, 0, "", {"Bar: no paper", "Grill: jammed"}),
       "Queued 2, skipped 1 — Bar: no paper", true},
      {"some skipped, no error text", Counts(2, 1, 0, 0), "Queued 2, skipped 1", true},
      {"nothing at all", Counts(0, 0, 0, 0), "No station tickets queued: Nothing to print", true},
      {"nothing, the errors say why", Counts(0, 2, 0, 0, "", {"Bar: no paper", "Grill: jammed"}),
       "No station tickets queued: Bar: no paper", true},
      {"nothing, the reason first", Counts(0, 2, 0, 0, "Cart has no items", {"Bar: no paper"}),
       "No station tickets queued: Cart has no items", true},
      {"here and relayed", Counts(2, 0, 1, 0), "Station tickets: 2 printing here, 1 sent to other tills", false},
      {"relayed only", Counts(0, 0, 1, 0), "Station tickets: 1 sent to other tills", false},
      {"failed over and failed", Counts(0, 1, 0, 2), "Station tickets: 2 need reprinting here, 1 failed", true},
      {"failed over only is an error", Counts(0, 0, 0, 1), "Station tickets: 1 need reprinting here", true},
      {"every part, reason and errors unsaid", Counts(1, 1, 2, 1, "why", {"Bar: no paper"}),
       "Station tickets: 1 printing here, 2 sent to other tills, 1 need reprinting here, 1 failed", true},
      {"relayed beside a skip is an error", Counts(0, 1, 1, 0), "Station tickets: 1 sent to other tills, 1 failed",
       true},
  };
  for (const Case& c : cases) {
    // The checks below are the same lines for each row, so the trace is what tells which row
    // failed.
    SCOPED_TRACE(c.name);
    const StationReprintMessage said = formatStationReprintMessage(c.result);
    EXPECT_EQ(said.text, c.text);
    EXPECT_EQ(said.isError, c.isError);
  }
}

// What a station reprint stages: the engine's error keeps the batch, a
// fan-out that made no batch keeps it too, one that made one moves to it.
TEST(StationReprintOutcomeTest, MovesTheStripOnlyToABatchTheReprintMade) {
  struct Case {
    const char* name;
    Result<checkout::StationFanOutResult> reprint;
    payment_panel::StationReprintOutcome outcome;
  };
  checkout::StationFanOutResult unsent = Counts(0, 0, 0, 0, "No items in this order are routed to a station");
  // Without this the row would carry the batch that Counts fills in, and would no longer stand for
  // a fan-out that made none.
  unsent.BatchID.clear();
  const std::vector<Case> cases = {
      {"engine error", Fail("context deadline exceeded"), {"Reprint failed: context deadline exceeded", true, {}}},
      {"unsent", unsent, {"No station tickets queued: No items in this order are routed to a station", true, {}}},
      {"queued", Counts(2, 0, 0, 0), {"Queued 2 station tickets", false, "reprint-1-o1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const payment_panel::StationReprintOutcome got = payment_panel::StationReprintOutcomeOf(c.reprint);
    EXPECT_EQ(got.message, c.outcome.message);
    EXPECT_EQ(got.isError, c.outcome.isError);
    EXPECT_EQ(got.batch, c.outcome.batch);
  }
}

}  // namespace
}  // namespace qb::sale_texts
