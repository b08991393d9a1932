/*
 * Drives the incoming panel through a shared fixture and checks what staff see, what request goes
 * out and what stays in the retry journal. A test serves a pass as JSON, presses controls by their
 * visible labels, then compares the banner, the sent body and the journal rows. Some tests set
 * panel fields directly, to reach states or texts that a press alone would not give. Replies are
 * routed before the action that needs them, and a pass is served before its controls are pressed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "internal/ui/panels/incoming/testing/action_fixture.h"

namespace qb::incoming {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing::ActionPath;
using testing::DoneJSON;
using testing::JsonReply;
using testing::KeyAsK;
using testing::kWalkInPath;
using testing::MealPass;
using testing::OccurrenceJSON;
using testing::ResolutionJSON;
using testing::Shown;

// A bare member without outer braces, to be spliced into a larger object. The version 7 comes back
// as expected_version in the walk-in bodies below.
constexpr const char* kSubscription = R"("subscription":{"id":"sub-1","version":7,"timezone":"Africa/Lagos"})";
constexpr const char* kFrontCounter =
    R"({"id":11,"name":"Front counter","location":"Ground floor","estimated_ready_at":"2026-03-05T12:40:00+01:00"})";
// The ready time already carries +01:00, so in Africa/Lagos it shows as 12:40, the time in the
// tick box label the tests press.
constexpr const char* kRice =
    R"({"selection_id":"fixed:1","product_id":101,"quantity":"1","unit":"plate","options":{"spice":"mild"},)"
    R"("name":"Jollof rice","available":true})";
// Leaves out product_id and options and has an empty unit, so the expected body can show which
// absent values are sent as null and which as empty text.
constexpr const char* kStew =
    R"({"selection_id":"fixed:2","quantity":"2","unit":"","bundle_id":9,"name":"Stew","available":true})";

// A pass offering a walk-in of the selections, collected at the front counter.
std::string WalkInPass(std::string_view selections, std::string_view more = "") {
  // The raw string has no literal braces, so each {} is a placeholder: subscription, channel,
  // selections. The pass itself gets no estimated_ready_at, which leaves the channel's time as the
  // one source unless a caller adds another.
  std::string members = fmt::format(
      R"({},"allowed_actions":["walk_in"],"fulfillment_channels":[{}],"default_fulfillment_channel_id":11,)"
      R"("eligible_selections":[{}])",
      kSubscription, kFrontCounter, selections);
  // The extra members follow a comma because the text is still the inside of an object; an empty
  // argument must add nothing, or the JSON would end in a stray comma.
  if (!more.empty()) members += "," + std::string(more);
  return ResolutionJSON(members);
}

// Adds a way to build a request without sending it, so refusals can be compared word for word
// before the banner changes their case.
class ScheduledActionsTest : public testing::ActionTest {
 protected:
  // Folds success and refusal into one string, so a table row can expect either "built" or the
  // exact message.
  std::string Built(std::string_view action) {
    auto built = Screen().buildScheduledRequest(action);
    return built ? "built" : built.error().Message();
  }
};

// Pins the order of the checks as well as their wording. All the walk-in faults are present at the
// start and each row mends one, so the next row can pass only if the next check in line is the one
// that speaks. Moving a check in the panel breaks the row where it used to stand.
TEST_F(ScheduledActionsTest, EveryRefusalOfBuildingInOrder) {
  // The positions matter to the rows below: index 0 is on menu m1, index 1 on m2, and index 2 is
  // on m1 but unavailable. The meal allows release alone, so a handover is refused until its row
  // changes that.
  Serve(WalkInPass(R"({"selection_id":"a","menu_version_id":"m1","name":"Rice","available":true},)"
                   R"({"selection_id":"b","menu_version_id":"m2","name":"Beans","available":true},)"
                   R"({"selection_id":"c","menu_version_id":"m1","name":"Yam","available":false})",
                   R"("occurrence":)" + OccurrenceJSON("occ-1", R"("release")")));
  scheduledPanel& s = Screen();
  // With the channel's time gone and none on the pass, no ready time is left, which is the sixth
  // refusal.
  s.resolution->FulfillmentChannels[0].EstimatedReadyAt.clear();
  // Every fault at once, each mended after its refusal shows.
  s.recoveryBlocked = true;
  s.loading = true;
  // Kept so that the row about checking the pass can put the same token back.
  const std::string token = s.resolution->ResolutionToken;
  s.resolution->ResolutionToken.clear();
  // Same store but another staff member than the one the pass was checked under, so the identity
  // check fails on the person alone.
  staff_.SignIn("uid-bob", "42");
  // A row's mend runs after its own refusal is checked. For example, selected = {2} cures the
  // empty basket and at once causes the unavailable item refusal of the next row; {0, 1} then
  // causes the two menus refusal, and {0} builds.
  const struct {
    const char* action;
    const char* refusal;
    std::function<void()> mend;
  } steps[] = {
      {"walk-in", "recovery storage must be readable before a new action", [&] { s.recoveryBlocked = false; }},
      {"walk-in", "still reading this till's unfinished actions. Try again in a moment", [&] { s.loading = false; }},
      {"walk-in", "check the pass before acting", [&] { s.resolution->ResolutionToken = token; }},
      {"walk-in", "staff changed. Check the pass again", [&] { staff_.SignIn("uid-ada", "42"); }},
      {"walk-in", "pick where they'll collect and confirm they're happy to wait", [&] { s.waitAccepted.Value = true; }},
      {"walk-in", "no ready time came back. Tap Check again",
       [&] { s.resolution->EstimatedReadyAt = "2026-03-05T12:40:00+01:00"; }},
      {"walk-in", "add at least one eligible item", [&] { s.selected = {2}; }},
      {"walk-in", "this item is unavailable. Tap Check again", [&] { s.selected = {0, 1}; }},
      {"walk-in", "choose items from one menu", [&] { s.selected = {0}; }},
      {"walk-in", "built", [] {}},
      {"handover", "this action is no longer available. Tap Check again",
       [&] { s.occurrence->AllowedActions = {"handover"}; }},
      {"handover", "enter who is collecting and confirm they received the meal", [&] { s.recipient.SetText("Tolu"); }},
      {"handover", "enter who is collecting and confirm they received the meal", [&] { s.received.Value = true; }},
      {"handover", "built", [] {}},
      {"check-in", "this action is no longer available. Tap Check again", [] {}},
  };
  // A single space has to count as no name. The handover refusal then shows twice: first for the
  // blank name, then for a name that is not the customer's with the box still unticked.
  s.recipient.SetText(" ");
  for (const auto& step : steps) {
    EXPECT_EQ(Built(step.action), step.refusal) << step.action;
    step.mend();
  }
}

// The builder's message starts in lower case without a full stop; the banner shows it with a
// capital and a full stop. The refusal comes before the journal is written, so no row is left to
// retry.
TEST_F(ScheduledActionsTest, ARefusalShowsInSentenceCaseAndSendsNothing) {
  Serve(WalkInPass(kRice));
  Act("Send to kitchen");
  EXPECT_EQ(Banner(), Shown("Pick where they'll collect and confirm they're happy to wait.", ""));
  EXPECT_THAT(Sent(kWalkInPath), IsEmpty());
  EXPECT_THAT(JournalRows(), IsEmpty());
}

// A fixed basket has nothing to pick: all its selections go out in the order of the pass, and
// menu_version_id is null because the selections name no menu.
TEST_F(ScheduledActionsTest, AFixedBasketSendsEverySelectionWithANullMenu) {
  Route(kWalkInPath, {JsonReply(DoneJSON("occ-7", "queued", R"("incoming_entry_id":"ent-3")"))});
  Serve(WalkInPass(std::string(kRice) + "," + kStew));
  EXPECT_FALSE(TextWith("Included · ", "Jollof rice").empty());
  Press("Customer is happy to wait until about 12:40");
  Act("Send to kitchen");
  ASSERT_THAT(Sent(kWalkInPath), SizeIs(1));
  // The expected text has K where the idempotency key stands. The second item shows product_id and
  // options as null and the unit as empty text, and bundle_id appears just for the selection that
  // has one.
  EXPECT_EQ(KeyAsK(Sent(kWalkInPath)[0]),
            R"({"resolution_token":"secret-token-1","idempotency_key":"K","expected_version":7,"menu_version_id":null,)"
            R"("selection_ids":["fixed:1","fixed:2"],"items":[{"product_id":101,"quantity":"1","unit":"plate",)"
            R"("options":{"spice":"mild"}},{"product_id":null,"quantity":"2","unit":"","options":null,"bundle_id":9}],)"
            R"("fulfillment_channel_id":11,"accept_estimated_ready_at":"2026-03-05T12:40:00+01:00"})");
  EXPECT_EQ(Banner(), Shown("Sent to the kitchen", "Follow the kitchen's progress in Incoming Orders."));
  // A confirmed walk-in takes its section off the screen, so a second press can't send another
  // meal from the same check.
  EXPECT_FALSE(Shows("Walk-in: send a meal to the kitchen now")) << "nothing more until Check again";
  // A confirmed action leaves nothing to retry, so its row must be gone.
  EXPECT_THAT(JournalRows(), IsEmpty());
}

// Nobody can take an item out of a fixed basket, so one unavailable selection refuses the whole of
// it. It stays on screen with its own label so staff can see the cause.
TEST_F(ScheduledActionsTest, AFixedBasketWithAnUnavailableSelectionIsRefused) {
  Serve(WalkInPass(std::string(kRice) + R"(,{"selection_id":"fixed:2","name":"Stew","available":false})"));
  EXPECT_FALSE(TextWith("Not available today · ", "Stew").empty());
  Press("Customer is happy to wait until about 12:40");
  Act("Send to kitchen");
  EXPECT_EQ(Banner().first, "This item is unavailable. Tap Check again.");
  EXPECT_THAT(Sent(kWalkInPath), IsEmpty());
}

// The second dish is picked before the first, yet the body lists s1 before s2: picks go out in the
// order of the pass, not of the presses. Both share menu m1, which becomes the menu_version_id.
TEST_F(ScheduledActionsTest, AChosenWalkInSendsThePicksOfOneMenu) {
  Route(kWalkInPath, {JsonReply(DoneJSON("occ-7", "queued"))});
  Serve(WalkInPass(R"({"selection_id":"s1","menu_version_id":"m1","product_id":1,"quantity":"1","unit":"bowl",)"
                   R"("name":"Soup","available":true},)"
                   R"({"selection_id":"s2","menu_version_id":"m1","product_id":2,"quantity":"1","unit":"plate",)"
                   R"("name":"Rice","available":true},)"
                   R"({"selection_id":"s3","menu_version_id":"m1","name":"Yam","available":false})"));
  EXPECT_THAT(Texts(), Not(Contains(HasSubstr("Yam")))) << "unavailable ones are not listed";
  Press(TextWith("Add · ", "Rice"));
  // Ticked between the two picks on purpose, so the next press can show that the consent is
  // dropped.
  Press("Customer is happy to wait until about 12:40");
  Press(TextWith("Add · ", "Soup"));
  EXPECT_FALSE(TextWith("Added · ", "Soup").empty());
  EXPECT_FALSE(Screen().waitAccepted.Value) << "a change of basket asks again";
  // Without this second tick the request would be refused, as the customer agreed to wait for a
  // different basket.
  Press("Customer is happy to wait until about 12:40");
  Act("Send to kitchen");
  ASSERT_THAT(Sent(kWalkInPath), SizeIs(1));
  EXPECT_EQ(KeyAsK(Sent(kWalkInPath)[0]),
            R"({"resolution_token":"secret-token-1","idempotency_key":"K","expected_version":7,"menu_version_id":"m1",)"
            R"("selection_ids":["s1","s2"],"items":[{"product_id":1,"quantity":"1","unit":"bowl","options":null},)"
            R"({"product_id":2,"quantity":"1","unit":"plate","options":null}],"fulfillment_channel_id":11,)"
            R"("accept_estimated_ready_at":"2026-03-05T12:40:00+01:00"})");
}

// Walks the fallbacks for the time and the zone. The channel's time goes before the pass's, and a
// meal's zone before the subscription's: 11:40Z reads 12:40 in Lagos (UTC+1) but 20:40 in Tokyo
// (UTC+9), although the subscription says Lagos.
TEST_F(ScheduledActionsTest, TheReadyTimeAndItsZone) {
  const struct {
    const char* name;
    std::string more;  // resolution members
    // Empty text stands for a channel without a time, which sends the view on to the pass's:
    // 10:15Z becomes 11:15.
    std::string channelReady;
    const char* shown;
  } cases[] = {
      {"the channel's time in the pass's zone", R"("timezone":"Africa/Lagos")", "2026-03-05T11:40:00Z", "12:40"},
      {"the pass's time without the channel's",
       R"("timezone":"Africa/Lagos","estimated_ready_at":"2026-03-05T10:15:00Z")", "", "11:15"},
      {"the meal's zone", R"("occurrence":{"id":"occ-1","timezone":"Asia/Tokyo"})",
       "2026-03-05T11:40:00Z", "20:40"},
      {"the subscription's zone", "", "2026-03-05T11:40:00Z", "12:40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The doubled braces are literal ones to fmt; the single pair takes the time.
    const std::string channel = fmt::format(R"({{"id":11,"name":"Front counter","estimated_ready_at":"{}"}})",
                                            c.channelReady);
    std::string members = fmt::format(
        R"({},"allowed_actions":["walk_in"],"fulfillment_channels":[{}],"default_fulfillment_channel_id":11,)"
        R"("eligible_selections":[{}])",
        kSubscription, channel, kRice);
    if (!c.more.empty()) members += "," + c.more;
    // From the second case on a pass is already open, and it has to be left before another is
    // served.
    if (Screen().resolution) Press("Next customer");
    Serve(ResolutionJSON(members));
    EXPECT_TRUE(Shows(std::string("Customer is happy to wait until about ") + c.shown)) << ::testing::PrintToString(Texts());
  }
}

// The typed name differs from the customer's in case and inner spacing and still counts as the
// same person, so no tick box is drawn. The body holds the name with outer spaces trimmed and
// inner ones kept, and recipient_confirmed is true without a tick.
TEST_F(ScheduledActionsTest, AHandOverToTheCustomerNeedsNoTick) {
  const std::string meal = OccurrenceJSON("occ-1", R"("handover")");
  const std::string path = ActionPath("occ-1", "handover");
  Route(path, {JsonReply(DoneJSON("occ-1", "handed_over",
                                  R"("received_at":"2026-03-05T12:20:00+01:00","recipient_name":"chioma  EZE")"))});
  Serve(MealPass(meal));
  Screen().recipient.SetText("  chioma  EZE ");
  // The button label is built from the editor's text while drawing, so a frame is drawn after the
  // text is set directly.
  Frame();
  EXPECT_FALSE(Shows("chioma  EZE is collecting for Chioma Eze and has received the meal"));
  Act("Hand over to chioma  EZE");
  ASSERT_THAT(Sent(path), SizeIs(1));
  EXPECT_EQ(KeyAsK(Sent(path)[0]), R"({"resolution_token":"secret-token-1","idempotency_key":"K","expected_version":3,)"
                                   R"("recipient_name":"chioma  EZE","recipient_confirmed":true})");
  EXPECT_EQ(Banner(), Shown("Handed over to chioma  EZE.", "Tap Next customer when you're ready."));
}

// With another name the same press is refused until the box is ticked. The counts go from none to
// one, so the refused press left no request behind.
TEST_F(ScheduledActionsTest, AHandOverToSomeoneElseNeedsTheTick) {
  const std::string path = ActionPath("occ-1", "handover");
  Route(path, {JsonReply(DoneJSON("occ-1", "handed_over", R"("received_at":"2026-03-05T12:20:00+01:00")"))});
  Serve(MealPass(OccurrenceJSON("occ-1", R"("handover")")));
  Screen().recipient.SetText("Tolu");
  Frame();
  Act("Hand over to Tolu");
  EXPECT_EQ(Banner().first, "Enter who is collecting and confirm they received the meal.");
  EXPECT_THAT(Sent(path), IsEmpty());
  Press("Tolu is collecting for Chioma Eze and has received the meal");
  Act("Hand over to Tolu");
  EXPECT_THAT(Sent(path), SizeIs(1));
}

TEST_F(ScheduledActionsTest, AFailedSaveSendsNothing) {
  // Makes SQLite abort the insert of a journal row, as a full disk would. The request has to be
  // saved before it is sent; otherwise a lost reply would leave nothing to retry.
  Sql("CREATE TRIGGER full_disk BEFORE INSERT ON settings WHEN NEW.key LIKE 'scheduled-request:%' "
      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  const std::string path = ActionPath("occ-1", "check-in");
  Route(path, {JsonReply(DoneJSON("occ-1", "unreleased"))});
  Serve(MealPass(OccurrenceJSON("occ-1", R"("check_in")")));
  Act("Check in");
  EXPECT_EQ(Banner().first, "Couldn't save a safe retry, so nothing was sent.");
  EXPECT_THAT(Banner().second, HasSubstr("database or disk is full"));
  EXPECT_THAT(Sent(path), IsEmpty());
  // An action that was never sent must not look unconfirmed, so neither the pending list nor a
  // Retry button may hold it.
  EXPECT_THAT(Screen().pending, IsEmpty());
  EXPECT_FALSE(Shows("Retry"));
}

TEST_F(ScheduledActionsTest, WithoutAJournalNothingIsSent) {
  // Takes the store of the journal away altogether, which is refused with its own message rather
  // than with the failed save's.
  cache_.reset();
  const std::string path = ActionPath("occ-1", "check-in");
  Serve(MealPass(OccurrenceJSON("occ-1", R"("check_in")")));
  Act("Check in");
  EXPECT_EQ(Banner(), Shown("This till can't save a safe retry right now.", ""));
  EXPECT_THAT(Sent(path), IsEmpty());
}

// A dropped reply leaves the outcome unknown, so the customer's next action is held back until the
// first is settled. The hold follows the customer: another customer's meal goes through meanwhile.
TEST_F(ScheduledActionsTest, OneUnconfirmedActionPerCustomer) {
  const std::string first = ActionPath("occ-1", "release");
  const std::string other = ActionPath("occ-2", "release");
  Route(first, {fakes::Reply{.drop = true}});
  Route(other, {JsonReply(DoneJSON("occ-2", "queued"))});
  Serve(MealPass(OccurrenceJSON("occ-1", R"("release")")));
  Act("Send to kitchen");
  // Taken as a baseline rather than expected to be 1, so the test doesn't depend on how often one
  // press tries the dropped route.
  const std::size_t tries = Sent(first).size();
  Act("Send to kitchen");
  EXPECT_EQ(Banner(), Shown("The last action for this customer hasn't been confirmed yet.",
                            "Tap Retry on the yellow banner first. Retrying is safe: it never repeats the action."));
  EXPECT_EQ(Sent(first).size(), tries);

  Press("Next customer");
  Serve(MealPass(OccurrenceJSON("occ-2", R"("release")")));
  Act("Send to kitchen");
  EXPECT_EQ(Banner().first, "Sent to the kitchen");
  EXPECT_THAT(Sent(other), SizeIs(1));
  // The second action was confirmed and left the list, so the one entry still there is the
  // unanswered release.
  EXPECT_THAT(Screen().pending, SizeIs(1)) << "the first customer's stays";
}

// Release and walk-in share a title, since to staff both send a meal to the kitchen.
TEST_F(ScheduledActionsTest, TheTitlesOfActions) {
  const std::pair<const char*, const char*> cases[] = {
      {"release", "Send to kitchen"}, {"walk-in", "Send to kitchen"}, {"check-in", "Check in"},
      {"handover", "Hand over"},      {"no-show", "No show"},
  };
  for (const auto& [action, title] : cases) EXPECT_EQ(actionTitle(action), title) << action;
}

}  // namespace
}  // namespace qb::incoming
