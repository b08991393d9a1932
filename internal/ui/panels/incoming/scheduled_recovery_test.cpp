/*
 * Drives the pass screen against a fake server and a real SQLite journal to check what happens to
 * an action whose outcome is uncertain. Most cases send a release, lose or alter the reply, and
 * then compare three views of it: the banner, the pending list and the journal rows. The ledger
 * adds the server's side, showing that repeated sends still count as one action.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "internal/modules/incoming_orders/plans/pass_actions.h"
#include "internal/ui/panels/incoming/testing/action_fixture.h"

namespace qb::incoming {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using testing::ActionPath;
using testing::DoneJSON;
using testing::JsonReply;
using testing::MealPass;
using testing::OccurrenceJSON;
using testing::Shown;

const std::string kRelease = ActionPath("occ-1", "release");
constexpr const char* kPendingTitle = "Not confirmed yet: Send to kitchen · Chioma Eze";
constexpr const char* kNoAnswer = "No answer from the server yet.";

fakes::Reply Dropped() { return fakes::Reply{.drop = true}; }

class ScheduledRecoveryTest : public testing::ActionTest {
 protected:
  // Chioma's meal sent to the kitchen, its replies lost until `lost_` is cleared.
  void LoseARelease() {
    // One handler serves both the first send and the retry; lost_ alone decides whether the reply
    // gets through. The ledger wraps it, so sends whose reply is dropped are recorded too.
    world_.Server().On("POST", kRelease, ledger_.Route(kRelease, [this](const fakes::RecordedRequest&) {
      return lost_ ? Dropped() : JsonReply(DoneJSON("occ-1", "queued"));
    }));
    Serve(MealPass(OccurrenceJSON("occ-1", R"("release")")));
    Act("Send to kitchen");
    // Cleared only after Act has returned, so the first action ends unconfirmed and the next send
    // is answered.
    lost_ = false;
  }

  // Atomic because the server's handler reads it while the test body writes it.
  std::atomic<bool> lost_ = true;
};

TEST_F(ScheduledRecoveryTest, ALostReplyIsRetriedWithTheSameBytes) {
  LoseARelease();
  EXPECT_EQ(Banner().first, kNoAnswer);
  EXPECT_TRUE(Shows(kPendingTitle));
  EXPECT_TRUE(Shows("Retry"));
  EXPECT_THAT(JournalRows(), SizeIs(1)) << "kept for the retry";

  Act("Retry");
  const std::vector<std::string> sent = Sent(kRelease);
  // At least two, not exactly two: the test does not depend on how many tries a single Act makes.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_THAT(sent, Each(sent.front())) << "byte for byte, the same key";
  EXPECT_EQ(ledger_.Accepted(kRelease).size(), 1u) << "one action for the key";
  EXPECT_EQ(Banner(), Shown("Sent to the kitchen", "")) << "the same meal is on screen";
  EXPECT_FALSE(Shows(kPendingTitle));
  EXPECT_THAT(JournalRows(), IsEmpty());
  EXPECT_FALSE(Shows("Send to kitchen")) << "nothing more until Check again";
}

// Next customer drops the resolution, so screenOwns returns false and applyDone takes the branch
// that names the action by its label and leaves the screen alone.
TEST_F(ScheduledRecoveryTest, ARetryForAnotherCustomerConfirmsByLabel) {
  LoseARelease();
  Press("Next customer");
  ASSERT_TRUE(Shows(kPendingTitle)) << "unconfirmed actions stay";
  Act("Retry");
  EXPECT_EQ(Banner(), Shown("Confirmed: Send to kitchen · Chioma Eze", "Sent to the kitchen"));
  EXPECT_FALSE(Screen().resolution) << "the scan view stays";
  EXPECT_EQ(ledger_.Accepted(kRelease).size(), 1u);
}

TEST_F(ScheduledRecoveryTest, AfterARestartOnlyTheSameStaffMemberSeesAndFinishesTheirActions) {
  LoseARelease();
  // The values are compared as well as the keys, so a rewritten row would be noticed and not just
  // a missing one.
  const std::vector<std::string> rows = JournalRows("value");
  Restart();
  // Same store, different person: the actor alone has to keep the rows apart.
  staff_.SignIn("uid-bob", "42");
  OpenRead();
  EXPECT_FALSE(Shows("Retry")) << "another staff member sees none";
  EXPECT_EQ(JournalRows("value"), rows) << "and the rows stay";

  Restart();
  staff_.SignIn("uid-ada", "42");
  OpenRead();
  ASSERT_TRUE(Shows(kPendingTitle));
  Act("Retry");
  EXPECT_EQ(Banner(), Shown("Confirmed: Send to kitchen · Chioma Eze", "Sent to the kitchen"));
  EXPECT_THAT(JournalRows(), IsEmpty());
  const std::vector<std::string> sent = Sent(kRelease);
  EXPECT_THAT(sent, Each(sent.front())) << "the journaled bytes, unchanged";
}

// Calls retryScheduled directly, with no frame between the sign-in and the call. A frame would run
// updateScheduledState first and react to the new identity, and the check inside retryScheduled
// would not be what is tested.
TEST_F(ScheduledRecoveryTest, ARetryBySomeoneElseIsRefused) {
  LoseARelease();
  const std::string resource = Screen().pending.at(0).Resource();
  const std::size_t before = Sent(kRelease).size();
  staff_.SignIn("uid-bob", "42");
  Screen().retryScheduled(resource);
  EXPECT_EQ(Banner(), Shown("Sign in as the staff member who started this action to finish it.", ""));
  EXPECT_EQ(Sent(kRelease).size(), before);
  EXPECT_FALSE(Screen().busy);
}

// The status code alone does not decide. Of the two 409 replies, version_conflict is final and
// idempotency_in_progress is not; a 503 that says retryable false is final, while a plain 500 is
// not. A successful reply without an occurrence ID counts as no answer.
TEST_F(ScheduledRecoveryTest, OnlyFinalOutcomesLeaveTheJournal) {
  const struct {
    const char* name;
    fakes::Reply reply;
    // True when the request must be gone from both the pending list and the journal.
    bool settled;
    components::StatusTone tone;
    std::string title;
  } cases[] = {
      {"version conflict", JsonReply(R"({"code":"version_conflict"})", 409), true, components::ToneDanger,
       "Someone else just changed this meal. Tap Check again to see the latest."},
      {"other 4xx", JsonReply(R"({"code":"not_allowed"})", 400), true, components::ToneDanger,
       "The server refused this action. Nothing changed."},
      {"408", JsonReply("{}", 408), false, components::ToneWarning, kNoAnswer},
      {"429", JsonReply("{}", 429), false, components::ToneWarning, kNoAnswer},
      {"in progress", JsonReply(R"({"code":"idempotency_in_progress"})", 409), false, components::ToneWarning, kNoAnswer},
      {"5xx not retryable", JsonReply(R"({"retryable":false})", 503), true, components::ToneDanger,
       "The server refused this action. Nothing changed."},
      {"5xx", JsonReply("{}", 500), false, components::ToneWarning, kNoAnswer},
      {"no occurrence ID", JsonReply(R"({"execution_status":"queued"})"), false, components::ToneWarning, kNoAnswer},
      {"dropped", Dropped(), false, components::ToneWarning, kNoAnswer},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own meal, occ-1 to occ-9, so a request kept by an earlier case is not
    // mistaken for this one.
    const std::string id = "occ-" + std::to_string(++n);
    const std::string path = ActionPath(id, "release");
    Route(path, {c.reply});
    // The first case starts with no pass on screen; later ones must leave the previous customer
    // first.
    if (Screen().resolution) Press("Next customer");
    Serve(MealPass(OccurrenceJSON(id, R"("release")")));
    Act("Send to kitchen");
    ASSERT_FALSE(Sent(path).empty());
    const auto& pending = Screen().pending;
    // Resources and journal keys both end with the meal's ID, so the same test finds the request
    // in either place.
    const bool kept = std::ranges::any_of(pending, [&](const auto& r) { return r.Resource().ends_with(id); });
    EXPECT_EQ(kept, !c.settled);
    const auto rows = JournalRows();
    EXPECT_EQ(std::ranges::any_of(rows, [&](const std::string& key) { return key.ends_with(id); }), !c.settled);
    EXPECT_EQ(Screen().tone, c.tone);
    EXPECT_EQ(Banner().first, c.title);
  }
}

// The server would answer 200, but after 1500 ms against a limit of 200 ms. The till cannot know
// the action succeeded, so it has to be treated like a lost reply.
TEST_F(ScheduledRecoveryTest, AReplyPastTheLimitStaysToBeRetried) {
  callLimit_ = std::chrono::milliseconds(200);
  Route(kRelease, {fakes::Reply{.status = 200,
                                .body = DoneJSON("occ-1", "queued"),
                                .content_type = "application/json",
                                .delay = std::chrono::milliseconds(1500)}});
  Serve(MealPass(OccurrenceJSON("occ-1", R"("release")")));
  Act("Send to kitchen");
  EXPECT_EQ(Banner().first, kNoAnswer);
  EXPECT_THAT(JournalRows(), SizeIs(1));
  EXPECT_TRUE(Shows(kPendingTitle));
}

TEST_F(ScheduledRecoveryTest, AFailingClearKeepsTheRequestPending) {
  // Blocks only deletes of journal rows. Saving still works, so both actions below are sent and
  // fail only when their rows are to be cleared.
  Sql("CREATE TRIGGER keep_journal BEFORE DELETE ON settings WHEN OLD.key LIKE 'scheduled-request:%' "
      "BEGIN SELECT RAISE(ABORT, 'journal is read-only'); END");
  Route(kRelease, {JsonReply(DoneJSON("occ-1", "queued"))});
  // A refusal for good, to cover the other final outcome whose row cannot be cleared.
  Route(ActionPath("occ-2", "release"), {JsonReply(R"({"code":"not_allowed"})", 400)});
  Serve(MealPass(OccurrenceJSON("occ-1", R"("release")")));
  Act("Send to kitchen");
  EXPECT_EQ(Banner(), Shown("Done, but this till couldn't clear its retry record.", "Tap Retry once more; it is safe."));
  EXPECT_TRUE(Shows(kPendingTitle));

  Press("Next customer");
  Serve(MealPass(OccurrenceJSON("occ-2", R"("release")")));
  Act("Send to kitchen");
  EXPECT_EQ(Banner().first, "The server refused this action, but this till couldn't clear it.");
  EXPECT_THAT(Banner().second, HasSubstr("journal is read-only"));
  // One request was done and the other refused, yet both are kept because both rows are still
  // there.
  EXPECT_THAT(Screen().pending, SizeIs(2));

  Sql("DROP TRIGGER keep_journal");
  // One Retry settles one request, so one of the two remains. The release of occ-1 must still
  // count once, whether or not it was the one sent again.
  Act("Retry");
  EXPECT_THAT(Screen().pending, SizeIs(1)) << "settled at last";
  EXPECT_EQ(ledger_.Accepted(kRelease).size(), 1u);
}

TEST_F(ScheduledRecoveryTest, AnUnreadableJournalBlocksActionsUntilReopened) {
  Sql("ALTER TABLE settings RENAME TO settings_away");
  OpenRead();
  // The table is back before the action is tried, so the refusal below comes from recoveryBlocked
  // and not from storage that is still failing.
  Sql("ALTER TABLE settings_away RENAME TO settings");
  EXPECT_EQ(Banner().first, "Couldn't read this till's unfinished actions");
  EXPECT_THAT(Banner().second, HasSubstr("Close and reopen this screen before serving anyone: "));
  EXPECT_TRUE(Screen().recoveryBlocked);

  Route(kRelease, {JsonReply(DoneJSON("occ-1", "queued"))});
  Serve(MealPass(OccurrenceJSON("occ-1", R"("release")")));
  Act("Send to kitchen");
  EXPECT_EQ(Banner(), Shown("Recovery storage must be readable before a new action.", ""));
  EXPECT_THAT(Sent(kRelease), IsEmpty());

  // Reopening starts a new journal read, and its success lifts the block. The pass checked earlier
  // is still on screen, so the action needs no second Serve.
  Press("← Incoming Orders");
  OpenRead();
  EXPECT_FALSE(Screen().recoveryBlocked);
  Act("Send to kitchen");
  EXPECT_EQ(Banner().first, "Sent to the kitchen");
}

// Opening twice queues two reads. Running the second one first makes the older read finish last,
// which is the order in which applyJournal has to reject it by its generation.
TEST_F(ScheduledRecoveryTest, AnOvertakenJournalReadIsDropped) {
  Open();
  Press("← Incoming Orders");
  ASSERT_TRUE(cache_->SaveScheduledRequest(
      Context::Background(),
      *incoming_orders::NewScheduledRequest("uid-ada", "42", "occurrences/occ-9/actions/check-in", R"({"a":1})")));
  Open();
  tasks_.RunAt(1);
  Frame();
  EXPECT_THAT(Screen().pending, SizeIs(1)) << "the newer read";
  tasks_.RunAll();
  Frame();
  EXPECT_THAT(Screen().pending, SizeIs(1)) << "the older one is never applied";
  EXPECT_FALSE(Screen().loading);
}

// Goes through saving, a restart, reading back and sending again before looking, so the log covers
// each of those steps.
TEST_F(ScheduledRecoveryTest, TheTokenIsNeverStoredOrLoggedInTheClear) {
  LoseARelease();
  Restart();
  OpenRead();
  Act("Retry");
  // Key and value are joined so that one search covers both columns.
  for (const std::string& value : Sqlite("SELECT key || '=' || value FROM settings")) {
    EXPECT_THAT(value, Not(HasSubstr(testing::kResolutionToken)));
  }
  for (const std::string& line : log_.Lines()) EXPECT_THAT(line, Not(HasSubstr(testing::kResolutionToken)));
  EXPECT_THAT(Texts(), Each(Not(HasSubstr(testing::kResolutionToken))));
}

}  // namespace
}  // namespace qb::incoming
