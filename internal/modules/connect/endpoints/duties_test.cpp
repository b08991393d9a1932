/*
 * Checks the duty display rules as plain functions and the roster and task calls against a
 * scripted server. The display tests compare fixed records with one fixed instant, so they do not
 * depend on the real clock. The call tests share the DutiesTest fixture: they script a reply, make
 * a context with Scoped, run the client call, then look at the parsed result, the recorded
 * requests and, for damaged replies, the log.
 */
#include "internal/modules/connect/endpoints/duties.h"

#include <gtest/gtest.h>

#include <atomic>

#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/timetext/timetext.h"

namespace qb::connect::testing {
namespace {

// The same instant as as_of in kSnapshot, so that roster is exactly 0 s old when judged at kNow.
const clock::SystemTime kNow = timetext::ParseRFC3339("2025-03-01T12:00:00Z").value();

TEST(DutySnapshotTest, Staleness) {
  struct Case {
    std::optional<clock::SystemTime> as_of;
    std::optional<clock::SystemTime> next_change;
    bool stale;
  };
  // The cases sit on both sides of each limit. An age of 120 s is still current and 121 s is
  // stale; 30 s ahead is accepted and 31 s is not. The next change counts as soon as it is
  // reached, so a change at kNow itself is already stale.
  for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, true},
                                         {kNow - 120s, std::nullopt, false},
                                         {kNow - 121s, std::nullopt, true},
                                         {kNow + 30s, std::nullopt, false},
                                         {kNow + 31s, std::nullopt, true},
                                         {kNow, kNow + 1s, false},
                                         {kNow, kNow, true}}) {
    DutySnapshot snapshot{.AsOf = c.as_of, .NextChangeAt = c.next_change};
    EXPECT_EQ(snapshot.Stale(kNow), c.stale);
  }
}

TEST(DutyAssignmentTest, DisplayStatusAndHint) {
  // The baseline meets every condition for "Scheduled now" and for the count hint: it is covered,
  // began an hour ago, ends in an hour and has the capability. Each case below alters as little of
  // it as possible, so its label can be traced to that change.
  const DutyAssignment covered{.TeamMemberID = "tm-1",
                               .StartsAt = kNow - 1h,
                               .EndsAt = kNow + 1h,
                               .Status = "active",
                               .Capabilities = {"stock_count.initiate"}};
  struct Case {
    std::string what;
    DutyAssignment duty;
    bool stale;
    std::string label;
  };
  // Works on a copy, so a change made for one case does not carry over to the next.
  auto with = [&](auto change) {
    DutyAssignment duty = covered;
    change(duty);
    return duty;
  };
  // Several cases fix the order of the checks and not just the labels. "start after end" moves the
  // start to kNow + 2h against an end at kNow + 1h and must give "Out of date", not "Upcoming".
  // "gap" still has a team member, so the status alone makes it uncovered. "uncovered, stale"
  // shows that a missing team member outranks a stale roster.
  const std::vector<Case> cases{
      {"covered now", covered, false, "Scheduled now"},
      {"covered, stale", covered, true, "Out of date"},
      {"unknown status", with([](auto& d) { d.Status = "paused"; }), false, "Out of date"},
      {"planned", with([](auto& d) { d.Status = "planned"; }), false, "Planned — draft roster"},
      {"revoked", with([](auto& d) { d.Status = "revoked"; }), false, "Replaced / unavailable"},
      {"ended status", with([](auto& d) { d.Status = "ended"; }), false, "Ended"},
      {"active past its end", with([](auto& d) { d.EndsAt = kNow; }), false, "Ended"},
      {"no start", with([](auto& d) { d.StartsAt.reset(); }), false, "Out of date"},
      {"start after end", with([](auto& d) { d.StartsAt = kNow + 2h; }), false, "Out of date"},
      {"gap", with([](auto& d) { d.Status = "gap"; }), false, "Uncovered duty"},
      {"uncovered, stale", with([](auto& d) { d.Status = "scheduled"; d.TeamMemberID.reset(); }), true,
       "Uncovered duty"},
      {"upcoming", with([](auto& d) { d.StartsAt = kNow + 1s; }), false, "Upcoming"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.duty.DisplayStatus(kNow, c.stale), c.label) << c.what;
    // Every case keeps the baseline's capability, so here the hint must follow the label exactly.
    EXPECT_EQ(c.duty.CountInitiationHint(kNow, c.stale), c.label == "Scheduled now") << c.what;
  }
  // The other half of the condition: the row still reads "Scheduled now", but without the
  // capability there is no hint.
  EXPECT_FALSE(with([](auto& d) { d.Capabilities.clear(); }).CountInitiationHint(kNow, false));
}

TEST(DutyAssignmentTest, OwnAndKindLabels) {
  EXPECT_TRUE(DutyAssignment{.UserID = "u1"}.Own("u1"));
  EXPECT_FALSE(DutyAssignment{.UserID = "u1"}.Own("u2"));
  // Both sides are empty and would compare equal, so this holds only through the explicit empty
  // check in Own.
  EXPECT_FALSE(DutyAssignment{.UserID = ""}.Own(""));
  EXPECT_FALSE(DutyAssignment{}.Own("u1"));
  EXPECT_EQ(DutyKindLabel("manager_on_duty"), "Manager on duty");
  EXPECT_EQ(DutyKindLabel("shift_supervisor"), "Shift supervisor");
  EXPECT_EQ(DutyKindLabel("department_supervisor"), "Department supervisor");
  EXPECT_EQ(DutyKindLabel("cleaner"), "Duty");
}

// department_id is null and department_name is absent, so one reply covers both ways in which a
// nullable text can be missing.
constexpr std::string_view kSnapshot =
    R"({"as_of":"2025-03-01T12:00:00Z","timezone":"Europe/Berlin","next_change_at":null,"recent_duties":[],)"
    R"("duties":[{"id":"d1","kind":"manager_on_duty","department_id":null,"team_member_id":"tm-1","user_id":"u1",)"
    R"("name":"Ada","starts_at":"2025-03-01T08:00:00Z","ends_at":"2025-03-01T16:00:00Z","source":"roster",)"
    R"("reason":"","status":"active","capabilities":["stock_count.initiate"],"revision":3}]})";

// Signs a staff member in before each test. Scoped names session-1, and its default guard lets the
// call through; a test that wants a refusal passes its own guard or changes the client's token.
class DutiesTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    SignIn();
  }
  // A roster call's context for the signed-in staff member.
  std::pair<Context, CancelFunc> Scoped(std::function<bool()> guard = [] { return true; }) {
    return DutyRequestContext(ctx_, "session-1", "u1", "st 1", std::move(guard));
  }
};

// The store id contains a space and the duty id a slash, so the calls reach the scripted paths
// only if both ids are escaped.
TEST_F(DutiesTest, RosterCallsSendTheStaffFormWithEscapedIds) {
  server_->Script("GET", "/v1/api/rosters/st%201/duties/", {Json(200, std::string(kSnapshot))});
  server_->Script("POST", "/v1/api/rosters/st%201/duties/d%2F1/unavailable/", {Json(200, std::string(kSnapshot))});
  server_->Script("POST", "/v1/api/rosters/st%201/duties/d%2F1/handover/", {Json(200, std::string(kSnapshot))});
  auto [ctx, cancel] = Scoped();

  auto roster = client_->GetDuties(ctx, "st 1");
  ASSERT_TRUE(roster) << roster.error().Message();
  EXPECT_EQ(roster->AsOf, kNow);
  EXPECT_FALSE(roster->NextChangeAt);
  ASSERT_EQ(roster->Duties.size(), 1u);
  const DutyAssignment& duty = roster->Duties[0];
  EXPECT_EQ(duty.Name, "Ada");
  EXPECT_FALSE(duty.DepartmentID);
  EXPECT_FALSE(duty.DepartmentName);
  EXPECT_EQ(duty.Revision, 3);
  // The roster is 0 s old and has no next change, and 12:00 lies between the duty's 08:00 and
  // 16:00, hence neither stale nor upcoming.
  EXPECT_EQ(duty.DisplayStatus(kNow, roster->Stale(kNow)), "Scheduled now");

  ASSERT_TRUE(client_->DutyUnavailable(ctx, "st 1", "d/1", "sick"));
  ASSERT_TRUE(client_->HandoverDuty(ctx, "st 1", "d/1", "over to you", {}));
  auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Header("X-Session-Token"), "session-1");
  EXPECT_EQ(requests[1].body, R"({"reason":"sick"})");
  EXPECT_EQ(requests[2].body, R"({"notes":"over to you","task_ids":[]})");
}

// Each dropped task breaks one condition: t2 has the wrong status, t3 belongs to another duty and
// t4 to none. Only t1 and t5 meet both.
TEST_F(DutiesTest, TaskPageKeepsOnlyTheDutysTasksInProgress) {
  server_->Script("GET", "/v1/api/tasks/st%201/",
                  {Json(200, R"({"count":9,"next":"page-2","results":[)"
                             R"({"id":"t1","status":"in_progress","duty_assignment_id":"d 1"},)"
                             R"({"id":"t2","status":"done","duty_assignment_id":"d 1"},)"
                             R"({"id":"t3","status":"in_progress","duty_assignment_id":"d2"},)"
                             R"({"id":"t4","status":"in_progress","duty_assignment_id":null},)"
                             R"({"id":"t5","status":"in_progress","duty_assignment_id":"d 1"}]})")});
  auto [ctx, cancel] = Scoped();
  auto page = client_->GetDutyTasksPage(ctx, "st 1", "d 1", 2);
  ASSERT_TRUE(page) << page.error().Message();
  ASSERT_EQ(page->Results.size(), 2u);
  EXPECT_EQ(page->Results[0].ID, "t1");
  EXPECT_EQ(page->Results[1].ID, "t5");
  // The count stays at the backend's 9 although two tasks are left after filtering.
  EXPECT_EQ(page->Count, 9);
  EXPECT_EQ(page->Next, "page-2");
  // The space in the duty id becomes a plus sign in the query, whereas the store id in the path
  // gets %20.
  EXPECT_EQ(server_->Requests().at(0).query, "duty_assignment_id=d+1&page=2&page_size=100&status=in_progress");
}

// Among the duties, d1 is sound, d2 has the zero time, d3 a null start and an end that is not a
// time, and d5 a number as its start; these four stay, with the unreadable times unset. d4 is
// dropped for its textual revision, and r1 because its capabilities are not a list.
TEST_F(DutiesTest, AnUnreadableDutyCostsOnlyItselfAndAnUnreadableTimeOnlyThatTime) {
  server_->Script("GET", "/v1/api/rosters/st%201/duties/",
                  {Json(200, R"({"as_of":"2025-03-01T12:00:00Z","duties":[)"
                             R"({"id":"d1","status":"active","starts_at":"2025-03-01T11:00:00Z","ends_at":"2025-03-01T13:00:00Z"},)"
                             R"({"id":"d2","status":"active","starts_at":"0001-01-01T00:00:00Z","ends_at":"2025-03-01T13:00:00Z"},)"
                             R"({"id":"d3","status":"active","starts_at":null,"ends_at":"soon"},)"
                             R"({"id":"d4","status":"active","revision":"three"},)"
                             R"({"id":"d5","status":"active","starts_at":7}],)"
                             R"("recent_duties":[{"id":"r1","capabilities":"all"},{"id":"r2"}]})")});
  auto [ctx, cancel] = Scoped();
  auto roster = client_->GetDuties(ctx, "st 1");
  ASSERT_TRUE(roster) << roster.error().Message();
  const struct {
    std::string id;
    std::optional<clock::SystemTime> starts, ends;
  } expected[] = {{"d1", kNow - 1h, kNow + 1h}, {"d2", std::nullopt, kNow + 1h}, {"d3", std::nullopt, std::nullopt},
                  {"d5", std::nullopt, std::nullopt}};
  ASSERT_EQ(roster->Duties.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(roster->Duties[i].ID, expected[i].id);
    EXPECT_EQ(roster->Duties[i].StartsAt, expected[i].starts) << expected[i].id;
    EXPECT_EQ(roster->Duties[i].EndsAt, expected[i].ends) << expected[i].id;
  }
  ASSERT_EQ(roster->RecentDuties.size(), 1u);
  EXPECT_EQ(roster->RecentDuties[0].ID, "r2");

  // One entry for each dropped record. d4 comes before r1 because ReadSnapshot reads the duties
  // before the recent duties.
  const auto left_out = log_.WithMessage("unreadable list record left out");
  ASSERT_EQ(left_out.size(), 2u);
  EXPECT_NE(left_out[0].find(R"("id":"d4")"), std::string::npos) << left_out[0];
  EXPECT_NE(left_out[1].find(R"("id":"r1")"), std::string::npos) << left_out[1];
  // d3 is logged for its end time "soon" alone; a null time, like its start, is an ordinary
  // unknown.
  const auto kept = log_.WithMessage("list record kept with unreadable fields unknown");
  ASSERT_EQ(kept.size(), 3u);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_NE(kept[i].find(std::string(R"("id":")") + std::vector{"d2", "d3", "d5"}[i]), std::string::npos) << kept[i];
  }
}

// The status of t2 is an array, so reading the record fails before the filter in GetDutyTasksPage
// sees it. The log entry proves this, since that filter drops tasks without logging.
TEST_F(DutiesTest, AnUnreadableTaskIsLeftOutOfItsPage) {
  server_->Script("GET", "/v1/api/tasks/st%201/",
                  {Json(200, R"({"count":3,"results":[)"
                             R"({"id":"t1","status":"in_progress","duty_assignment_id":"d1"},)"
                             R"({"id":"t2","status":["in_progress"],"duty_assignment_id":"d1"},)"
                             R"({"id":"t3","status":"in_progress","duty_assignment_id":"d1"}]})")});
  auto [ctx, cancel] = Scoped();
  auto page = client_->GetDutyTasksPage(ctx, "st 1", "d1", 1);
  ASSERT_TRUE(page) << page.error().Message();
  ASSERT_EQ(page->Results.size(), 2u);
  EXPECT_EQ(page->Results[0].ID, "t1");
  EXPECT_EQ(page->Results[1].ID, "t3");
  const auto logged = log_.WithMessage("unreadable list record left out");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(R"("id":"t2")"), std::string::npos) << logged[0];
}

// Covers two ways to lose the scope: a guard that answers false, and a client whose token has
// moved on to session-2 while the context still names session-1. Both give the same message. A
// good reply is scripted, so the refusal cannot stem from the server.
TEST_F(DutiesTest, ACallWhoseStaffScopeNoLongerHoldsIsRefused) {
  server_->Script("GET", "/v1/api/rosters/st%201/duties/", {Json(200, std::string(kSnapshot))});
  std::atomic<bool> open{false};
  // The guard reads the flag when it is called, not when the context is made.
  auto [closed, cancel_closed] = Scoped([&] { return open.load(); });
  EXPECT_EQ(client_->GetDuties(closed, "st 1").error().Message(), "get duties: staff session changed; refresh duties");

  client_->SetSessionToken("session-2");
  auto [other, cancel_other] = Scoped();
  EXPECT_EQ(client_->GetDuties(other, "st 1").error().Message(), "get duties: staff session changed; refresh duties");
  // Both calls were stopped before anything was sent.
  EXPECT_TRUE(server_->Requests().empty());
}

}  // namespace
}  // namespace qb::connect::testing
