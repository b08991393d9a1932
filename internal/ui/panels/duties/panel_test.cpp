/*
 * Drives the duties screen frame by frame against a scripted server, a clock the tests advance and
 * a runner that holds background tasks until told to run them. A load therefore takes steps: a
 * frame starts the request, the held task runs it and posts its result, and a later frame applies
 * it. Tests use Settle to go through those steps at once, or Frame and RunAll separately to change
 * something in between. Checks read the texts shown, the requests the server received and, through
 * PanelProbe, the private state of the panel.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "internal/ui/panels/duties/testing/fixture.h"
#include "internal/ui/panels/duties/texts.h"

namespace qb::duties::testing {
namespace {

using Probe = PanelProbe;

// Ada's (user 7) duty, "Scheduled now" unless the case says otherwise.
Duty Mine(std::string id = "d1") { return {.id = std::move(id), .user = "7", .name = "Ada Lovelace"}; }

// Open is for the first load of a test and Reload for later ones. Both end settled, so the
// assertions after them see the roster applied and no request waiting.
class DutiesPanelTest : public DutiesTest {
 protected:
  // Ada signed in, the roster served and shown.
  void Open(const Roster& roster) {
    // The reply has to be in place before the sign-in, as the first frame with a member and a
    // store starts the load.
    ServeRoster(roster);
    SignIn();
    Settle();
  }
  // The roster served anew and loaded through Refresh.
  void Reload(const Roster& roster) {
    ServeRoster(roster);
    panel_->Refresh();
    Settle();
  }
  // Opens the form of `mode` on the duty through its card's button.
  void OpenForm(std::string_view button) {
    Click(button);
    Settle();
  }
  // Dereferences the form, so one must be open.
  void WriteNotes(const std::string& notes) { Probe::Form(*panel_)->notes.Editor.SetText(notes); }
  // Counts loads that reached the server; one still held by the runner is not among them.
  std::size_t RosterLoads() const { return Sent("GET", kRosterPath).size(); }
};

// The first pass has no session and the second a session with a member but an empty store. Either
// way the scope is incomplete and the screen must stay idle.
TEST_F(DutiesPanelTest, NoStaffScopeMeansNoRequestNoBannerAndNoScheduledFrame) {
  for (bool memberWithoutStore : {false, true}) {
    if (memberWithoutStore) staff_->SetSession("session-1", auth::UserInfo{.ID = "7"}, auth::StoreInfo{});
    Frame();
    EXPECT_EQ(held_.Held(), 0u) << memberWithoutStore;
    EXPECT_TRUE(Shows("Sign in to view duties")) << memberWithoutStore;
    EXPECT_FALSE(Shows("Your duties")) << memberWithoutStore;
    // Without a scope there is nothing to reload or expire, so the panel must not ask to be woken.
    EXPECT_FALSE(NextFrame().has_value()) << memberWithoutStore;
  }
  EXPECT_TRUE(server_->Requests().empty());
}

// Each own status with the buttons it offers; none while the data is stale.
TEST_F(DutiesPanelTest, OwnDutyCardsShowTheirStatusAndButtons) {
  // The two buttons follow different rules. An upcoming duty can be declined but not yet handed
  // over; an ended or revoked one can still be handed over but no longer declined; a gap or a
  // planned duty offers neither.
  struct Case {
    const char* name;
    Duty duty;
    const char* status;
    bool unavailable;
    bool handover;
  } cases[] = {
      {"scheduled now", Mine(), "Scheduled now", true, true},
      {"upcoming", {.id = "d1", .user = "7", .name = "Ada Lovelace", .startsIn = 1h, .endsIn = 2h, .status = "scheduled"},
       "Upcoming", true, false},
      {"ended", {.id = "d1", .user = "7", .name = "Ada Lovelace", .status = "ended"}, "Ended", false, true},
      {"replaced", {.id = "d1", .user = "7", .name = "Ada Lovelace", .status = "revoked"}, "Replaced / unavailable",
       false, true},
      {"uncovered", {.id = "d1", .user = "7", .name = "Ada Lovelace", .status = "gap"}, "Uncovered duty", false, false},
      {"draft", {.id = "d1", .user = "7", .name = "Ada Lovelace", .status = "planned"}, "Planned — draft roster", false,
       false},
  };
  SignIn();
  for (const Case& c : cases) {
    // Each pass replaces the whole snapshot under the same duty id, so no case depends on the one
    // before.
    Reload(At({c.duty}));
    EXPECT_TRUE(Shows(std::string("Ada Lovelace · Your duty · ") + c.status)) << c.name;
    EXPECT_EQ(Shows("I’m unavailable"), c.unavailable) << c.name;
    EXPECT_EQ(Shows("Hand over duty work"), c.handover) << c.name;
  }
  // Unreachable: the same scheduled duty is out of date and offers nothing.
  Reload(At({Mine()}));
  // Losing the backend makes the data stale at once, although the snapshot itself is fresh. A
  // plain frame is enough to show it, with no reload.
  connect_->Reachability()->Observe(false);
  Frame();
  EXPECT_TRUE(Shows("Ada Lovelace · Your duty · Out of date"));
  EXPECT_TRUE(Shows("Out-of-date duty snapshot"));
  EXPECT_FALSE(Shows("I’m unavailable"));
  EXPECT_FALSE(Shows("Hand over duty work"));
}

TEST_F(DutiesPanelTest, CardsWordPastDutiesFallbacksAndTheCountHint) {
  // The missing name gives "No holder", and the stock count capability brings the "May start" line
  // and the link to a scoped count.
  Duty anonymous{.id = "n1", .kind = "department_supervisor", .user = "7", .name = std::nullopt,
                 .capabilities = {"stock_count.initiate"}};
  // Goes into the recent duties without a closing status, hence the "status unconfirmed" wording
  // instead of "Ended".
  Duty past = Mine("p1");
  past.kind = "shift_supervisor";
  past.department = "Bakery";
  // The kind "cleaning" has no wording of its own and falls back to "Duty". As user 8 holds it,
  // the card lacks the "Your duty" part.
  Duty other{.id = "o1", .kind = "cleaning", .user = "8", .name = "Cy", .source = "automatic", .reason = "Cover"};
  Open(At({anonymous, other}, {past}));
  EXPECT_TRUE(Shows("Department supervisor · Store"));
  EXPECT_TRUE(Shows("No holder · Your duty · Scheduled now"));
  EXPECT_TRUE(ShowsPart("May start stock counts for this store until "));
  EXPECT_TRUE(Shows("Start a scoped count in Ostrel"));
  EXPECT_TRUE(Shows("Duty · Store"));
  EXPECT_TRUE(Shows("Cy · Scheduled now"));
  EXPECT_TRUE(Shows("Automatic assignment · Cover"));
  EXPECT_TRUE(Shows("Past duty · Shift supervisor · Bakery"));
  EXPECT_TRUE(Shows("Ada Lovelace · Your duty · Past duty — status unconfirmed"));
  // The anonymous duty's two buttons only: the past one offers none.
  EXPECT_EQ(Count("I’m unavailable"), 1);
  EXPECT_EQ(Count("Hand over duty work"), 1);
  // Times in the roster's zone, with its abbreviation.
  EXPECT_TRUE(ShowsPart(" WAT to "));

  // The click only queues the link on the task runner, so the desktop has seen nothing until the
  // held task runs.
  Click("Start a scoped count in Ostrel");
  held_.RunAll();
  EXPECT_EQ(desktop_.Opened(), std::vector<std::string>{std::string(kOrigin) + "/42/inventory/stock-counts/new"});
}

TEST_F(DutiesPanelTest, LinksPutTheEscapedStoreBetweenOriginAndPath) {
  // The slash must become %2F and the space %20, so that the store id stays a single path segment
  // of the link.
  SignIn("7", "st/4 2");
  Settle();
  Click("Open advanced duty setup in Ostrel");
  held_.RunAll();
  EXPECT_EQ(desktop_.Opened(), std::vector<std::string>{std::string(kOrigin) + "/st%2F4%202/scheduling/duties"});
}

TEST_F(DutiesPanelTest, LoadErrorsKeepTheLastRosterAndBlockActions) {
  Open(At({Mine()}));
  // A refusal and an unavailable server are handled alike: the old roster stays on screen, but it
  // counts as out of date and so offers no action.
  for (int status : {403, 503}) {
    Serve("GET", kRosterPath, {Json(status, R"({"detail":"no"})")});
    panel_->Refresh();
    Settle();
    EXPECT_TRUE(Shows("Duty snapshot unavailable")) << status;
    EXPECT_TRUE(Shows(kLoadFailed)) << status;
    EXPECT_TRUE(Shows("Ada Lovelace · Your duty · Out of date")) << status;
    EXPECT_FALSE(Shows("I’m unavailable")) << status;
  }
}

TEST_F(DutiesPanelTest, TheBannerFollowsTheMembersCurrentDuties) {
  Open(At({Mine()}));
  EXPECT_EQ(Probe::Notice(*panel_), kNoticeScheduled);
  EXPECT_TRUE(Shows("Your duties"));

  // Viewing the duties also dismisses the banner, which the next frame shows.
  Click("View duties");
  EXPECT_EQ(opened_, 1);
  Frame();
  EXPECT_FALSE(Shows("Your duties"));
  // The same duty at the same revision has already been acknowledged, so loading it again must not
  // bring the banner back.
  Reload(At({Mine()}));
  EXPECT_FALSE(Shows("Your duties")) << "the same key brings no banner";

  // Only the revision differs, which is enough to count as news.
  Duty revised = Mine();
  revised.revision = 2;
  Reload(At({revised}));
  EXPECT_EQ(Probe::Notice(*panel_), kNoticeScheduled) << "a new revision";

  // With its only current duty ended, the member has none left, and the notice turns from
  // scheduled to changed.
  Duty ended = revised;
  ended.status = "ended";
  Reload(At({ended}));
  EXPECT_EQ(Probe::Notice(*panel_), kNoticeChanged) << "its end";
  EXPECT_TRUE(Shows(kNoticeChanged));

  Duty later = Mine("d2");
  // The start lies before the 30 s reload, so the later switch to current comes from the clock and
  // not from a new roster.
  later.startsIn = 20s;
  Reload(At({later}));
  EXPECT_EQ(Probe::Notice(*panel_), kNoticeChanged) << "an upcoming duty is not current";
  // Dismisses the changed notice first, so the one checked below must have been raised by the duty
  // starting.
  Click("View duties");
  Advance(20s);
  Frame();
  EXPECT_EQ(Probe::Notice(*panel_), kNoticeScheduled) << "it becomes current";

  connect_->Reachability()->Observe(false);
  Frame();
  EXPECT_EQ(Probe::Notice(*panel_), kNoticeChanged) << "the data going stale";
}

TEST_F(DutiesPanelTest, TimedReloadsRunEvery30SecondsAndAtTheNextChange) {
  Roster roster = At({Mine()});
  // 45 s falls between the timed reloads at 30 s and 60 s, so a third load at 45 s can only be due
  // to the next change.
  roster.nextChangeAt = Now() + 45s;
  Open(roster);
  EXPECT_EQ(RosterLoads(), 1u);
  const clock::SteadyTime steady = driver_->Steady().SteadyNow();
  EXPECT_EQ(NextFrame(), steady + 30s);
  // One second short of the interval: the frames run here must not load early.
  Advance(29s);
  Settle();
  EXPECT_EQ(RosterLoads(), 1u);
  Advance(1s);
  Settle();
  EXPECT_EQ(RosterLoads(), 2u);
  // The snapshot still says 45 s after the first load: 15 s from now.
  EXPECT_EQ(NextFrame(), driver_->Steady().SteadyNow() + 15s);
  Advance(15s);
  Settle();
  EXPECT_EQ(RosterLoads(), 3u) << "the next change is due";
}

// The wake-up is the minimum of the 30 s reload, a duty's start, a duty's end and the roster's
// next change. With a start in 7 s, for example, the frame is due in 7 s and not in 30 s.
TEST_F(DutiesPanelTest, TheNextFrameComesAtTheEarliestInstantOfTheRoster) {
  struct Case {
    const char* name;
    std::chrono::seconds startsIn, endsIn;
    std::optional<std::chrono::seconds> next;
    clock::Duration want;
  } cases[] = {
      {"nothing before the 30 s reload", -1h, 1h, std::nullopt, 30s},
      {"a duty starting", 7s, 1h, std::nullopt, 7s},
      {"a duty ending", -1h, 12s, std::nullopt, 12s},
      {"the next change", -1h, 1h, 3s, 3s},
  };
  SignIn();
  for (const Case& c : cases) {
    Duty duty = Mine();
    duty.startsIn = c.startsIn;
    duty.endsIn = c.endsIn;
    Roster roster = At({duty});
    if (c.next) roster.nextChangeAt = Now() + *c.next;
    Reload(roster);
    EXPECT_EQ(NextFrame(), driver_->Steady().SteadyNow() + c.want) << c.name;
  }
  // A form open: no timed reload, and a frame just as the snapshot turns
  // stale.
  const clock::SystemTime asOf = Now();
  Reload(At({Mine()}));
  OpenForm("I’m unavailable");
  const std::size_t loads = RosterLoads();
  int frames = 0;
  // Jumps from one scheduled frame to the next, as the window would. The limit of 10 ends the loop
  // if the snapshot never turns stale.
  while (!Probe::Snapshot(*panel_)->Stale(Now()) && frames < 10) {
    const std::optional<clock::SteadyTime> due = NextFrame();
    ASSERT_TRUE(due.has_value());
    Advance(*due - driver_->Steady().SteadyNow());
    Frame();
    ++frames;
  }
  // A snapshot exactly 120 s old still holds and is stale only beyond that. The frames come at 30,
  // 60, 90 and 120 s, and the fifth 1 ns later.
  EXPECT_EQ(Now() - asOf, 120s + 1ns);
  EXPECT_EQ(frames, 5) << "four timed frames, then the stale one";
  // A timed reload could replace the roster under an open form, so these frames must not have sent
  // any.
  EXPECT_EQ(RosterLoads(), loads);
  EXPECT_TRUE(Shows("Refresh duty coverage"));
  EXPECT_EQ(Probe::Notice(*panel_), kNoticeChanged);
}

TEST_F(DutiesPanelTest, RefreshDuringALoadStartsNoSecondOne) {
  Open(At({Mine()}));
  panel_->Refresh();
  Frame();
  EXPECT_EQ(held_.Held(), 1u);
  panel_->Refresh();
  Frame();
  EXPECT_EQ(held_.Held(), 1u);
  Settle();
  // One load from Open and one for both refreshes together.
  EXPECT_EQ(RosterLoads(), 2u);
}

TEST_F(DutiesPanelTest, ARosterLoadedBeforeAFormOpenedIsDropped) {
  Open(At({Mine()}));
  // The extra duty "late" marks the new roster: finding it would mean that the result was applied.
  ServeRoster(At({Mine(), {.id = "late"}}));
  panel_->Refresh();
  Frame();
  ASSERT_EQ(held_.Held(), 1u);
  // Click is used in place of OpenForm, which would settle; the load stays held and its reply
  // arrives after the form has opened.
  Click("I’m unavailable");
  held_.RunAll();
  Frame();
  EXPECT_FALSE(Probe::Find(*panel_, "late").second);
  // Dropping the result must still end the load, because a refresh starts nothing while one is
  // under way.
  EXPECT_FALSE(Probe::Loading(*panel_));
  EXPECT_NE(Probe::Form(*panel_), nullptr);
}

// One case changes only the member and the other only the store; either is enough to make a
// waiting result foreign.
TEST_F(DutiesPanelTest, ResultsOfAnotherMemberOrStoreAreNeverApplied) {
  struct Case {
    const char* user;
    const char* store;
  } cases[] = {{"8", "42"}, {"7", "43"}};
  for (const Case& c : cases) {
    SignIn();
    ServeRoster(At({Mine()}));
    Frame();
    ASSERT_EQ(held_.Held(), 1u);
    held_.RunAll();  // the roster of 7 at 42 is waiting in the queue
    SignIn(c.user, c.store, std::string("session-") + c.user + c.store);
    // This frame meets the new identity and the old result together, so it must not apply the
    // roster it finds in the queue.
    Frame();
    EXPECT_FALSE(Probe::Snapshot(*panel_).has_value()) << c.user << "@" << c.store;
    // Runs what the new scope has requested, and the sign-out below resets the panel, so the next
    // case again starts with exactly one held request.
    held_.RunAll();
    Frame();
    staff_->Clear();
    Frame();
  }
}

TEST_F(DutiesPanelTest, ARenewedSessionKeepsTheFormAnotherMemberClosesIt) {
  Open(At({Mine()}));
  OpenForm("Hand over duty work");
  WriteNotes("Till 2 float counted");
  // Member and store stay the same and only the session is new. The form and its notes survive,
  // but the member is told that nothing was saved.
  Renew("session-2");
  Frame();
  ASSERT_NE(Probe::Form(*panel_), nullptr);
  EXPECT_EQ(Probe::Form(*panel_)->notes.Text(), "Till 2 float counted");
  EXPECT_EQ(Probe::ActionError(*panel_), kSessionRenewed);
  EXPECT_TRUE(Shows("Duty update not saved"));
  Settle();
  EXPECT_TRUE(Probe::Snapshot(*panel_).has_value()) << "the new session reloads";

  // A different member must not inherit the form. One frame closes it, before any roster of theirs
  // has loaded.
  SignIn("8", "42", "session-3");
  Frame();
  EXPECT_EQ(Probe::Form(*panel_), nullptr);
}

TEST_F(DutiesPanelTest, CloseCancelsRequestsInFlightAndDropsTheirResults) {
  fakes::Reply slow = Json(200, RosterJSON(At({Mine()})));
  slow.delay = 5s;
  Serve("GET", kRosterPath, {slow});
  SignIn();
  Frame();
  ASSERT_EQ(held_.Held(), 1u);
  const auto began = std::chrono::steady_clock::now();
  // Running the held request blocks until it ends, so it needs its own thread while this one
  // closes the panel.
  std::thread request([&] { held_.RunAll(); });
  // Close must come while the request is in flight. Closing before the server has it would test a
  // request that never went out.
  ASSERT_TRUE(server_->WaitForRequests(1, 5s));
  panel_->Close();
  request.join();
  // Less than the 5 s delay of the reply, so the request ended by cancellation and not by being
  // answered.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 4s);
  Frame();
  EXPECT_FALSE(Probe::Snapshot(*panel_).has_value());
  EXPECT_TRUE(Probe::Loading(*panel_)) << "nothing applied after Close";
  EXPECT_EQ(held_.Held(), 0u);
}

// The forms are opened through the probe, past the buttons, because the cards do not offer these
// actions. The opening itself has to refuse them.
TEST_F(DutiesPanelTest, OpenFormRefusals) {
  Duty upcoming{.id = "up", .user = "7", .startsIn = 1h, .endsIn = 2h, .status = "scheduled"};
  Duty ended{.id = "en", .user = "7", .status = "ended"};
  Duty theirs{.id = "th", .user = "8"};
  Duty past = Mine("pa");
  past.status = "ended";
  Open(At({Mine(), upcoming, ended, theirs}, {past}));
  // Hands out a copy from the current roster and fails the test when the id is missing, so that a
  // refusal below cannot come from a mistyped id.
  auto duty = [&](const char* id) {
    auto [found, ok] = Probe::Find(*panel_, id);
    EXPECT_TRUE(ok) << id;
    return found;
  };
  connect::DutyAssignment unknown;
  unknown.ID = "zz";
  struct Case {
    const char* name;
    std::string_view mode;
    connect::DutyAssignment duty;
  } cases[] = {
      {"a duty not in the roster", kModeHandover, unknown},
      {"unavailable on a recent row", kModeUnavailable, duty("pa")},
      {"another member's duty", kModeHandover, duty("th")},
      {"unavailable once ended", kModeUnavailable, duty("en")},
      {"handover before it starts", kModeHandover, duty("up")},
  };
  for (const Case& c : cases) {
    Probe::OpenForm(*panel_, c.mode, Now(), c.duty);
    EXPECT_EQ(Probe::Form(*panel_), nullptr) << c.name;
  }
  // The same duties open while the data holds, and not once it is stale.
  Probe::OpenForm(*panel_, kModeHandover, Now(), duty("pa"));
  EXPECT_NE(Probe::Form(*panel_), nullptr);
  // A frame draws the form, which was opened directly, so that its Cancel button is there to
  // click.
  Frame();
  Click("Cancel");
  Settle();
  // No frame runs between the loss of the backend and the opening, so staleness must be judged at
  // the call and not remembered from the last frame.
  connect_->Reachability()->Observe(false);
  Probe::OpenForm(*panel_, kModeUnavailable, Now(), duty("d1"));
  EXPECT_EQ(Probe::Form(*panel_), nullptr) << "stale";
}

// The duty changes while its form is open, and saving must judge it by the reloaded roster and not
// by the copy the form was opened with.
TEST_F(DutiesPanelTest, SubmitRefusalsSendNothing) {
  struct Case {
    const char* name;
    const char* button;
    std::function<Duty(Duty)> change;  // the duty as the reload before saving has it; none: gone
    const char* notes;
    // One of the two errors is set and the other stays empty: blank notes are reported at the
    // field, a changed duty at the form.
    std::string_view actionError;
    std::string_view fieldError;
  } cases[] = {
      {"blank notes", "I’m unavailable", [](Duty d) { return d; }, "  \n\t ", "", kNotesMissing},
      {"the duty gone", "Hand over duty work", nullptr, "notes", kDutyChanged, ""},
      {"the duty another member's", "Hand over duty work",
       [](Duty d) {
         d.user = "8";
         return d;
       },
       "notes", kDutyChanged, ""},
      {"handover of a duty now uncovered", "Hand over duty work",
       [](Duty d) {
         d.status = "gap";
         return d;
       },
       "notes", kDutyChanged, ""},
      {"unavailable once ended", "I’m unavailable",
       [](Duty d) {
         d.status = "ended";
         return d;
       },
       "notes", kDutyEnded, ""},
  };
  Serve("GET", kTasksPath, {Json(200, TaskPageJSON({}))});
  SignIn();
  for (const Case& c : cases) {
    Reload(At({Mine()}));
    OpenForm(c.button);
    ASSERT_NE(Probe::Form(*panel_), nullptr) << c.name;
    WriteNotes(c.notes);
    // Served only after the form has opened; the explicit refresh loads it even though timed
    // reloads pause.
    ServeRoster(c.change ? At({c.change(Mine())}) : At({}));
    panel_->Refresh();
    Settle();
    Probe::Submit(*panel_, Now());
    EXPECT_EQ(Probe::ActionError(*panel_), c.actionError) << c.name;
    EXPECT_EQ(Probe::Form(*panel_)->notes.Error, c.fieldError) << c.name;
    EXPECT_FALSE(Probe::Pending(*panel_)) << c.name;
    EXPECT_EQ(held_.Held(), 0u) << c.name;
    Click("Cancel");
    Settle();
  }
  EXPECT_TRUE(Sent("POST", DutyPath("d1", "unavailable")).empty());
  EXPECT_TRUE(Sent("POST", DutyPath("d1", "handover")).empty());
}

TEST_F(DutiesPanelTest, TheTaskWalkStopsAtAPageThatDoesNotAdvance) {
  const Task t1{.id = "t1", .title = "Count drawer", .duty = "d1"};
  // Page 1 names page 2 as the next and page 2 names page 3, but both hold only t1. The walk must
  // give up with an error after page 2, or such a server could keep it going for ever.
  server_->On("GET", kTasksPath, [&](const fakes::RecordedRequest& request) {
    return Json(200, TaskPageJSON({t1}, request.query.find("page=1&") != std::string::npos ? "2" : "3"));
  });
  Open(At({Mine()}));
  OpenForm("Hand over duty work");
  EXPECT_TRUE(Shows("Handover tasks unavailable"));
  EXPECT_TRUE(Shows(kTasksFailed));
  std::vector<std::string> queries;
  for (const auto& request : Sent("GET", kTasksPath)) queries.push_back(request.query);
  // The full list of queries shows that page 3 was never asked for.
  EXPECT_EQ(queries, (std::vector<std::string>{"duty_assignment_id=d1&page=1&page_size=100&status=in_progress",
                                               "duty_assignment_id=d1&page=2&page_size=100&status=in_progress"}));
  // With the notes filled in, only the failed task list is left to hold back the save.
  Probe::Form(*panel_)->notes.Editor.SetText("notes");
  Probe::Submit(*panel_, Now());
  EXPECT_FALSE(Probe::Pending(*panel_)) << "saving waits for the tasks";
}

TEST_F(DutiesPanelTest, AHandoverSendsTheCheckedTasksStillListed) {
  const Task t1{.id = "t1", .title = "Count drawer", .duty = "d1"};
  const Task t2{.id = "t2", .title = "Restock fridge", .duty = "d1"};
  // The id "t0" sorts before "t2" although the server lists it later, so the request body below
  // shows that ids go out in id order.
  const Task t3{.id = "t0", .title = "Close rota", .duty = "d1"};
  // Belongs to duty d7, so it must be left out even though the server returned it.
  const Task foreign{.id = "t9", .title = "Other duty", .duty = "d7"};
  // The first two replies are the pages read when the form opens, with t1 repeated on the last one
  // without harm. The third answers the reload and lacks t1.
  Serve("GET", kTasksPath, {Json(200, TaskPageJSON({t2, t1, t3, foreign}, "2")), Json(200, TaskPageJSON({t1})),
                            Json(200, TaskPageJSON({t2, t3}))});
  Open(At({Mine()}));
  OpenForm("Hand over duty work");
  EXPECT_TRUE(Shows("Count drawer"));
  EXPECT_FALSE(Shows("Other duty"));
  Click("Count drawer");
  Probe::Form(*panel_)->selected["t2"].Value = true;
  Probe::Form(*panel_)->selected["t0"].Value = true;
  // A reload lists t1 no longer.
  panel_->Refresh();
  Settle();
  EXPECT_TRUE(Shows("Handover selection changed"));
  EXPECT_TRUE(Shows(kSelectionChanged));
  WriteNotes("  Fridge half done  ");
  Serve("POST", DutyPath("d1", "handover"), {Json(200, RosterJSON(At({Mine()})))});
  // The request is still held after this click, which keeps the form in its saving state for the
  // two checks that follow.
  Click("Save handover");
  EXPECT_TRUE(Shows("Saving…"));
  Click("Cancel");
  EXPECT_NE(Probe::Form(*panel_), nullptr) << "Cancel does nothing while saving";
  Settle();
  const auto sent = Sent("POST", DutyPath("d1", "handover"));
  ASSERT_EQ(sent.size(), 1u);
  // The notes are trimmed and t1 is absent although it was checked. Comparing parsed JSON ignores
  // key order and spacing.
  EXPECT_EQ(nlohmann::json::parse(sent[0].body),
            nlohmann::json::parse(R"({"notes":"Fridge half done","task_ids":["t0","t2"]})"));
  EXPECT_EQ(Probe::Form(*panel_), nullptr);
  EXPECT_TRUE(Shows("Duty updated"));
  EXPECT_EQ(Probe::ActionMessage(*panel_), kDutyUpdated);
}

TEST_F(DutiesPanelTest, ActionsFailWithTheFormKept) {
  Open(At({Mine()}));
  // Refused by the backend.
  Serve("POST", DutyPath("d1", "unavailable"), {Json(403, R"({"detail":"no"})")});
  OpenForm("I’m unavailable");
  WriteNotes("Sick");
  Click("Mark unavailable");
  Settle();
  EXPECT_EQ(Probe::ActionError(*panel_), kActionFailed);
  EXPECT_EQ(Probe::Form(*panel_)->notes.Text(), "Sick");
  EXPECT_EQ(Sent("POST", DutyPath("d1", "unavailable")).size(), 1u);
  // Offline before the request goes out: its guard fails and nothing is sent.
  Click("Mark unavailable");
  connect_->Reachability()->Observe(false);
  Settle();
  EXPECT_EQ(Probe::ActionError(*panel_), kActionFailed);
  EXPECT_EQ(Sent("POST", DutyPath("d1", "unavailable")).size(), 1u);
}

// Every path of the screen, then the log: the staff token is in none of it.
TEST_F(DutiesPanelTest, NoLogRecordHoldsTheStaffToken) {
  const std::string token = "tok-secret-4711";
  Serve("GET", kTasksPath, {Json(500, "{}")});
  Serve("POST", DutyPath("d1", "unavailable"), {Json(503, "{}")});
  ServeRoster(At({Mine()}));
  SignIn("7", "42", token);
  Settle();
  OpenForm("Hand over duty work");
  Click("Try again");
  Settle();
  Click("Cancel");
  Settle();
  OpenForm("I’m unavailable");
  WriteNotes("Sick");
  Click("Mark unavailable");
  Settle();
  Serve("GET", kRosterPath, {Json(403, "{}")});
  panel_->Refresh();
  Settle();
  // The later tokens extend the first one, so a single search for the first finds any of the three
  // in a log line.
  Renew(token + "-renewed");
  Settle();
  SignIn("8", "42", token + "-other");
  Settle();
  panel_->Close();
  Frame();
  for (const std::string& line : log_.Lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
  EXPECT_EQ(Describe({.UserID = "7", .StoreID = "42", .Token = token}).find(token), std::string::npos);
}

}  // namespace
}  // namespace qb::duties::testing
