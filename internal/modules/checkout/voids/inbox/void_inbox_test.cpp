/*
 * Drives the inbox through the real client against a scripted fake backend, then checks the list
 * it holds, the requests it sent and the texts it returns. Tests either call Refresh and the
 * decisions directly, or call Start and let the inbox's own loop do the loading. Sign-in, approver
 * and offline state are read through callbacks at call time, so a test changes the situation by
 * altering the fixture midway. Work done by the loop or the bus arrives on other threads, so those
 * results are waited for, while direct calls can be checked as soon as they return.
 */
#include "internal/modules/checkout/voids/inbox/void_inbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "internal/base/text.h"
#include "internal/events/in_memory_bus.h"
#include "internal/events/topic.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/testing/ids.h"
#include "internal/modules/checkout/voids/records/void_repo.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/checkout/voids/requests/void_topics.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/connect/ws/topics.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using ::testing::ElementsAre;

// The 42 is the default store of SignInAs, which the inbox learns through the StoreID callback.
constexpr const char* kListPath = "/v1/api/orders/42/voids/";

// The text is joined without JSON escaping, so ids and statuses must not hold quotes or
// backslashes.
std::string Cancel(std::string id, std::string status, bool can_approve = true, bool can_withdraw = false) {
  return R"({"id": ")" + id + R"(", "status": ")" + status + R"(", "can_approve": )" +
         (can_approve ? "true" : "false") + R"(, "can_withdraw": )" + (can_withdraw ? "true" : "false") + "}";
}

std::string List(const std::vector<std::string>& cancels) {
  std::string body = "[";
  // A body longer than its opening bracket already holds an entry, so two cancels give "[x,y]" and
  // none give "[]".
  for (const auto& cancel : cancels) body += (body.size() > 1 ? "," : "") + cancel;
  return body + "]";
}

using testing::IDs;

// Polls for a state that another thread brings about.
bool Eventually(const std::function<bool()>& done) {
  // The deadline runs on the real steady clock, because the fixture's clock is moved by hand.
  for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  // A last look after the deadline still counts a state reached during the final sleep.
  return done();
}

// The inbox against the fake backend, reached through the real client of a
// paired till, with staff signed in to the real sign-in state.
class VoidInboxTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    Pair();
    SignIn();
    // The mixed-case address lets a later test show that the case of an e-mail does not change the
    // owner of a list.
    SignInAs("7", "Ada@Example.com");
    api_ = std::make_shared<APIClientVoidAPI>(client_);
    inbox_ = std::make_unique<VoidInbox>(Deps(), bus_, log_.Logger(), clock_);
    ASSERT_TRUE(bus_->Start());
    // The count is kept in an atomic and polled, since the announcement may arrive after the call
    // that caused it has returned.
    changes_ = events::Subscribe(*bus_, kVoidsChanged, [this](const Context&, const events::NoPayload&) {
      ++changed_;
      return Ok();
    });
  }
  // The inbox stops first because its loop and subscriptions use the bus. Stop also runs here for
  // tests that never called Start and for one that has already stopped the inbox, so it has to
  // cope with both.
  void TearDown() override {
    inbox_->Stop();
    changes_();
    bus_->Stop();
  }

  // The session token stays "session-1" whoever signs in, so switching changes only the user and
  // the store, and the header checks hold throughout.
  void SignInAs(const std::string& id, const std::string& email, const std::string& store = "42") {
    state_->SetSession("session-1", auth::UserInfo{.ID = id, .Email = email},
                       auth::StoreInfo{.ID = store, .Name = "Store " + store});
  }

  // The callbacks capture the fixture and look at its members on each call. This is why voids_ can
  // be set after the inbox was built, and why a signed-out state makes the API null.
  VoidInboxDeps Deps() {
    return VoidInboxDeps{
        .API = [this]() -> std::shared_ptr<VoidAPI> { return state_->IsAuthenticated() ? api_ : nullptr; },
        .StoreID =
            [this] {
              auto store = state_->Store();
              return store ? store->ID : std::string();
            },
        .Approver = [this] { return approver_.load(); },
        .UserKey =
            [this] {
              auto user = state_->User();
              return user ? user->ID + "|" + AsciiLower(user->Email) : std::string("|");
            },
        .Offline = [this] { return offline_.load(); },
        .Voids = [this] { return voids_; },
    };
  }

  std::size_t Loads() const { return RequestsTo(kListPath).size(); }

  // Lets the loop take its 45 s tick and waits until it is idle again.
  void Tick() {
    // The loop must already be waiting on the clock when time moves, so callers reach Idle before
    // the first Tick. Each Tick ends idle, ready for the next.
    clock_->Advance(45s);
    Idle();
  }
  // One waiter on the clock means the loop has finished its pass and sleeps until its next tick or
  // kick.
  void Idle() { ASSERT_TRUE(clock_->BlockUntil(WithTimeout(ctx_, 10s).first, 1)); }

  std::shared_ptr<auth::AuthState> state_ = auth::NewAuthState();
  std::shared_ptr<VoidAPI> api_;
  std::shared_ptr<events::InMemoryBus> bus_ = std::make_shared<events::InMemoryBus>(1, 100, logging::Discard());
  // These are atomic because the test changes them while the loop's thread may be reading them.
  std::atomic<bool> approver_{false};
  std::atomic<bool> offline_{false};
  std::atomic<int> changed_{0};
  events::UnsubscribeFunc changes_;
  // Null except in the test of the till's own record, so the other decisions run without a void
  // manager.
  std::shared_ptr<VoidManager> voids_;
  // Declared last, so it is destroyed before the state, flags and bus that its callbacks and loop
  // use.
  std::unique_ptr<VoidInbox> inbox_;
};

TEST_F(VoidInboxTest, LoadsOnlyWhileWatchedOrForAnApprover) {
  server_->Script("GET", kListPath, {Json(200, List({Cancel("a", "pending_approval")}))});
  inbox_->Start(ctx_);
  Idle();
  // The kick from Start and this tick both give the loop a reason to run, and neither may lead to
  // a request.
  Tick();
  EXPECT_EQ(Loads(), 0u) << "nobody watches and the user may not approve";
  EXPECT_FALSE(inbox_->Loaded());

  inbox_->Watch(true);
  ASSERT_TRUE(Eventually([&] { return inbox_->Loaded(); })) << "opening loads at once";
  EXPECT_EQ(IDs(inbox_->Waiting()), std::vector<std::string>{"a"});
  EXPECT_EQ(inbox_->ForYou(), 1);
  const auto load = RequestsTo(kListPath).at(0);
  EXPECT_EQ(load.query, "status=waiting");
  EXPECT_EQ(load.Header("Authorization"), "id-token");
  EXPECT_EQ(load.Header("X-Session-Token"), "session-1");
  // The list is read in the name of the signed-in user, so the paired till's own token is left
  // out.
  EXPECT_EQ(load.Header("X-Brenk-Device-Token"), std::nullopt);

  inbox_->Watch(false);
  // The second close has no matching open. The count must stay at 0, since at -1 the next screen
  // to open would only bring it back to 0 and nothing would load.
  inbox_->Watch(false);
  Idle();
  Tick();
  EXPECT_EQ(Loads(), 1u) << "closed again, and never below no watcher";

  // Setting the flag kicks nothing, so the load comes only with the next 45 s tick.
  approver_ = true;
  Tick();
  EXPECT_TRUE(server_->WaitForRequests(2, 10s));
  EXPECT_EQ(Loads(), 2u);
}

TEST_F(VoidInboxTest, EachOfTheBackendsVoidEventsKicksALoad) {
  server_->Script("GET", kListPath, {Json(200, "[]")});
  approver_ = true;
  inbox_->Start(ctx_);
  ASSERT_TRUE(server_->WaitForRequests(1, 10s)) << "a start kicks once";
  std::size_t loads = 1;
  // connect::kVoidsChanged is the backend's push and differs from the kVoidsChanged the fixture
  // counts, which the inbox itself publishes.
  for (const auto& event : {events::Event{connect::kVoidsChanged.Key(), {}},
                            events::Event{connect::kConnectionChanged.Key(), std::string("connected")},
                            events::Event{connect::kVoidUpdated.Key(), std::string("{}")}}) {
    // Waiting for the loop to settle keeps this kick from falling into the previous load, so that
    // the request count rises by one for each event.
    Idle();
    ASSERT_TRUE(bus_->Publish(ctx_, event));
    EXPECT_TRUE(server_->WaitForRequests(++loads, 10s)) << event.Type;
  }
  inbox_->Stop();
  // One load from Start and one for each of the three events make 4; a higher count would mean
  // that an event loaded twice.
  EXPECT_EQ(Loads(), loads);
}

TEST_F(VoidInboxTest, ShowsTheNewestFirstAndOnlyThoseStillWaiting) {
  // This reply wraps the array in "voids" while others send it bare, and both forms must load. The
  // cancels carry no times, so newest first shows as the backend's order reversed: A, B, C loses
  // the approved B and becomes C, A. C may not be approved by this user, which leaves one for
  // ForYou.
  server_->Script("GET", kListPath,
                  {Json(200, R"({"voids": [)" + Cancel("A", "pending_approval") + "," + Cancel("B", "approved") + "," +
                                 Cancel("C", "pending_approval", false) + "]}")});
  ASSERT_TRUE(inbox_->Refresh(ctx_));
  EXPECT_EQ(IDs(inbox_->Waiting()), (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(inbox_->ForYou(), 1);
  EXPECT_TRUE(Eventually([&] { return changed_.load() == 1; })) << "a load is announced";
}

TEST_F(VoidInboxTest, ALoadThatFailsKeepsTheListAndSaysWhy) {
  // The replies are used up in order: a good list, a server error, a "voids" that is no array, and
  // a good list again.
  server_->Script("GET", kListPath,
                  {Json(200, List({Cancel("a", "pending_approval")})), Json(503, R"({"message": "down"})"),
                   Json(200, R"({"voids": "none"})"), Json(200, List({Cancel("b", "pending_approval")}))});
  ASSERT_TRUE(inbox_->Refresh(ctx_));

  EXPECT_FALSE(inbox_->Refresh(ctx_));
  EXPECT_EQ(inbox_->LastError(), "Could not load the cancellations. Check the connection.");
  EXPECT_EQ(IDs(inbox_->Waiting()), std::vector<std::string>{"a"});

  auto unreadable = inbox_->Refresh(ctx_);
  ASSERT_FALSE(unreadable);
  EXPECT_THAT(unreadable.error().Message(), ::testing::StartsWith("parse cancellations: "));
  EXPECT_EQ(IDs(inbox_->Waiting()), std::vector<std::string>{"a"});

  // Being offline is no failure: Refresh succeeds without a request, so the fourth reply is still
  // there for the load after it.
  offline_ = true;
  EXPECT_TRUE(inbox_->Refresh(ctx_));
  EXPECT_EQ(Loads(), 3u) << "nothing is asked while offline";
  offline_ = false;

  ASSERT_TRUE(inbox_->Refresh(ctx_));
  EXPECT_EQ(inbox_->LastError(), "");
  EXPECT_EQ(IDs(inbox_->Waiting()), std::vector<std::string>{"b"});
}

TEST_F(VoidInboxTest, TheListIsShownOnlyToTheUserAndStoreItWasLoadedFor) {
  server_->Script("GET", kListPath, {Json(200, List({Cancel("a", "pending_approval")}))});
  ASSERT_TRUE(inbox_->Refresh(ctx_));

  // Each pair changes one half of the owner, first the user and then the store, as either alone
  // must hide the list.
  for (auto other : {std::pair{"8", "42"}, std::pair{"7", "43"}}) {
    SignInAs(other.first, "ada@example.com", other.second);
    EXPECT_TRUE(inbox_->Waiting().empty()) << other.first << "@" << other.second;
    EXPECT_FALSE(inbox_->Loaded());
    EXPECT_EQ(inbox_->ForYou(), 0);
  }
  SignInAs("7", "ADA@example.com");
  EXPECT_EQ(IDs(inbox_->Waiting()), std::vector<std::string>{"a"}) << "the e-mail's case does not matter";

  // Signed out, a refresh finds no client and forgets the list.
  state_->Clear();
  ASSERT_TRUE(inbox_->Refresh(ctx_));
  SignInAs("7", "ada@example.com");
  EXPECT_TRUE(inbox_->Waiting().empty());
  EXPECT_EQ(Loads(), 1u);
}

TEST_F(VoidInboxTest, AUserSwitchDuringALoadDiscardsIt) {
  // The switch happens inside the backend's handler, after the request has left and before its
  // answer arrives, so the owner at the end of the load differs from the one at its start.
  server_->On("GET", kListPath, [this](const fakes::RecordedRequest&) {
    SignInAs("8", "bo@example.com");
    return Json(200, List({Cancel("a", "pending_approval")}));
  });
  ASSERT_TRUE(inbox_->Refresh(ctx_));
  EXPECT_TRUE(inbox_->Waiting().empty());
  EXPECT_FALSE(inbox_->Loaded());
  SignInAs("7", "ada@example.com");
  EXPECT_TRUE(inbox_->Waiting().empty()) << "Ada's load was dropped, not kept for her";
  EXPECT_FALSE(inbox_->Loaded());

  // Only the interrupted load is lost; one that starts and ends with user 8 is kept.
  server_->Script("GET", kListPath, {Json(200, List({Cancel("b", "pending_approval")}))});
  SignInAs("8", "bo@example.com");
  ASSERT_TRUE(inbox_->Refresh(ctx_));
  EXPECT_EQ(IDs(inbox_->Waiting()), std::vector<std::string>{"b"});
}

TEST_F(VoidInboxTest, ADecisionReplacesOrRemovesTheCancel) {
  server_->Script("GET", kListPath,
                  {Json(200, List({Cancel("A", "pending_approval"), Cancel("B", "pending_approval", true, true),
                                   Cancel("C", "pending_approval", true, true)}))});
  ASSERT_TRUE(inbox_->Refresh(ctx_));
  const std::string base = "/v1/api/orders/42/voids/";
  // The approval answers inside a "void" object and the other two with the bare cancel, and a
  // decision must read both.
  server_->Script("POST", base + "A/approve/", {Json(200, R"({"void": )" + Cancel("A", "approved") + "}")});
  // The answer is still pending, so B is to stay in the list, replaced by this newer copy with its
  // note.
  server_->Script("POST", base + "B/reject/",
                  {Json(200, R"({"id": "B", "status": "pending_approval", "decision_note": "second look"})")});
  server_->Script("POST", base + "C/withdraw/", {Json(200, Cancel("C", "rejected"))});

  auto approved = inbox_->Approve(ctx_, "A", "  fine by me ");
  ASSERT_TRUE(approved) << approved.error().Message();
  EXPECT_EQ(approved->Status, "approved");
  auto rejected = inbox_->Reject(ctx_, "B", "");
  ASSERT_TRUE(rejected) << rejected.error().Message();
  ASSERT_TRUE(inbox_->Withdraw(ctx_, "C"));

  const auto waiting = inbox_->Waiting();
  ASSERT_EQ(IDs(waiting), std::vector<std::string>{"B"}) << "decided ones leave at once";
  EXPECT_EQ(waiting[0].DecisionNote, "second look");

  const auto approve = RequestsTo(base + "A/approve/").at(0);
  // The note is trimmed before sending. An empty one still goes out as "", whereas a withdrawal
  // has no note key at all.
  EXPECT_EQ(approve.body, R"({"note":"fine by me"})");
  EXPECT_EQ(approve.Header("X-Session-Token"), "session-1");
  EXPECT_EQ(approve.Header("X-Brenk-Device-Token"), std::nullopt);
  EXPECT_EQ(RequestsTo(base + "B/reject/").at(0).body, R"({"note":""})");
  EXPECT_EQ(RequestsTo(base + "C/withdraw/").at(0).body, "{}");
}

TEST_F(VoidInboxTest, ALoadThatStartedBeforeADecisionDoesNotBringTheDecidedCancelBack) {
  server_->Script("GET", kListPath, {Json(200, List({Cancel("A", "pending_approval"), Cancel("B", "pending_approval")}))});
  ASSERT_TRUE(inbox_->Refresh(ctx_));
  // The next load answers after the decision below, with the list as it
  // stood when that load was asked for.
  fakes::Reply stale = Json(200, List({Cancel("A", "pending_approval"), Cancel("B", "pending_approval")}));
  stale.delay = std::chrono::seconds(2);
  server_->Script("GET", kListPath, {stale});
  server_->Script("POST", "/v1/api/orders/42/voids/A/approve/", {Json(200, Cancel("A", "approved"))});
  std::thread loading([this] { (void)inbox_->Refresh(ctx_); });
  // The slow load has to reach the backend before the approval is sent, or it would not be older
  // than the decision. Its two-second delay then leaves time for the approval to finish first.
  ASSERT_TRUE(Eventually([&] { return Loads() == 2; }));
  ASSERT_TRUE(inbox_->Approve(ctx_, "A", ""));
  loading.join();
  // The approval left only B, and the late answer still names A as pending; taking it as it came
  // would show A again.
  EXPECT_EQ(IDs(inbox_->Waiting()), std::vector<std::string>{"B"});
}

TEST_F(VoidInboxTest, ADecisionMovesThisTillsOwnRecordAtOnce) {
  // The record ties this till's request "c-1" to the backend's void "A". It is saved before the
  // manager exists, so that Restore can pick it up.
  ASSERT_TRUE(voidRepo(db_).save(ctx_, VoidRecord{.ClientRequestID = "c-1", .VoidID = "A", .Kind = "order",
                                                  .StoreID = "42", .OrderID = "o-1", .Phase = "synced",
                                                  .Status = "pending_approval", .CreatedAt = clock_->Now()}));
  voids_ = std::make_shared<VoidManager>(VoidDeps{.StoreID = [] { return std::string("42"); }}, voidRepo(db_), bus_,
                                         log_.Logger(), clock_);
  ASSERT_TRUE(voids_->Restore(ctx_));
  server_->Script("POST", "/v1/api/orders/42/voids/A/approve/", {Json(200, Cancel("A", "approved"))});

  ASSERT_TRUE(inbox_->Approve(ctx_, "A", ""));
  EXPECT_EQ(voids_->Record("c-1")->Status, "approved") << "without waiting for a poll";
}

TEST_F(VoidInboxTest, AFailedDecisionSaysWhyInWordsStaffUnderstand) {
  // In the 403 cases a reason of 159 characters is shown as the backend wrote it, while 160 gives
  // way to the fixed text.
  const std::string long_message(160, 'x');
  const std::string short_enough(159, 'x');
  // Whose words are shown depends on the status. A 409, 404 or 5xx gets a fixed text even when the
  // reply has a message. The 400, 401, 403 and 422 cases show the backend's trimmed "message",
  // "detail" or "error", and fall back to a fixed text when it is missing, blank, too long or
  // holds markup. A 200 without a void that has an id is a failure too.
  const struct {
    fakes::Reply reply;
    std::string error;
  } cases[] = {
      {fakes::Reply{.drop = true}, "could not reach Quarn. Try again"},
      {Json(409, R"({"message": "already approved", "code": "conflict"})"), "this cancel was already decided"},
      {Json(401, R"({"message": "  Managers only  "})"), "Managers only"},
      {Json(403, R"({"detail": ")" + short_enough + R"("})"), short_enough},
      {Json(403, R"({"detail": ")" + long_message + R"("})"), "you can't decide this cancel"},
      {Json(403, R"({"message": "no <b>way</b>"})"), "you can't decide this cancel"},
      {fakes::Reply{.status = 403, .body = "<html><body>Forbidden</body></html>", .content_type = "text/html"},
       "you can't decide this cancel"},
      {Json(401, "{}"), "you can't decide this cancel"},
      {Json(404, R"({"message": "gone"})"), "this cancel is no longer there"},
      {Json(500, R"({"message": "boom"})"), "the server could not do that just now. Try again"},
      {Json(503, "<html>busy</html>"), "the server could not do that just now. Try again"},
      {Json(422, R"({"error": "note is too long"})"), "note is too long"},
      {Json(400, "<html>bad</html>"), "that did not work. Try again"},
      {Json(400, R"({"message": "   "})"), "that did not work. Try again"},
      {Json(200, ""), "empty void"},
      {Json(200, R"({"status": "approved"})"), "void has no id"},
  };
  for (const auto& c : cases) {
    server_->Script("POST", "/v1/api/orders/42/voids/v-1/approve/", {c.reply});
    // No list was loaded, so "v-1" is unknown here and the request goes out instead of being
    // refused on the till.
    auto decided = inbox_->Approve(ctx_, "v-1", "");
    ASSERT_FALSE(decided) << c.error;
    EXPECT_EQ(decided.error().Message(), c.error);
  }
}

TEST_F(VoidInboxTest, AFailedDecisionRefreshesTheList) {
  // The first reply fills the list and the empty one answers the load that follows the conflict.
  // Approve itself only returns the error, so the loop has to be running and watched for the list
  // to catch up.
  server_->Script("GET", kListPath, {Json(200, List({Cancel("A", "pending_approval")})), Json(200, "[]")});
  server_->Script("POST", "/v1/api/orders/42/voids/A/approve/", {Json(409, R"({"message": "decided"})")});
  inbox_->Start(ctx_);
  inbox_->Watch(true);
  ASSERT_TRUE(Eventually([&] { return inbox_->Loaded(); }));

  auto decided = inbox_->Approve(ctx_, "A", "");
  ASSERT_FALSE(decided);
  EXPECT_EQ(decided.error().Message(), "this cancel was already decided");
  EXPECT_TRUE(Eventually([&] { return inbox_->Waiting().empty(); })) << "the list caught up with the backend";
}

TEST_F(VoidInboxTest, NothingIsSentForADecisionKnownToBeRefused) {
  // The flags are opposites: "mine" may only be withdrawn and "theirs" only approved, so each
  // decision below is one its cancel forbids.
  server_->Script("GET", kListPath,
                  {Json(200, List({Cancel("mine", "pending_approval", false, true),
                                   Cancel("theirs", "pending_approval", true, false)}))});
  ASSERT_TRUE(inbox_->Refresh(ctx_));
  // Counted after the load, so any later request of whatever kind would show.
  const std::size_t before = server_->Requests().size();

  for (auto refused : {inbox_->Approve(ctx_, "mine", ""), inbox_->Reject(ctx_, "mine", ""),
                       inbox_->Withdraw(ctx_, "theirs")}) {
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(), "you can't decide this cancel");
  }
  offline_ = true;
  // This user may approve "theirs", so being offline is the only thing that can stop it.
  auto offline = inbox_->Approve(ctx_, "theirs", "");
  ASSERT_FALSE(offline);
  EXPECT_EQ(offline.error().Message(), "the till is offline. Try again when it is back online");
  offline_ = false;
  // An empty id is answered with the same text as a missing sign-in, and also sends nothing.
  auto no_id = inbox_->Approve(ctx_, "", "");
  ASSERT_FALSE(no_id);
  EXPECT_EQ(no_id.error().Message(), "sign in to decide a cancel");
  EXPECT_EQ(server_->Requests().size(), before);

  // A cancel the list does not hold goes to the backend, which decides.
  server_->Script("POST", "/v1/api/orders/42/voids/new%2F1/approve/", {Json(403, "{}")});
  auto unknown = inbox_->Approve(ctx_, "new/1", "");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(RequestsTo("/v1/api/orders/42/voids/new%2F1/approve/").size(), 1u);

  state_->Clear();
  // The list allowed withdrawing "mine", so the refusal comes from the missing sign-in.
  auto signed_out = inbox_->Withdraw(ctx_, "mine");
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error().Message(), "sign in to decide a cancel");
}

}  // namespace
}  // namespace qb::checkout
