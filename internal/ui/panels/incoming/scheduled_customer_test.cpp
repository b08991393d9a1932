/*
 * Checks what the customer view puts on screen for a served pass, and which controls it leaves
 * out. Most tests serve a pass, collect the visible texts and match them; others go on to press a
 * label and look at the panel's state. The rule for a meal's one action is tested on its own,
 * without a screen. The last test fills the journal before the panel opens, to see two earlier
 * actions retried separately.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/modules/incoming_orders/plans/pass_actions.h"
#include "internal/ui/panels/incoming/scheduled_view.h"
#include "internal/ui/panels/incoming/testing/action_fixture.h"

namespace qb::incoming {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;
using testing::ActionPath;
using testing::DoneJSON;
using testing::JsonReply;
using testing::MealPass;
using testing::OccurrenceJSON;
using testing::ResolutionJSON;
using testing::Shown;

class ScheduledCustomerTest : public testing::ActionTest {};

// Fixes the precedence by shrinking the allowed list: handover beats release, release beats
// check-in. The fourth row allows check-in for a meal already checked in and expects nothing.
TEST(NextOccurrenceActionTest, TheOneActionTheMealOffers) {
  const struct {
    std::vector<std::string> allowed;
    bool checkedIn;
    std::string_view action;
  } cases[] = {
      {{"check_in", "release", "handover"}, false, "handover"},
      {{"check_in", "release"}, false, "release"},
      {{"check_in"}, false, "check-in"},
      {{"check_in"}, true, ""},
      {{}, false, ""},
  };
  for (const auto& c : cases) {
    incoming_orders::PlanOccurrence meal;
    meal.AllowedActions = c.allowed;
    // Being set is what counts for the rule; the time itself isn't read.
    if (c.checkedIn) meal.CheckedInAt = "2026-03-05T11:50:00+01:00";
    EXPECT_EQ(nextOccurrenceAction(&meal), c.action) << ::testing::PrintToString(c.allowed);
  }
  EXPECT_EQ(nextOccurrenceAction(nullptr), "");
}

// One meal with nearly every detail at once, so that the lines which suppress each other meet:
// money due against money paid, the exception against its own blocker, and release against
// check-in.
TEST_F(ScheduledCustomerTest, TheMealInDetail) {
  Serve(MealPass(OccurrenceJSON(
      "occ-1", R"("check_in","release")",
      R"("location":"Hall B","instructions":"","items":[{"name":"Jollof rice","quantity":"1"}],)"
      R"("extras":[{"name":"Plantain","quantity":"2","amount":{"amount":"500.00","currency":"NGN"}}],)"
      R"("outstanding_amount":{"amount":"1500.00","currency":"NGN"},"paid_amount":{"amount":"3000.00","currency":"NGN"},)"
      R"("exception_code":"payment_pending","blockers":["payment_pending","funding_required"],)"
      R"("checked_in_at":"2026-03-05T11:50:00+01:00")")));
  const std::vector<std::string> texts = Texts();
  // The start of the window is matched as a prefix and the place as a suffix, since empty
  // instructions must add nothing after the hall.
  EXPECT_THAT(texts, Contains(::testing::StartsWith("Thu 5 Mar, 12:00")));
  EXPECT_THAT(texts, Contains(::testing::EndsWith(" · Hall B")));
  EXPECT_THAT(texts, Contains(::testing::HasSubstr("still to pay before handover.")));
  EXPECT_THAT(texts, Not(Contains(::testing::StartsWith("Paid "))));
  // The code comes as the exception and again as a blocker; a count of one shows that the second
  // was dropped, while the other blocker is still told below.
  EXPECT_EQ(std::ranges::count(texts, exceptionText("payment_pending")), 1) << "no repeat of the exception";
  EXPECT_THAT(texts, Contains(planBlocker(R"("funding_required")")));
  EXPECT_THAT(texts, Contains(::testing::StartsWith("Checked in Thu 5 Mar, 11:50")));
  EXPECT_THAT(texts, Contains(::testing::StartsWith("Extra: ")));
  EXPECT_THAT(texts, Contains("Send to kitchen")) << "release before check-in";
  EXPECT_THAT(texts, Not(Contains("Check in")));
  EXPECT_THAT(texts, Not(Contains("Meals on this pass"))) << "no other meal";
}

// The counterpart of the case above: with paid money and no amount due in the added members, the
// paid line appears.
TEST_F(ScheduledCustomerTest, PaidMoneyAndCheckIn) {
  Serve(MealPass(OccurrenceJSON("occ-1", R"("check_in")",
                                R"("paid_amount":{"amount":"3000.00","currency":"NGN"})")));
  EXPECT_THAT(Texts(), Contains(::testing::StartsWith("Paid ")));
  EXPECT_THAT(Texts(), Contains("Check in"));
}

TEST_F(ScheduledCustomerTest, OtherMealsOnThePass) {
  const std::string first = OccurrenceJSON("occ-1", R"("release")");
  const std::string second = OccurrenceJSON("occ-2", R"("handover")");
  // The pass lists one eligible meal and it is the one shown, so there is nothing to choose
  // between.
  Serve(MealPass(first, R"("eligible_occurrences":[)" + first + "]"));
  EXPECT_FALSE(Shows("Meals on this pass")) << "the one shown only";

  Press("Next customer");
  Serve(MealPass(first, R"("eligible_occurrences":[)" + first + "," + second + "]"));
  EXPECT_TRUE(Shows("Meals on this pass"));
  const std::vector<std::string> texts = Texts();
  const auto& eligible = Screen().resolution->EligibleOccurrences;
  // The expected labels come from the same function the view uses, so the test pins the "Showing ·
  // " mark and not the wording of the choice.
  EXPECT_THAT(texts, Contains("Showing · " + occurrenceChoice(eligible[0], Screen().zones)));
  const std::string label = occurrenceChoice(eligible[1], Screen().zones);
  ASSERT_THAT(texts, Contains(label));
  // Pressing the other meal brings it into view. It allows a handover, so the question about who
  // collects proves that the actions changed along with it.
  Press(label);
  EXPECT_EQ(Screen().occurrence->ID, "occ-2");
  EXPECT_TRUE(Shows("Who is collecting?"));
}

// A single channel is named in plain text and is not thereby picked. The pass has no default
// channel id, so the sending is refused even with the box ticked.
TEST_F(ScheduledCustomerTest, OneChannelIsShownAsCollectAt) {
  Serve(ResolutionJSON(
      R"("subscription":{"id":"sub-1","version":7},"allowed_actions":["walk_in"],)"
      R"("fulfillment_channels":[{"id":11,"name":"Front counter","location":"Ground floor"}],)"
      R"("estimated_ready_at":"2026-03-05T11:40:00Z","timezone":"Africa/Lagos",)"
      R"("eligible_selections":[{"selection_id":"fixed:1","name":"Rice","available":true}])"));
  EXPECT_TRUE(Shows("Collect at Front counter · Ground floor"));
  EXPECT_FALSE(Shows("Selected · Front counter · Ground floor"));
  // The ready time is the pass's own here, as the channel has none: 11:40Z in the pass's zone is
  // 12:40.
  Press("Customer is happy to wait until about 12:40");
  Act("Send to kitchen");
  EXPECT_EQ(Banner().first, "Pick where they'll collect and confirm they're happy to wait.")
      << "no default channel came back";
}

// The default id 11 belongs to the first channel, so index 0 starts as the pick; pressing the
// second label moves it to index 1.
TEST_F(ScheduledCustomerTest, TwoChannelsArePicked) {
  Serve(ResolutionJSON(
      R"("subscription":{"id":"sub-1","version":7},"allowed_actions":["walk_in"],)"
      R"("fulfillment_channels":[{"id":11,"name":"Front counter"},{"id":12,"name":"Back door"}],)"
      R"("default_fulfillment_channel_id":11,"estimated_ready_at":"2026-03-05T11:40:00Z",)"
      R"("eligible_selections":[{"selection_id":"fixed:1","name":"Rice","available":true}])"));
  EXPECT_TRUE(Shows("Selected · Front counter"));
  Press("Back door");
  EXPECT_EQ(Screen().channel, 1);
  EXPECT_TRUE(Shows("Selected · Back door"));
  // A second one would be the closing button, which the view leaves out when it draws a walk-in.
  EXPECT_EQ(std::ranges::count(Texts(), "Next customer"), 1) << "the walk-in stands in for the bottom one";
}

// Release and walk-in carry the same words, so the count of two shows that both are on screen. It
// doesn't tell the two styles apart.
TEST_F(ScheduledCustomerTest, TheWalkInButtonIsSecondaryBesideTheMealsAction) {
  Serve(MealPass(OccurrenceJSON("occ-1", R"("release")"),
                 R"("subscription":{"id":"sub-1","version":7},"allowed_actions":["walk_in"],)"
                 R"("eligible_selections":[{"selection_id":"fixed:1","name":"Rice","available":true}])"));
  std::vector<std::string> texts = Texts();
  EXPECT_EQ(std::ranges::count(texts, "Send to kitchen"), 2) << "the meal's and the walk-in's";
  EXPECT_EQ(std::ranges::count(texts, "Next customer"), 1) << "only the header's";
}

TEST_F(ScheduledCustomerTest, TwoUnconfirmedActionsEachWithAWorkingRetry) {
  // Rows are saved straight into the cache before the panel opens, as if an earlier session had
  // ended without an answer. They carry the staff and store ids the journal is read for.
  for (const char* id : {"occ-1", "occ-2"}) {
    incoming_orders::PlanOccurrence meal;
    meal.ID = id;
    auto request = incoming_orders::NewOccurrenceAction("uid-ada", "42", meal, incoming_orders::OccurrenceAction::kCheckIn,
                                                        "tok");
    ASSERT_TRUE(request);
    ASSERT_TRUE(cache_->SaveScheduledRequest(Context::Background(), *request));
    Route(ActionPath(id, "check-in"), {JsonReply(DoneJSON(id, "unreleased"))});
  }
  OpenRead();
  EXPECT_EQ(std::ranges::count(Texts(), "Not confirmed yet: Check in"), 2);
  // Positions count from zero, so this is the second row. The counts after it show that the press
  // sent that row's action and left the first alone.
  PressNth("Retry", 1);
  Answer();
  EXPECT_EQ(Sent(ActionPath("occ-1", "check-in")).size(), 0u);
  EXPECT_EQ(Sent(ActionPath("occ-2", "check-in")).size(), 1u);
  EXPECT_EQ(Banner(), Shown("Confirmed: Earlier action", "Not sent to the kitchen yet"));
  // The confirmed row is gone, so the one still waiting is at position 0; once it is confirmed
  // too, no Retry is left.
  PressNth("Retry", 0);
  Answer();
  EXPECT_EQ(Sent(ActionPath("occ-1", "check-in")).size(), 1u);
  EXPECT_FALSE(Shows("Retry"));
}

}  // namespace
}  // namespace qb::incoming
