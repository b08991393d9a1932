/*
 * Pins the cashier's texts by comparing whole strings, so wording, separators and order are
 * checked together. The tests walk tables of inputs and expected words; EXPECT lets later rows run
 * after a failed one, and the streamed input or SCOPED_TRACE names the row that broke. One test
 * builds errors from reply bodies and passes them through ClassifyScheduledError, which ties
 * titles and details to the classification the counter uses. The time tests share one PlanZones
 * between rows, so a zone named again is served from its map. They need a system that knows
 * Africa/Lagos and America/New_York, or WAT, EST and EDT would not appear.
 */
#include "internal/ui/panels/incoming/plan_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/incoming_orders/plans/plan_records.h"
#include "internal/modules/incoming_orders/plans/scheduled_request.h"

namespace qb::incoming {
namespace {

using incoming_orders::ClassifyScheduledError;

TEST(PlanTextsTest, StatusesAndCodesReadAsSentences) {
  // "awaiting_PICKUP" stands for a status without wording of its own: the underscore becomes a
  // blank, the capitals are lowered and the first letter is raised. An empty status has to stay
  // empty, so that a label joined from several parts leaves it out.
  const struct {
    std::string_view status, text;
  } executions[] = {
      {"ready", "Ready for pickup"},
      {"queued", "Sent to the kitchen"},
      {"no_show", "Missed"},
      {"exception", "Needs a manager"},
      {"preparing", "Being prepared"},
      {"processing", "Being prepared"},
      {"unreleased", "Not sent to the kitchen yet"},
      {"handed_over", "Handed over"},
      {"awaiting_PICKUP", "Awaiting pickup"},
      {"", ""},
  };
  for (const auto& c : executions) EXPECT_EQ(executionText(c.status), c.text) << c.status;

  // An unknown code, unlike an unknown status, ends in an instruction: "kitchen_offline" becomes
  // words plus "Ask a manager." These sentences are separate from the refusal titles:
  // "payment_pending" reads "still going through" here, but "hasn't been paid for yet" as the code
  // of a refused action.
  const struct {
    std::string_view code, text;
  } exceptions[] = {
      {"customer_skip", "The customer skipped this meal."},
      {"paid_exception", "A manager needs to check this payment before handover."},
      {"release_failed", "The kitchen ticket couldn't be sent. Ask a manager."},
      {"routine_paused", "The customer's routine is paused, so this meal is on hold."},
      {"payment_pending", "The customer's payment is still going through."},
      {"funding_required", "This meal hasn't been paid for yet."},
      {"payment_refunded", "This meal was refunded. Don't hand it over."},
      {"routine_replaced", "This meal was replaced by a newer booking."},
      {"acknowledgement_required", "The kitchen hasn't accepted this meal yet."},
      {"legacy_confirmation_required", "The customer needs to confirm this meal again in their app."},
      {"kitchen_offline", "Kitchen offline. Ask a manager."},
  };
  for (const auto& c : exceptions) EXPECT_EQ(exceptionText(c.code), c.text) << c.code;
}

TEST(PlanTextsTest, EveryRefusalCodeAndStatusHasItsTitle) {
  // Codes may share a title, as "invalid_resolution" and "resolution_expired" do, so a change of
  // wording can touch more than one row.
  const struct {
    std::string_view code, title;
  } codes[] = {
      {"paused", "This meal plan is paused."},
      {"expired", "This meal plan has expired."},
      {"cancelled", "This meal was cancelled."},
      {"not_ready", "The kitchen hasn't marked this meal ready yet."},
      {"unavailable", "That item isn't available right now."},
      {"invalid_selection", "That item isn't available right now."},
      {"invalid_pass", "This pass isn't valid here. It may have expired or belong to another branch."},
      {"branch_closed", "The branch is closed for this time."},
      {"cutoff_passed", "It's too late to change this meal."},
      {"service_window_passed", "It's too late to change this meal."},
      {"payment_pending", "This meal hasn't been paid for yet."},
      {"funding_required", "This meal hasn't been paid for yet."},
      {"version_conflict", "Someone else just changed this meal. Tap Check again to see the latest."},
      {"insufficient_units", "No meals left on this plan."},
      {"invalid_resolution", "This pass check has expired. Tap Check again or scan the pass again."},
      {"resolution_expired", "This pass check has expired. Tap Check again or scan the pass again."},
      {"idempotency_conflict", "This till sent a mismatched request. Nothing changed; try again."},
      {"invalid_idempotency_key", "This till sent a mismatched request. Nothing changed; try again."},
      {"wait_confirmation_required", "Ask the customer to accept the wait first."},
      {"identity_attestation_required", "A manager must check the customer's ID and say how."},
      {"recipient_confirmation_required", "Confirm who is collecting before handing over."},
  };
  // Status 403 has a title of its own, so a code missing from the lookup would show up here as the
  // permission text rather than as "fallback".
  for (const auto& c : codes) {
    // The code wins over the status.
    EXPECT_EQ(failureTitle({.Status = 403, .Code = std::string(c.code)}, "fallback"), c.title) << c.code;
  }
  // Without a code the status decides, and it comes before the message: "server words" must not
  // become the title of any of these rows.
  const struct {
    int status;
    std::string_view title;
  } statuses[] = {
      {401, "Your sign-in has expired. Sign in again."},
      {403, "You don't have permission to do this. Ask a manager."},
      {404, "Couldn't find that meal plan or order at this branch."},
      {429, "Too many checks in a minute. Wait a moment and try again."},
  };
  for (const auto& c : statuses) {
    EXPECT_EQ(failureTitle({.Status = c.status, .Message = "server words"}, "fallback"), c.title) << c.status;
  }
}

// Errors as the service returns them, through the classification the
// counter uses: the backend's message is shown once, as title or detail.
TEST(PlanTextsTest, AFailureShowsTheBackendsWordsOnceAndFallsBackWithoutAReply) {
  // The rows go down the order of the title's sources. A known code leaves the message free to be
  // the detail; an unknown code on a 400 lets the trimmed message become the title, so the detail
  // is empty. With neither a known code nor a message, the title falls back while the detail stays
  // empty, because a reply did arrive. The detail's fallback appears only in the last row, where
  // the error is no API reply.
  const struct {
    const char* name;
    Error error;
    std::string_view title, detail;
  } cases[] = {
      {"a code and a message",
       connect::NewAPIError(409, R"({"code":"version_conflict","message":"Occurrence changed at 12:01"})", "", "POST"),
       "Someone else just changed this meal. Tap Check again to see the latest.", "Occurrence changed at 12:01"},
      {"a status alone", connect::NewAPIError(403, "{}", "", "POST"),
       "You don't have permission to do this. Ask a manager.", ""},
      {"an unknown code with a message",
       connect::NewAPIError(400, R"({"code":"odd","message":"  Pass belongs to Ikeja  "})", "", "POST"),
       "Pass belongs to Ikeja", ""},
      {"a detail in place of a message", connect::NewAPIError(422, R"({"detail":"Bad slot"})", "", "POST"),
       "Bad slot", ""},
      {"an unknown code, no message", connect::NewAPIError(422, R"({"code":"odd"})", "", "POST"), "Couldn't check in",
       ""},
      {"no reply", Error("context deadline exceeded"), "Couldn't check in", "Check the connection and try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const incoming_orders::ScheduledErrorClass failure = ClassifyScheduledError(c.error);
    // The two calls get different fallback texts, so a title that took the detail's fallback, or
    // the reverse, would fail.
    EXPECT_EQ(failureTitle(failure, "Couldn't check in"), c.title);
    EXPECT_EQ(failureDetail(failure, "Check the connection and try again."), c.detail);
  }
}

TEST(PlanTextsTest, BlockersAsACodeAnObjectOrNeither) {
  // The keys are tried in the order message, detail, code, and an empty string counts as absent:
  // the third row skips "" and shows "Needs ID". A code goes through the same wording as
  // exceptionText. A message that is a number, JSON that is neither string nor object, and text
  // that does not parse all end in the same general sentence, so a blocker is never shown blank.
  const struct {
    std::string_view json, text;
  } cases[] = {
      {R"("routine_paused")", "The customer's routine is paused, so this meal is on hold."},
      {R"({"message":"Collect at the side door","detail":"x","code":"paused"})", "Collect at the side door"},
      {R"({"message":"","detail":"Needs ID","code":"paused"})", "Needs ID"},
      {R"({"code":"kitchen_offline"})", "Kitchen offline. Ask a manager."},
      {R"({"message":7})", "This meal needs a manager. Tap Check again for the latest."},
      {"42", "This meal needs a manager. Tap Check again for the latest."},
      {"not json", "This meal needs a manager. Tap Check again for the latest."},
  };
  for (const auto& c : cases) EXPECT_EQ(planBlocker(c.json), c.text) << c.json;
}

TEST(PlanTextsTest, TheSummaryLineSaysWhatIsShownAndWhatIsLeft) {
  // Table rows hold a pointer to this meal, so it is declared before the table and outlives it.
  incoming_orders::PlanOccurrence standing{.ServiceKind = "standing_order", .ExecutionStatus = "ready"};
  // Each part shows up only when its source is there. A subscription without booked units or a
  // use-by date gives just "1 meal left", and the no-meal sentence needs both the subscription and
  // the shown meal to be missing. Zero units still print, in the plural: "0 meals left".
  const struct {
    const char* name;
    std::optional<incoming_orders::PlanSubscription> subscription;
    const incoming_orders::PlanOccurrence* shown;
    std::string_view line;
  } cases[] = {
      {"nothing", std::nullopt, nullptr, "No meal booked for now"},
      {"a standing order", std::nullopt, &standing, "Ready for pickup · Standing order"},
      {"one left", incoming_orders::PlanSubscription{.AvailableUnits = 1}, nullptr, "1 meal left"},
      {"all of it", incoming_orders::PlanSubscription{.AvailableUnits = 0, .ReservedUnits = 2, .UseByDate = "2026-03-07"},
       &standing, "Ready for pickup · Standing order · 0 meals left · 2 booked · use by 7 Mar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summaryLine({.Subscription = c.subscription}, c.shown), c.line);
  }
}

TEST(PlanTextsTest, LabelsOfItemsExtrasSubscribersAndMeals) {
  // A whole quantity loses its zeros, "2.000" to "2", while "1.500" below keeps its digits as
  // written. An option shows its count even when it is 1, with the group's name in front if it has
  // one, and the blank third option leaves no stray separator.
  const incoming_orders::PlanItem rice{
      .OptionLabels = {{.Name = "Chicken", .GroupName = "Protein", .Quantity = incoming_orders::FlexString("1")},
                       {.Name = "Extra pepper", .Quantity = incoming_orders::FlexString("2")},
                       {}},
      .Notes = "No onions",
      .Quantity = "2.000",
      .Unit = "portion",
      .Name = "Jollof rice",
      .Allergens = {"gluten", "soy"},
      .AllergenInformationStatus = "provided"};
  EXPECT_EQ(planItemLabel(rice),
            "2 portion · Jollof rice · Protein: 1 Chicken · 2 Extra pepper · No onions · Allergens: gluten, soy");
  // An empty allergen list means "none declared" only when the status is "provided". The next case
  // has no status and must say the information is unavailable, since an absent answer must not
  // read as an absence of allergens. This case also takes its name from NameSnapshot, as Name is
  // empty.
  EXPECT_EQ(planItemLabel({.Quantity = "1.500", .Unit = "kg", .NameSnapshot = "Beans",
                           .AllergenInformationStatus = "provided"}),
            "1.500 kg · Beans · No allergens declared");
  EXPECT_EQ(planItemLabel({.Quantity = "1", .Unit = "plate", .Name = "Soup"}),
            "1 plate · Soup · Allergen information unavailable");

  // A count of one is left out, however it is written ("1.00", "1.000"), and so is a missing
  // count. "2.00" shortens to "2", but "2.50" is kept as sent. The amount gets thousands
  // separators, "1000.00" to "₦1,000.00", and an empty amount drops the price together with its
  // separator.
  const struct {
    std::string_view quantity, amount, label;
  } extras[] = {
      {"1.00", "", "Plantain"},
      {"1.000", "500.00", "Plantain · ₦500.00"},
      {"2.00", "1000.00", "2 × Plantain · ₦1,000.00"},
      {"2.50", "", "2.50 × Plantain"},
      {"", "", "Plantain"},
  };
  for (const auto& c : extras) {
    EXPECT_EQ(extraLabel({.Name = "Plantain",
                          .Quantity = incoming_orders::FlexString(std::string(c.quantity)),
                          .Amount = {.Amount = incoming_orders::FlexString(std::string(c.amount)), .Currency = "NGN"}}),
              c.label)
        << c.quantity;
  }

  // The phone hint is the last four digits: "+234 801 234 5678" gives "•••5678". A number as short
  // as "12" shows dots alone, because its digits would reveal all of it, and no number gives no
  // hint. Without a customer the label starts at the plan.
  const struct {
    std::optional<incoming_orders::PlanCustomer> customer;
    std::int64_t units;
    bool paused;
    std::string_view label;
  } subscribers[] = {
      {incoming_orders::PlanCustomer{.Name = "Ada Obi", .PhoneNumber = "+234 801 234 5678"}, 3, false,
       "Ada Obi · •••5678 · Lunch Plan · 3 meals left"},
      {incoming_orders::PlanCustomer{.Name = "Tunde", .PhoneNumber = "12"}, 1, true,
       "Tunde · ••• · Lunch Plan · 1 meal left · paused"},
      {incoming_orders::PlanCustomer{.Name = "Musa"}, 0, false, "Musa · Lunch Plan · 0 meals left"},
      {std::nullopt, 2, false, "Lunch Plan · 2 meals left"},
  };
  for (const auto& c : subscribers) {
    EXPECT_EQ(subscriberLabel({.Customer = c.customer, .Plan = {"Lunch Plan"}, .AvailableUnits = c.units,
                               .Paused = c.paused}),
              c.label);
  }

  PlanZones zones;
  // Lagos is one hour ahead of UTC, so 11:30Z reads 12:30. The blank item in the middle must not
  // leave a double comma, and the last one is named by its snapshot.
  const incoming_orders::PlanOccurrence meal{.FulfillmentStartAt = "2026-03-05T11:30:00Z",
                                             .Timezone = "Africa/Lagos",
                                             .ExecutionStatus = "queued",
                                             .Items = {{.Name = "Jollof rice"}, {}, {.NameSnapshot = "Moi moi"}}};
  EXPECT_EQ(occurrenceChoice(meal, zones), "Thu 5 Mar, 12:30 WAT · Jollof rice, Moi moi · Sent to the kitchen");
  // A meal with nothing filled in gives an empty label, not bare separators.
  EXPECT_EQ(occurrenceChoice({}, zones), "");
}

// Lagos is ahead of UTC, New York behind it; an unknown or empty zone shows
// the offset the time was written with.
TEST(PlanTextsTest, TimesShowInTheRecordsZoneOrTheWrittenOffset) {
  PlanZones zones;
  // The zone can move the date as well as the hour: 03:30Z on 5 July is 23:30 on Saturday 4 July
  // in New York, four hours behind in summer, while the March row is five behind. Fractions of a
  // second are accepted and not shown. A written offset prints as digits, "-0430", but a "Z"
  // prints as UTC.
  const struct {
    std::string_view time, zone, full, clock;
  } times[] = {
      {"2026-03-05T11:30:00Z", "Africa/Lagos", "Thu 5 Mar, 12:30 WAT", "12:30"},
      {"2026-03-05T11:30:00.250Z", "America/New_York", "Thu 5 Mar, 06:30 EST", "06:30"},
      {"2026-07-05T03:30:00Z", "America/New_York", "Sat 4 Jul, 23:30 EDT", "23:30"},
      {"2026-03-05T12:30:00+01:00", "", "Thu 5 Mar, 12:30 +0100", "12:30"},
      {"2026-03-05T07:00:00-04:30", "Mars/Olympus", "Thu 5 Mar, 07:00 -0430", "07:00"},
      {"2026-03-05T11:30:00Z", "", "Thu 5 Mar, 11:30 UTC", "11:30"},
      {"tomorrow noon", "Africa/Lagos", "tomorrow noon", "tomorrow noon"},
  };
  for (const auto& c : times) {
    EXPECT_EQ(planTime(c.time, c.zone, zones), c.full) << c.time << " in " << c.zone;
    EXPECT_EQ(planClock(c.time, c.zone, zones), c.clock) << c.time << " in " << c.zone;
  }

  // Whether the ends share a day is decided in the shown zone, not in UTC. 22:30Z to 23:30Z is one
  // UTC day, yet in Lagos it runs from 23:30 to 00:30 the next day, so both ends are written in
  // full. A start that is no time comes back as it was, even beside a good end.
  const struct {
    std::string_view start, end, zone, window;
  } windows[] = {
      {"2026-03-05T11:00:00Z", "2026-03-05T12:00:00Z", "Africa/Lagos", "Thu 5 Mar, 12:00–13:00 WAT"},
      {"2026-03-05T22:30:00Z", "2026-03-05T23:30:00Z", "Africa/Lagos",
       "Thu 5 Mar, 23:30 WAT – Fri 6 Mar, 00:30 WAT"},
      // The same instants fall on one day in New York.
      {"2026-03-05T22:30:00Z", "2026-03-05T23:30:00Z", "America/New_York", "Thu 5 Mar, 17:30–18:30 EST"},
      {"2026-03-05T23:30:00+01:00", "2026-03-06T00:30:00+01:00", "", "Thu 5 Mar, 23:30 +0100 – Fri 6 Mar, 00:30 +0100"},
      {"2026-03-05T12:00:00+01:00", "2026-03-05T13:00:00+01:00", "Nowhere/Else", "Thu 5 Mar, 12:00–13:00 +0100"},
      {"2026-03-05T11:00:00Z", "soon", "Africa/Lagos", "Thu 5 Mar, 12:00 WAT"},
      {"later", "2026-03-05T11:00:00Z", "Africa/Lagos", "later"},
  };
  for (const auto& c : windows) {
    EXPECT_EQ(planWindow(c.start, c.end, c.zone, zones), c.window) << c.start << " – " << c.end << " in " << c.zone;
  }

  // The date has to exist and be zero-padded: "2026-02-30" has the right shape but names no day,
  // and "2026-3-7" lacks the zeros, so both come back unchanged. The shown day drops its leading
  // zero.
  const struct {
    std::string_view date, shown;
  } dates[] = {{"2026-03-07", "7 Mar"}, {"2026-12-25", "25 Dec"}, {"2026-02-30", "2026-02-30"},
               {"07/03/2026", "07/03/2026"}, {"2026-3-7", "2026-3-7"}, {"", ""}};
  for (const auto& c : dates) EXPECT_EQ(useBy(c.date), c.shown) << c.date;
}

TEST(PlanTextsTest, SmallHelpers) {
  // Blank texts are dropped after trimming, so "  " adds no separator of its own.
  EXPECT_EQ(joinNonEmpty(" · ", {" a ", "", "  ", "b"}), "a · b");
  EXPECT_EQ(joinNonEmpty(", ", {}), "");

  // White space includes the no-break blank U+00A0, and letter case goes beyond ASCII. The Greek
  // pair ends in two forms of small sigma, which plain lower-casing would keep apart. A blank
  // inside a name still counts, so "Ada Obi" is not "AdaObi". Two empty names are equal, so a
  // caller that needs a real name must check for emptiness itself, as the handover does.
  const struct {
    std::string_view a, b;
    bool same;
  } names[] = {
      {"Ada  Obi", " ada obi ", true},
      {"ADA\tOBI", "ada\u00a0obi", true},
      {"\u00c9mile Zol\u00e1", "\u00e9MILE ZOL\u00c1", true},
      {"\u03a3\u03bf\u03c6\u03af\u03b1\u03c2", "\u03c3\u03bf\u03c6\u03af\u03b1\u03c3", true},
      {"Ada Obi", "AdaObi", false},
      {"Chioma", "Chiamaka", false},
      {"", "  ", true},
  };
  for (const auto& c : names) EXPECT_EQ(sameName(c.a, c.b), c.same) << c.a << " / " << c.b;

  // An existing full stop is not doubled, a first letter of more than one byte is upper-cased
  // whole, and empty text stays empty instead of becoming a lone ".".
  const struct {
    std::string_view text, sentence;
  } sentences[] = {{"  needs a manager ", "Needs a manager."}, {"done.", "Done."}, {"\u00e9lan", "\u00c9lan."}, {"", ""}};
  for (const auto& c : sentences) EXPECT_EQ(sentenceCase(c.text), c.sentence) << c.text;
}

}  // namespace
}  // namespace qb::incoming
