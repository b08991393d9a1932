/*
 * Checks the cancellations centre from its text helpers up to its place inside the whole register.
 * The helper tests compare texts at a fixed noon and need no window. The fixture draws the centre
 * in a headless window over a scripted backend, and holds the background decisions in a queue so
 * that a test can look at a busy row before they run. A typical test calls Serve to change the
 * backend's list, Load to fetch it, Tap to press buttons and RunHeld to carry the decisions out;
 * the last three also draw, while Serve alone changes nothing on screen.
 */
#include "internal/ui/panels/register/voids/void_center.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/modules/checkout/voids/inbox/void_inbox.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/ui/panels/register/testing/register_fixture.h"
#include "internal/ui/panels/register/voids/testing/void_center_probe.h"
#include "internal/ui/panels/register/voids/testing/void_probe.h"
#include "internal/ui/panels/register/voids/testing/void_sales.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using Center = VoidCenterProbe;
using testing::Probe;

// The store number in the path matches the store the fixture's users are signed in to. The
// decision paths are built on it as well.
constexpr const char* kListPath = "/v1/api/orders/42/voids/";

// 1 March 2026, noon UTC.
const clock::SystemTime kNoon = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 12h;

// For "a-1" and "approve" the path ends in "a-1/approve/", and the closing slash is part of what
// the scripted replies are matched by.
std::string decisionPath(const std::string& id, const std::string& action) {
  return std::string(kListPath) + id + "/" + action + "/";
}

// This till's records, as the void engine keeps them.
checkout::VoidRecord ownVoid(std::string number, std::string status, clock::Duration updatedAgo = 10min) {
  // The default age of ten minutes is old enough that a completed void is no longer news for the
  // strip; tests that want it shown pass a shorter one.
  checkout::VoidRecord record;
  record.ClientRequestID = "crid-" + number;
  record.VoidID = "v-" + number;
  record.Kind = std::string(checkout::kVoidKindOrder);
  // The number is moved only now, after both ids have been built from it.
  record.OrderNumber = std::move(number);
  record.ReasonCode = "wrong_items";
  record.Phase = std::string(checkout::kPhaseSynced);
  record.Status = std::move(status);
  // The wire part has to exist before its currency is set, and owingVoid relies on it when it adds
  // refunds.
  record.Wire = checkout::VoidWire{};
  record.Wire->Currency = "NGN";
  record.UpdatedAt = kNoon - updatedAgo;
  return record;
}

// A completed void whose cash refund is still "required", which is what makes the strip speak of
// money the till owes.
checkout::VoidRecord owingVoid(std::string number) {
  checkout::VoidRecord record = ownVoid(std::move(number), "completed");
  record.Wire->TillRefunds = {{.PaymentID = "p-1", .Method = "cash", .Amount = "1000", .Currency = "NGN",
                               .Status = "required", .Reference = {}, .ConfirmedBy = {}, .ConfirmedAt = {}}};
  return record;
}

// Requester, till, reason and creation time stay empty, so a row made from this entry falls back
// to "A cashier" and shows no wait.
checkout::StoreVoid waitingVoid(std::string id, bool canApprove) {
  checkout::StoreVoid entry;
  entry.ID = std::move(id);
  entry.Status = "pending_approval";
  entry.Subject = "Order 9";
  entry.CanApprove = canApprove;
  return entry;
}

std::string title(const checkout::VoidRecord& record) { return describeVoid(record).title; }
// Builds the expected text from describeVoid itself, so the cases below test which record is
// chosen and not how it is worded.
std::string titleAndMessage(const checkout::VoidRecord& record) {
  const VoidNotice notice = describeVoid(record);
  return notice.title + "  ·  " + notice.message;
}

// The cases pin an order: approvals for this user, money owed, a failure, open requests, then a
// freshly settled void. "+N more" counts what the chosen line leaves out: with two open requests
// and one approval it says "+2 more", and the cancel this user cannot approve is not counted. Open
// requests speak together, so two of them and a settled void give "+1 more".
TEST(SummariseVoidsTest, TheFirstCaseThatAppliesSpeaks) {
  struct Case {
    std::string name;
    std::vector<checkout::VoidRecord> own;
    std::vector<checkout::StoreVoid> waiting;
    VoidSummary want;
  };
  const checkout::VoidRecord open1 = ownVoid("1", "pending_approval");
  const checkout::VoidRecord open2 = ownVoid("2", "pending_approval");
  const checkout::VoidRecord open3 = ownVoid("3", "pending_approval");
  const checkout::VoidRecord open4 = ownVoid("4", "pending_approval");
  const checkout::VoidRecord owed = owingVoid("5");
  const checkout::VoidRecord failed = ownVoid("6", "failed");
  const checkout::VoidRecord rejected = ownVoid("7", "rejected");
  // These two ages stand on either side of the time a settled void stays in the strip: 60 s is
  // still shown, 91 s is not.
  const checkout::VoidRecord settled = ownVoid("8", "completed", 60s);
  const checkout::VoidRecord stale = ownVoid("9", "completed", 91s);
  const std::vector<Case> cases = {
      {"nothing", {}, {}, {}},
      {"only cancels the user cannot approve, and a void settled long ago", {stale}, {waitingVoid("a", false)}, {}},
      {"one for you and two open requests",
       {open1, open2},
       {waitingVoid("a", true), waitingVoid("b", false)},
       {"1 cancel is waiting for your approval  ·  +2 more", components::ToneWarning, "Review", true}},
      {"several for you", {}, {waitingVoid("a", true), waitingVoid("b", true)},
       {"2 cancels are waiting for your approval", components::ToneWarning, "Review", true}},
      {"money owed comes before a failure and an open request",
       {open1, failed, owed},
       {},
       {titleAndMessage(owed) + "  ·  +2 more", components::ToneWarning, "Open", true}},
      {"a failure before an open request that is newer",
       {open1, failed},
       {},
       {titleAndMessage(failed) + "  ·  +1 more", components::ToneDanger, "Open", true}},
      {"a rejection in its own tone", {rejected}, {}, {titleAndMessage(rejected), describeVoid(rejected).tone, "Open", true}},
      {"one open request", {open1}, {}, {"Waiting for approval · Order 1", components::ToneInfo, "View", true}},
      {"two open requests and a settled void",
       {open1, open2, settled},
       {},
       {"2 cancels waiting for approval  ·  Order 1, Order 2  ·  +1 more", components::ToneInfo, "View", true}},
      {"four open requests",
       {open1, open2, open3, open4},
       {},
       {"4 cancels waiting for approval  ·  Order 1, Order 2, Order 3…", components::ToneInfo, "View", true}},
      {"a void settled a minute ago", {settled, stale}, {}, {"Order 8 voided", components::ToneSuccess, "View", true}},
  };
  for (const Case& c : cases) {
    // Compares whole summaries, so the cases that want nothing also require empty texts and the
    // default tone, not just a hidden strip.
    EXPECT_EQ(summariseVoids(c.own, c.waiting, kNoon), c.want) << c.name;
  }
  // Ties the wording spelled out in the last case to what describeVoid gives for the same record.
  EXPECT_EQ(title(settled), "Order 8 voided");
}

// The ages come in pairs around each change of unit. Units are rounded down, so 90 minutes read as
// 1 h and 59 min 59 s as 59 min; the age of minus five minutes stands for a till whose clock runs
// behind.
TEST(WaitedForTest, WholeUnitsFromMinutesToDays) {
  struct Case {
    clock::Duration ago;
    std::string want;
  };
  for (const Case& c : {Case{0s, "just now"}, Case{59s, "just now"}, Case{60s, "waiting 1 min"},
                        Case{59min + 59s, "waiting 59 min"}, Case{1h, "waiting 1 h"}, Case{90min, "waiting 1 h"},
                        Case{47h, "waiting 47 h"}, Case{48h - 1s, "waiting 47 h"}, Case{48h, "waiting 2 days"},
                        Case{49h, "waiting 2 days"}, Case{-5min, "just now"}}) {
    // The creation time stays fixed at noon and the reading clock moves instead.
    EXPECT_EQ(waitedFor("2026-03-01T12:00:00Z", kNoon + c.ago), c.want) << c.ago.count();
  }
  // This form has no zone and is read as UTC: 11:30 against noon UTC gives 30 minutes.
  EXPECT_EQ(waitedFor("2026-03-01 11:30:00", kNoon), "waiting 30 min") << "the database's form";
  // The last of these has the right shape but an impossible month, day and hour, so the parser has
  // to check ranges too.
  for (const char* unreadable : {"", "soon", "2026-13-45T99:00:00Z"}) {
    EXPECT_EQ(waitedFor(unreadable, kNoon), "") << unreadable;
  }
}

TEST(StoreVoidLinesTest, SubjectDetailsAndItems) {
  checkout::StoreVoid full = waitingVoid("a", true);
  full.Total = "12500";
  full.Currency = "NGN";
  full.RequestedBy = checkout::VoidPerson{.ID = "u-2", .Name = "Bola"};
  full.DeviceName = "Front till";
  full.ReasonCode = "wrong_items";
  // The spaces around the note must be gone in the expected text.
  full.ReasonNote = "  rang the wrong size ";
  full.CreatedAt = "2026-03-01T11:55:00Z";
  full.StationSent = true;
  // A quantity of "1" or "1.0" is left out and "2" is written as "2 ×". Four items are named, so
  // Pie and Tea become "+2 more" and Pie's quantity does not show.
  full.Items = {{"Burger", "2"}, {"Fries", "1"}, {"Cola", "1.0"}, {"Salad", "1"}, {"Pie", "3"}, {"Tea", "1"}};
  EXPECT_EQ(storeVoidLines(kNoon, full),
            (StoreVoidLines{"Order 9  ·  ₦12,500",
                            "Bola at Front till  ·  Wrong items rung up — rang the wrong size  ·  waiting 5 min"
                            "  ·  sent to the kitchen",
                            "2 × Burger, Fries, Cola, Salad, +2 more"}));

  checkout::StoreVoid bare = waitingVoid("b", false);
  // A zero total must leave the subject without an amount.
  bare.Total = "0.00";
  bare.ReasonCode = "other";
  bare.ReasonNote = "customer left";
  // With no requester or till the line starts with "A cashier", the code "other" gives way to its
  // note, and the missing creation time adds nothing.
  EXPECT_EQ(storeVoidLines(kNoon, bare), (StoreVoidLines{"Order 9", "A cashier  ·  customer left", ""}));

  // An unlisted code is shown as it came, so the row still gives some reason.
  bare.ReasonCode = "till_glitch";
  bare.ReasonNote = "";
  EXPECT_EQ(storeVoidLines(kNoon, bare).details, "A cashier  ·  till_glitch") << "a code we do not list";
}

// The centre alone in a headless window over the register's engine: the
// real void manager and inbox over the migrated database and the fake
// backend, with Ada signed in at store 42.
class VoidCenterTest : public testing::RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    // The waiting list as the backend has it now; the engine's own poll of
    // open voids finds none.
    server_->On("GET", kListPath, [this](const fakes::RecordedRequest& request) {
      if (request.query != "status=waiting") return Json(200, "[]");
      // Guards the list, which a test may replace through Serve while the inbox's own thread is
      // asking for it.
      std::lock_guard lock(mu_);
      return Json(200, waiting_);
    });
    Build({});
  }
  void TearDown() override {
    // The centre goes before the rest of the fixture because its destructor may still stop
    // watching the inbox, and its host points at the window and the task queue.
    center_.reset();
    RegisterTest::TearDown();
  }
  void Build(VoidLimits limits, toolkit::Point sizeDp = {1100, 800}) {
    // The old centre holds pointers to the old window and its clock, so it must go before the
    // window is replaced.
    center_.reset();
    // At density 1 a dp is a pixel, so sizes given here compare directly with the drawn
    // rectangles.
    driver_ = toolkit::testing::Headless::New({.sizeDp = sizeDp, .density = 1});
    // The tasks go to the held queue, so a decision does not run until the test says so. The
    // steady clock is the window's own: advancing it makes an armed button lapse.
    const VoidHost host{.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady(), .logger = log_.Logger(),
                        .limits = limits};
    // Records and inbox stay unset, so the centre reads the real module. Only wall time is
    // replaced: skew_ ages the records for the strip without touching the steady clock that times
    // the two taps.
    center_ = std::make_unique<voidCenter>(
        host, module_, newVoidAttention(host, [module = module_] { return module->Voids(); }),
        voidCenterSources{.records = {}, .inbox = {}, .now = [this] { return clock_->Now() + skew_; }});
  }
  // The strip at the top and the open centre over the whole window, as the
  // register stacks them.
  void Draw() {
    // The strip is laid out before the centre, so a tap on the strip can open the centre within
    // the same frame.
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) {
      const toolkit::Theme& theme = driver_->theme();
      auto column = [&](toolkit::Context& c) {
        return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
            c, {toolkit::Rigid([&](toolkit::Context& s) { return center_->LayoutStrip(s, theme); })});
      };
      toolkit::Stack{}.Layout(ctx, {toolkit::Stacked(column), toolkit::Stacked([&](toolkit::Context& o) {
                                      // Raising the minimum to the maximum makes the centre fill
                                      // the window.
                                      o.constraints.min = o.constraints.max;
                                      return center_->Layout(o, theme);
                                    })});
    });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  void Tap(const toolkit::Clickable* button) {
    // A button not drawn comes as null from the probe. The assertion leaves only this helper, so
    // the test itself goes on after the failure.
    ASSERT_NE(button, nullptr) << "not drawn";
    // The centre handles the click while it lays out the next frame, so the frame drawn after it
    // already shows the result.
    ClickArea(button);
    Draw();
  }
  void OpenCenter() {
    // Opens the centre directly, as the strip may have nothing to show and so nothing to tap.
    center_->Open();
    Draw();
  }
  // The backend's waiting list from now on.
  void Serve(const std::vector<std::string>& cancels) {
    std::string body = "[";
    // A body longer than the opening bracket already holds an entry, so the comma goes in from the
    // second one on; no cancels at all give "[]".
    for (const std::string& cancel : cancels) body += (body.size() > 1 ? "," : "") + cancel;
    std::lock_guard lock(mu_);
    waiting_ = body + "]";
  }
  // The inbox loads it, and the next frame shows it.
  void Load() {
    // Refresh returns once the load has succeeded or failed, so the frame after it needs no
    // waiting. It reports false when the backend refuses, which would fail the test here.
    ASSERT_TRUE(module_->VoidInbox()->Refresh(ctx_));
    Draw();
  }
  // Runs the decisions held and draws what they left.
  void RunHeld() {
    // Runs the tasks on the test's own thread, so each decision has its answer, or has given up,
    // before the frames below are drawn.
    for (clock::Task& task : held_.Take()) task();
    Draw();
    Draw();
  }
  // This till asks for a void of order 1042, which the backend answers so.
  checkout::VoidRecord RequestVoid(const std::string& reply) {
    // The reply must be in place before the request is made, as the outcome is read straight
    // after.
    server_->Script("POST", testing::kOrderVoidPath, {Json(200, reply)});
    checkout::VoidRequestOutcome asked = module_->Voids()->RequestOrderVoid(ctx_, "wrong_items", "", testing::PaidSale());
    EXPECT_TRUE(asked.Outcome) << asked.Outcome.error().Message();
    return asked.Record;
  }
  void SignInCashier() {
    // Another person at the same store: the paths stay valid, but a list loaded for Ada is no
    // longer this user's.
    staff_->SetSession("session-1",
                       auth::UserInfo{.ID = "8", .Email = "bola@shop.co", .PhoneNumber = {}, .FirstName = "Bola",
                                      .LastName = {}, .Role = "cashier"},
                       auth::StoreInfo{.ID = "42", .Name = "Main", .Currency = "NGN"});
  }
  // The vertical order of the texts drawn, top first.
  int Top(std::string_view text) const {
    // A text that is not drawn gives -1. As the lower side of a comparison it fails the test, but
    // as the upper side it would pass, so the first text of a chain needs its own Shows check.
    const toolkit::DrawnItem* item = DrawnText(text);
    return item == nullptr ? -1 : item->rect.y0;
  }

  std::unique_ptr<voidCenter> center_;
  clock::Duration skew_{};
  std::mutex mu_;
  std::string waiting_ = "[]";
};

// A cancel waiting at the backend, as the inbox lists it.
std::string Cancel(const std::string& id, const std::string& subject, bool canApprove, bool canWithdraw = false) {
  // The entry has no total, note or creation time, so its details come to exactly "Chidi at Bar
  // till  ·  Wrong items rung up". Id and subject are pasted into the JSON unescaped and must not
  // hold quotes or backslashes.
  return R"({"id":")" + id + R"(","status":"pending_approval","subject":")" + subject +
         R"(","requested_by":{"id":"u-5","name":"Chidi"},"device_name":"Bar till","reason_code":"wrong_items",)" +
         R"("can_approve":)" + (canApprove ? "true" : "false") + R"(,"can_withdraw":)" + (canWithdraw ? "true" : "false") +
         "}";
}

TEST_F(VoidCenterTest, WatchesTheInboxOncePerOpening) {
  checkout::VoidInbox& inbox = *module_->VoidInbox();
  EXPECT_FALSE(center_->IsOpen());
  OpenCenter();
  EXPECT_TRUE(center_->IsOpen());
  EXPECT_EQ(inbox.Watchers(), 1);
  // The inbox counts its watchers, so a centre that counted itself twice would leave one behind
  // after closing.
  center_->Open();
  EXPECT_EQ(inbox.Watchers(), 1) << "a second opening adds nothing";
  Tap(&Center::Close(*center_));
  EXPECT_FALSE(center_->IsOpen());
  EXPECT_EQ(inbox.Watchers(), 0);
  // Closing a closed centre must not take away a watch it does not hold.
  center_->Close();
  EXPECT_EQ(inbox.Watchers(), 0);

  OpenCenter();
  // The destructor has to give the watch back, as nobody called Close.
  center_.reset();
  EXPECT_EQ(inbox.Watchers(), 0) << "a centre that goes while open lets go";
}

TEST_F(VoidCenterTest, ASettledVoidLeavesTheStripButStaysInTheCentre) {
  RequestVoid(R"({"void":{"id":"v-1","status":"completed"}})");
  Draw();
  EXPECT_TRUE(Shows("Order 1042 voided"));
  EXPECT_TRUE(Shows("View  ›"));
  Tap(&Center::Strip(*center_));
  EXPECT_TRUE(center_->IsOpen()) << "a tap on the strip opens the centre";
  Tap(&Center::Close(*center_));

  // Moves wall time alone past the limit for settled voids; the record itself is unchanged, which
  // is why the open centre still lists it.
  skew_ = 91s;
  Draw();
  EXPECT_FALSE(Shows("View  ›")) << "nothing left to say";
  EXPECT_FALSE(Shows("Order 1042 voided"));
  OpenCenter();
  EXPECT_TRUE(Shows("THIS TILL"));
  EXPECT_TRUE(Shows("Order 1042 voided"));
  // This till's own record counts as content, so the empty notice must stay away although the
  // inbox has nothing.
  EXPECT_FALSE(Shows("No cancels are waiting."));
}

TEST_F(VoidCenterTest, TheStripCutsItsTextOnOneLine) {
  // The window is too narrow for summary and action side by side, so the summary has to give way.
  Build({}, {300, 400});
  Serve({Cancel("a-1", "Order 7", true), Cancel("a-2", "Order 8", true)});
  Load();
  const toolkit::DrawnItem* action = DrawnText("Review  ›");
  ASSERT_NE(action, nullptr);
  const toolkit::DrawnItem* cut = nullptr;
  // How much of the text survives depends on the font, so it is looked up by its beginning.
  for (const toolkit::DrawnItem& item : driver_->Record().items) {
    if (item.kind == toolkit::DrawnItem::Kind::kText && item.text.starts_with("2 cancels")) cut = &item;
  }
  ASSERT_NE(cut, nullptr);
  EXPECT_TRUE(cut->text.ends_with("…")) << cut->text;
  // Sizes are in bytes and the ellipsis takes three, so more than three letters must really have
  // been cut.
  EXPECT_LT(cut->text.size(), std::string("2 cancels are waiting for your approval").size());
  // Both labels share a style, so equal heights mean the summary did not wrap.
  EXPECT_EQ(cut->rect.y1 - cut->rect.y0, action->rect.y1 - action->rect.y0) << "one line";
  EXPECT_EQ((cut->rect.y0 + cut->rect.y1) / 2, (action->rect.y0 + action->rect.y1) / 2) << "on the action's line";
  EXPECT_LT(cut->rect.x1, action->rect.x0);
}

TEST_F(VoidCenterTest, EachCancelShowsInOneSection) {
  // The till's own record must exist first: its void id is what lets the centre recognise the same
  // cancel in the store's list.
  const checkout::VoidRecord own = RequestVoid(R"({"void":{"id":"v-9","status":"pending_approval"}})");
  ASSERT_EQ(own.VoidID, "v-9");
  // One entry for each way a row can go: for this user to approve, this till's own, another till's
  // that may be withdrawn, and another till's with no button.
  Serve({Cancel("a-1", "Order 7", true), Cancel("v-9", "Order 1042", false, true),
         Cancel("o-1", "Order 12", false, true), Cancel("o-2", "Tab 3", false)});
  OpenCenter();
  Load();
  EXPECT_TRUE(Shows("Cancellations"));
  for (const char* heading : {"WAITING FOR YOUR APPROVAL", "THIS TILL", "OTHER TILLS, WAITING"}) {
    EXPECT_TRUE(Shows(heading)) << heading;
  }
  EXPECT_LT(Top("WAITING FOR YOUR APPROVAL"), Top("Order 7"));
  EXPECT_LT(Top("Order 7"), Top("THIS TILL"));
  EXPECT_LT(Top("THIS TILL"), Top("Waiting for approval · Order 1042"));
  EXPECT_LT(Top("Waiting for approval · Order 1042"), Top("OTHER TILLS, WAITING"));
  // In the inbox's order: newest first, as the backend lists them oldest first.
  EXPECT_LT(Top("OTHER TILLS, WAITING"), Top("Tab 3"));
  EXPECT_LT(Top("Tab 3"), Top("Order 12"));
  // Shows looks for a whole text, so the own row's longer title does not count as a match; the
  // bare subject would come from a store row.
  EXPECT_FALSE(Shows("Order 1042")) << "this till's own request is not listed again with the others";
  EXPECT_TRUE(Shows("Chidi at Bar till  ·  Wrong items rung up"));

  // The probe gives null for a button with no entry in the map, so these checks tell which buttons
  // each section created.
  EXPECT_NE(Center::Approve(*center_, "a-1"), nullptr);
  EXPECT_EQ(Center::Withdraw(*center_, "a-1"), nullptr) << "approvable entries are not repeated below";
  EXPECT_NE(Center::Withdraw(*center_, "v-9"), nullptr) << "its requester may take it back";
  EXPECT_NE(Center::Withdraw(*center_, "o-1"), nullptr);
  EXPECT_EQ(Center::Withdraw(*center_, "o-2"), nullptr);
  EXPECT_EQ(Center::Approve(*center_, "o-1"), nullptr);

  // Gone from the list, its buttons go too.
  Serve({Cancel("v-9", "Order 1042", false, true)});
  Load();
  EXPECT_FALSE(Shows("WAITING FOR YOUR APPROVAL"));
  EXPECT_FALSE(Shows("OTHER TILLS, WAITING"));
  // Buttons of cancels no longer listed are pruned, which keeps the maps from growing and a
  // returning id from inheriting old input.
  EXPECT_EQ(Center::Approve(*center_, "a-1"), nullptr);
  EXPECT_EQ(Center::Withdraw(*center_, "o-1"), nullptr);
  EXPECT_NE(Center::Withdraw(*center_, "v-9"), nullptr);
}

TEST_F(VoidCenterTest, TheInboxErrorShowsUnderTheRowsOrAlone) {
  const std::string failed = "Could not load the cancellations. Check the connection.";
  OpenCenter();
  // The load the opening asks for runs on the inbox's own thread; had it
  // landed after the failing one below, its empty list would stand.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!module_->VoidInbox()->Loaded() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // The wait above ends at its deadline as well, so this tells a finished load from one that ran
  // out of time.
  ASSERT_TRUE(module_->VoidInbox()->Loaded());
  Load();
  EXPECT_TRUE(Shows("No cancels are waiting."));
  EXPECT_FALSE(Shows("THIS TILL"));

  Serve({Cancel("a-1", "Order 7", true)});
  Load();
  // Replaces the fixture's handler, so loads fail from here on while the inbox still holds Order
  // 7.
  server_->On("GET", kListPath, [](const fakes::RecordedRequest&) { return Json(503, R"({"message":"down"})"); });
  EXPECT_FALSE(module_->VoidInbox()->Refresh(ctx_));
  Draw();
  EXPECT_TRUE(Shows("Order 7")) << "the list is kept";
  EXPECT_TRUE(Shows(failed));
  EXPECT_LT(Top("Order 7"), Top(failed));

  // The list belongs to whoever it was loaded for. With the refresh failing as well, nothing
  // replaces it and the error must stand alone, without the claim that no cancels are waiting.
  SignInCashier();
  EXPECT_FALSE(module_->VoidInbox()->Refresh(ctx_));
  Draw();
  EXPECT_FALSE(Shows("Order 7")) << "the list belonged to Ada";
  EXPECT_TRUE(Shows(failed)) << "as the only row";
  EXPECT_FALSE(Shows("No cancels are waiting."));
}

// Follows one arm through the whole centre: set, moved to another row, moved back, lapsed, and at
// last confirmed by a second tap.
TEST_F(VoidCenterTest, AnApprovalTakesTwoTapsAndRunsOnce) {
  server_->Script("POST", decisionPath("a-1", "approve"),
                  {Json(200, R"({"void":{"id":"a-1","status":"completed"}})")});
  Serve({Cancel("a-1", "Order 7", true), Cancel("a-2", "Order 8", true)});
  OpenCenter();
  Load();
  Tap(Center::Approve(*center_, "a-1"));
  EXPECT_TRUE(Shows("Tap again to approve"));
  // The held queue is the measure of whether a decision was started, since no request goes out
  // before its task runs.
  EXPECT_TRUE(held_.Take().empty()) << "the first tap only arms";

  Tap(Center::Reject(*center_, "a-2"));
  EXPECT_TRUE(Shows("Tap again to reject")) << "another row's action takes the arm";
  EXPECT_FALSE(Shows("Tap again to approve"));
  Tap(Center::Approve(*center_, "a-1"));
  EXPECT_FALSE(Shows("Tap again to reject"));
  EXPECT_TRUE(held_.Take().empty()) << "the arm had moved: this tap arms again";

  // It lapses without input, with a frame due to show it.
  driver_->Steady().Advance(5100ms);
  // A frame must have been asked for at the time the arm ends, or the label would stay until the
  // next input. The clock stands 5.1 s on, just past the 5 s, so that frame is already due.
  ASSERT_TRUE(driver_->NextFrame());
  EXPECT_LE(*driver_->NextFrame(), driver_->Steady().SteadyNow());
  Draw();
  EXPECT_FALSE(Shows("Tap again to approve"));
  EXPECT_TRUE(Shows("Approve"));

  // The arm has lapsed, so it takes two fresh taps again.
  Tap(Center::Approve(*center_, "a-1"));
  Tap(Center::Approve(*center_, "a-1"));
  EXPECT_TRUE(Shows("Working…"));
  // A busy row takes no taps.
  for (int i = 0; i < 2; ++i) {
    // Two taps on each button would be enough to arm and send if the busy row listened to them.
    Tap(Center::Approve(*center_, "a-1"));
    Tap(Center::Reject(*center_, "a-1"));
  }
  EXPECT_FALSE(Shows("Tap again to reject"));
  // Still the one task from the confirmed approval.
  EXPECT_EQ(held_.Held(), 1u);

  // The backend's list changes before the decision runs, so a load that follows the decision no
  // longer finds a-1.
  Serve({Cancel("a-2", "Order 8", true)});
  RunHeld();
  EXPECT_EQ(RequestsTo(decisionPath("a-1", "approve")).size(), 1u);
  // The note is sent even when empty.
  EXPECT_EQ(RequestsTo(decisionPath("a-1", "approve"))[0].body, R"({"note":""})");
  EXPECT_FALSE(Shows("Order 7")) << "decided, it leaves the list";
  EXPECT_FALSE(Shows("Working…"));
  EXPECT_EQ(Center::Approve(*center_, "a-1"), nullptr);
  // A decision that succeeds leaves no log line; the refusals below each leave one.
  EXPECT_FALSE(log_.Has("decide cancel"));
}

TEST_F(VoidCenterTest, AWithdrawalActsOnOneTap) {
  // The cashier signs in before asking, so the requester is user 8, the same person the
  // withdrawal's reply names.
  SignInCashier();
  const checkout::VoidRecord own = RequestVoid(R"({"void":{"id":"v-9","status":"pending_approval"}})");
  // The backend reports a withdrawal as "rejected" with the requester as the one who decided; that
  // pairing turns the title into "Void withdrawn".
  server_->Script("POST", decisionPath("v-9", "withdraw"),
                  {Json(200, R"({"void":{"id":"v-9","status":"rejected","requested_by":{"id":"8","name":"Bola"},)"
                             R"("decided_by":{"id":"8","name":"Bola"}}})")});
  Serve({Cancel("v-9", "Order 1042", false, true)});
  OpenCenter();
  Load();
  // Taking back one's own request needs no arming, so the row is busy after this first tap.
  Tap(Center::Withdraw(*center_, "v-9"));
  EXPECT_TRUE(Shows("Working…"));
  Tap(Center::Withdraw(*center_, "v-9"));
  EXPECT_EQ(held_.Held(), 1u) << "a busy row takes no taps";
  Serve({});
  RunHeld();
  EXPECT_EQ(RequestsTo(decisionPath("v-9", "withdraw")).size(), 1u);
  EXPECT_TRUE(Shows("Void withdrawn · Order 1042")) << "this till's record follows the decision";
  // The record is no longer pending, so its row changes from the banner with the withdraw button
  // to an ordinary card.
  EXPECT_FALSE(Shows("Withdraw")) << "its card only clears";
}

TEST_F(VoidCenterTest, EachRefusalShowsOnItsRow) {
  struct Case {
    fakes::Reply reply;
    std::string shown;
    std::size_t requests = 1;  // the client tries a refused session once more after refreshing it
  };
  // A 409 shows a fixed text even though the reply carries a message. For 403 and 422 the
  // backend's message is shown when there is one, with its first letter raised: "the order is
  // locked" becomes "The order is locked".
  const std::vector<Case> cases = {
      {Json(409, R"({"message":"conflict"})"), "This cancel was already decided"},
      {Json(401, "{}"), "You can't decide this cancel", 2},
      {Json(403, "{}"), "You can't decide this cancel"},
      {Json(403, R"({"message":"only a manager may approve voids over 50,000"})"),
       "Only a manager may approve voids over 50,000"},
      {Json(404, "{}"), "This cancel is no longer there"},
      {Json(503, "{}"), "The server could not do that just now. Try again"},
      {Json(422, R"({"message":"the order is locked"})"), "The order is locked"},
  };
  Serve({Cancel("a-1", "Order 7", true)});
  OpenCenter();
  Load();
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // Each round scripts its own answer before the taps, on the same row, so a row left busy or
    // armed by one refusal would spoil the next round.
    server_->Script("POST", decisionPath("a-1", "reject"), {c.reply});
    Tap(Center::Reject(*center_, "a-1"));
    Tap(Center::Reject(*center_, "a-1"));
    // It matters in the second round, when the first refusal's text was on the row until the
    // second tap.
    EXPECT_FALSE(Shows(cases.front().shown)) << "a new decision clears the last error";
    RunHeld();
    // Requests add up over the rounds, and the refused session adds two.
    sent += c.requests;
    EXPECT_EQ(RequestsTo(decisionPath("a-1", "reject")).size(), sent);
    EXPECT_TRUE(Shows(c.shown));
    EXPECT_TRUE(Shows("Reject"));
    EXPECT_FALSE(Shows("Working…"));
  }
  // One line for each refused decision, so the session's second try is not logged on its own.
  EXPECT_EQ(log_.WithMessage("decide cancel").size(), cases.size());
}

TEST_F(VoidCenterTest, ADecisionGivesUpAtItsLimit) {
  // Rebuilds the centre with a short limit; the two delays below, 50 ms and 20 s, lie well on
  // either side of its 200 ms.
  Build({.decision = 200ms});
  fakes::Reply slow = Json(200, R"({"void":{"id":"a-2","status":"completed"}})");
  slow.delay = 50ms;
  server_->Script("POST", decisionPath("a-2", "approve"), {slow});
  fakes::Reply hung = Json(200, R"({"void":{"id":"a-1","status":"completed"}})");
  hung.delay = 20s;
  server_->Script("POST", decisionPath("a-1", "approve"), {hung});
  Serve({Cancel("a-1", "Order 7", true), Cancel("a-2", "Order 8", true)});
  OpenCenter();
  Load();

  // A slow answer within the limit is taken.
  Tap(Center::Approve(*center_, "a-2"));
  Tap(Center::Approve(*center_, "a-2"));
  Serve({Cancel("a-1", "Order 7", true)});
  RunHeld();
  EXPECT_FALSE(Shows("Order 8"));

  Tap(Center::Approve(*center_, "a-1"));
  Tap(Center::Approve(*center_, "a-1"));
  EXPECT_TRUE(Shows("Working…"));
  // The decision gives up at its limit, so this returns long before the hung reply would come.
  RunHeld();
  EXPECT_FALSE(Shows("Working…")) << "no answer: the row is free again";
  EXPECT_TRUE(Shows("Could not reach Quarn. Try again"));
  EXPECT_TRUE(Shows("Order 7"));
  // Only the decision that gave up is logged; the slow one that was answered is not.
  EXPECT_EQ(log_.WithMessage("decide cancel").size(), 1u);
  // A decision without an answer is not sent again by itself, as the backend may have carried it
  // out; the user has to tap again.
  EXPECT_EQ(RequestsTo(decisionPath("a-1", "approve")).size(), 1u);
}

// The centre inside the register.
class RegisterCenterTest : public testing::RegisterTest {};

TEST_F(RegisterCenterTest, TheStripOpensTheCentreWhichHoldsTheScreen) {
  server_->On("GET", kListPath, [](const fakes::RecordedRequest& request) {
    // Answers the waiting list and the engine's own poll apart by their query, so the cancel does
    // not also turn up among the open voids.
    return Json(200, request.query == "status=waiting" ? "[" + Cancel("a-1", "Order 7", true) + "]" : "[]");
  });
  int switched = 0;
  Open({.idle = true});
  panel_->SetSwitchUserCallback([&] { ++switched; });
  // Loads the list at once, so the strip has its line in the first frame after it.
  ASSERT_TRUE(module_->VoidInbox()->Refresh(ctx_));
  Frame();
  EXPECT_TRUE(Shows("1 cancel is waiting for your approval"));
  voidCenter& center = Probe::Cancellations(*panel_);
  ClickArea(&Center::Strip(center));
  Frame();
  ASSERT_TRUE(center.IsOpen());
  Frame();
  EXPECT_TRUE(Shows("WAITING FOR YOUR APPROVAL"));
  EXPECT_EQ(module_->VoidInbox()->Watchers(), 1);
  // F5 switches the user on the bare register, so the counter shows whether the key got past the
  // open centre.
  Press(toolkit::Key::kF5);
  EXPECT_EQ(switched, 0) << "the screen takes no input while the centre is open";

  // The void dialog stands above it.
  (void)Probe::Voids(*panel_).Open("Void sale · Order 1042", "Void sale", {});
  Frame();
  EXPECT_TRUE(Shows("Void sale · Order 1042"));
  // The centre is hidden while the dialog stands, but it has not been closed: it comes back below
  // without another tap on the strip.
  EXPECT_FALSE(Shows("WAITING FOR YOUR APPROVAL"));
  ClickArea(&VoidDialogProbe::Keep(Probe::Voids(*panel_)));
  Frame();
  Frame();
  EXPECT_TRUE(Shows("WAITING FOR YOUR APPROVAL"));

  ClickArea(&Center::Close(center));
  Frame();
  EXPECT_FALSE(center.IsOpen());
  EXPECT_EQ(module_->VoidInbox()->Watchers(), 0);
  // The same key works once the centre is closed, which proves that the zero above came from the
  // centre holding the input.
  Press(toolkit::Key::kF5);
  EXPECT_EQ(switched, 1);
}

}  // namespace
}  // namespace qb::register_panel
