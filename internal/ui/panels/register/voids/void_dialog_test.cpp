/*
 * Drives the void dialog through real frames and taps, and checks what it shows, what it sends and
 * when it closes. Background tasks are held in a queue, so a test decides when a preview or a send
 * runs, and frames have to be drawn before an outcome shows. The first tests call the dialog
 * directly with their own callback, while later ones open it through the order and tab helpers and
 * count the requests that reach a scripted server. Time limits are shortened per test by building
 * the dialog anew with other limits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/ui/panels/register/testing/register_fixture.h"
#include "internal/ui/panels/register/voids/testing/void_probe.h"
#include "internal/ui/panels/register/voids/testing/void_sales.h"
#include "internal/ui/panels/register/voids/void_ui.h"

namespace qb::register_panel {

namespace {

using namespace std::chrono_literals;
using Dialog = VoidDialogProbe;
using connect::testing::Json;

using testing::kOrderVoidPath;

using testing::PaidSale;

// The dialog alone in a headless window, over the real checkout module and
// its void engine.
class VoidDialogTest : public testing::RegisterTest {
 protected:
  // The window comes first, because Host takes its address and its clock.
  void SetUp() override {
    RegisterTest::SetUp();
    driver_ = toolkit::testing::Headless::New({.sizeDp = {1280, 800}, .density = 1});
    dialog_ = newVoidDialog(Host());
  }
  // The host points into this fixture, so the dialog must not be used after the fixture is gone.
  // Tests pass short limits here to reach a timeout quickly.
  VoidHost Host(VoidLimits limits = {}) {
    return {.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady(), .logger = log_.Logger(),
            .limits = limits};
  }
  void Draw() {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { dialog_->Layout(ctx, driver_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // The click acts only when a frame reads it, so each tap is followed by one.
  void Tap(const toolkit::Clickable& button) {
    ClickArea(&button);
    Draw();
  }
  // Opens it with a callback that counts the confirmed sends.
  std::uint64_t OpenCounting() {
    const std::uint64_t generation =
        dialog_->Open("Void sale", "Void sale", [this](std::string reason, std::string note) {
          // Only records the call and reports no outcome, so after a confirmed send the dialog
          // stays on "Sending…" until a test ends it.
          sent_.push_back(reason + "|" + note);
        });
    dialog_->SetPreview(generation, {"This will cancel order 1042."}, false);
    Draw();
    return generation;
  }
  void Run() {
    // Runs the held tasks on the test's own thread. A task queued meanwhile is not in the list
    // taken here and waits for the next Run.
    for (clock::Task& task : held_.Take()) task();
    Draw();
    Draw();
  }

  std::shared_ptr<voidDialog> dialog_;
  std::vector<std::string> sent_;
};

TEST_F(VoidDialogTest, ConfirmNeedsAReasonANoteForOtherAndASecondTap) {
  OpenCounting();
  // With no reason chosen the check refuses the tap before it can arm.
  Tap(Dialog::Confirm(*dialog_));
  EXPECT_TRUE(Shows("Choose a reason"));
  EXPECT_TRUE(Shows("Void sale")) << "not armed";

  Tap(Dialog::Reason(*dialog_, "other"));
  EXPECT_EQ(Dialog::Note(*dialog_).Hint, "Note (required for Other)");
  // Spaces alone are trimmed away, so this is still a missing note.
  Dialog::Note(*dialog_).Editor.SetText("   ");
  Tap(Dialog::Confirm(*dialog_));
  EXPECT_TRUE(Shows("Add a note for Other"));

  Tap(Dialog::Reason(*dialog_, "wrong_items"));
  EXPECT_EQ(Dialog::Note(*dialog_).Hint, "Note (optional)");
  // The note is still only spaces, but this reason needs none, so the tap arms.
  Tap(Dialog::Confirm(*dialog_));
  EXPECT_TRUE(Shows("Tap again to confirm"));
  EXPECT_FALSE(Shows("Add a note for Other")) << "arming clears the error";

  // The arm lapses by itself, with a frame to show it.
  driver_->Steady().Advance(5100ms);
  Draw();
  Draw();
  EXPECT_TRUE(Shows("Void sale"));

  Tap(Dialog::Confirm(*dialog_));
  Tap(Dialog::Reason(*dialog_, "duplicate_sale"));
  EXPECT_FALSE(Shows("Tap again to confirm")) << "a new reason disarms";
  EXPECT_TRUE(sent_.empty());

  Dialog::Note(*dialog_).Editor.SetText("  rang it twice ");
  // The first tap arms for the new reason and the second sends, with the spaces around the note
  // gone.
  Tap(Dialog::Confirm(*dialog_));
  Tap(Dialog::Confirm(*dialog_));
  EXPECT_EQ(sent_, std::vector<std::string>{"duplicate_sale|rang it twice"});
  EXPECT_TRUE(Shows("Sending…"));

  // While it sends, nothing on it acts.
  for (toolkit::Clickable* button : {&Dialog::Reason(*dialog_, "other"), &Dialog::Keep(*dialog_),
                                     &Dialog::Confirm(*dialog_), &Dialog::Confirm(*dialog_)}) {
    Tap(*button);
  }
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_TRUE(dialog_->IsOpen());
  EXPECT_TRUE(Shows("Sending…"));
}

TEST_F(VoidDialogTest, OutcomesCountOnlyForTheCurrentOpening) {
  const std::uint64_t first = OpenCounting();
  Tap(Dialog::Keep(*dialog_));
  EXPECT_FALSE(dialog_->IsOpen()) << "Keep it closes";

  // No confirm follows in this opening, so it needs no callback.
  const std::uint64_t second = dialog_->Open("Void sale · Order 2", "Void sale", {});
  // The stale preview also asks for approval, so accepting any part of it would show on the second
  // sale.
  dialog_->SetPreview(first, {"This will cancel order 1."}, true);
  Draw();
  EXPECT_TRUE(Shows("Checking…")) << "the first sale's preview is dropped";
  dialog_->SetPreview(second, {"This will cancel order 2."}, true);
  Draw();
  EXPECT_TRUE(Shows("This will cancel order 2."));
  EXPECT_TRUE(Shows("Needs a supervisor or manager to approve."));

  dialog_->Fail(second, "This order is already cancelled");
  // The stale Done comes after the Fail. If it counted, the next frame would close the dialog and
  // the error would be lost.
  dialog_->Done(first);
  Draw();
  EXPECT_TRUE(dialog_->IsOpen());
  EXPECT_TRUE(Shows("This order is already cancelled"));
  dialog_->Done(second);
  Draw();
  EXPECT_FALSE(dialog_->IsOpen());
}

TEST_F(VoidDialogTest, ConfirmBeforeTheSaleLoadedWaitsThenSendsOnce) {
  server_->Script("POST", kOrderVoidPath, {Json(200, R"({"void":{"id":"v-1","status":"completed"}})")});
  std::vector<checkout::VoidRecord> done;
  openOrderVoidDialog(dialog_, module_, "1042", [](const Context&) { return Result<checkout::VoidTarget>(PaidSale()); },
                      [&](const checkout::VoidRecord& record) { done.push_back(record); });
  Draw();
  EXPECT_TRUE(Shows("Void sale · Order 1042"));
  EXPECT_TRUE(Shows("Checking…"));
  // Taken but not run, so the sale stays unloaded and the dialog is still checking while the taps
  // below are made.
  std::vector<clock::Task> preview = held_.Take();
  ASSERT_EQ(preview.size(), 1u);

  Tap(Dialog::Reason(*dialog_, "customer_changed_mind"));
  // Confirming is not held back by the check: the first tap arms and the second queues the send.
  Tap(Dialog::Confirm(*dialog_));
  Tap(Dialog::Confirm(*dialog_));
  std::vector<clock::Task> send = held_.Take();
  ASSERT_EQ(send.size(), 1u);
  // The send runs first and waits for the sale the preview loads.
  std::thread sender([&] { send[0](); });
  preview[0]();
  sender.join();
  Draw();
  Draw();
  EXPECT_FALSE(dialog_->IsOpen());
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].OrderNumber, "1042");
  EXPECT_EQ(RequestsTo(kOrderVoidPath).size(), 1u);

  // Asking again hands over the void already under way, without a request.
  openOrderVoidDialog(dialog_, module_, "1042", [](const Context&) { return Result<checkout::VoidTarget>(PaidSale()); },
                      [&](const checkout::VoidRecord& record) { done.push_back(record); });
  Run();
  Tap(Dialog::Reason(*dialog_, "customer_changed_mind"));
  Tap(Dialog::Confirm(*dialog_));
  Tap(Dialog::Confirm(*dialog_));
  Run();
  EXPECT_FALSE(dialog_->IsOpen());
  ASSERT_EQ(done.size(), 2u);
  // The same request ID shows that the second opening got the first void back, not a new one.
  EXPECT_EQ(done[1].ClientRequestID, done[0].ClientRequestID);
  EXPECT_EQ(RequestsTo(kOrderVoidPath).size(), 1u);
}

TEST_F(VoidDialogTest, ARefusalKeepsItOpenWithTheEnginesText) {
  checkout::VoidTarget cancelled = PaidSale();
  // An order already in this state is refused by the engine, so no reply is scripted and no
  // request is expected.
  cancelled.Status = "cancelled";
  // The empty order number leaves the title as plain "Void sale".
  openOrderVoidDialog(dialog_, module_, "", [&](const Context&) { return Result<checkout::VoidTarget>(cancelled); },
                      {});
  Run();
  EXPECT_TRUE(Shows("Void sale"));
  Tap(Dialog::Reason(*dialog_, "wrong_items"));
  Tap(Dialog::Confirm(*dialog_));
  Tap(Dialog::Confirm(*dialog_));
  Run();
  EXPECT_TRUE(dialog_->IsOpen());
  EXPECT_TRUE(Shows("This order is already cancelled"));
  EXPECT_TRUE(Shows("Void sale")) << "ready for another attempt";
  EXPECT_TRUE(RequestsTo(kOrderVoidPath).empty());
}

TEST_F(VoidDialogTest, ASnapshotPastItsLimitFails) {
  // Replaces the dialog made in SetUp by one that gives the sale only 50 ms to load.
  dialog_ = newVoidDialog(Host({.snapshot = 50ms}));
  openOrderVoidDialog(
      dialog_, module_, "1042",
      [](const Context& ctx) -> Result<checkout::VoidTarget> {
        while (!ctx.Err()) std::this_thread::sleep_for(5ms);
        return std::unexpected(*ctx.Err());
      },
      {});
  Run();
  // The context's error, with its first letter raised by plainVoidError.
  EXPECT_TRUE(Shows("Context deadline exceeded"));
  Tap(Dialog::Keep(*dialog_));
  EXPECT_FALSE(dialog_->IsOpen()) << "nothing holds it open";
}

TEST_F(VoidDialogTest, AVoidUnansweredInTimeIsNotReportedAsDoneAndItsCardSaysSo) {
  fakes::Reply slow = Json(200, R"({"void":{"id":"v-1","status":"completed"}})");
  // Twenty times the 100 ms request limit set below, so the dialog gives up well before the reply
  // comes.
  slow.delay = 2s;
  server_->Script("POST", kOrderVoidPath, {slow});
  dialog_ = newVoidDialog(Host({.request = 100ms}));
  std::vector<checkout::VoidRecord> done;
  openOrderVoidDialog(dialog_, module_, "1042", [](const Context&) { return Result<checkout::VoidTarget>(PaidSale()); },
                      [&](const checkout::VoidRecord& record) { done.push_back(record); });
  Run();
  Tap(Dialog::Reason(*dialog_, "wrong_items"));
  Tap(Dialog::Confirm(*dialog_));
  Tap(Dialog::Confirm(*dialog_));
  Run();
  // Not held on Sending…, nor closed as if sent: it says so and offers only to close.
  EXPECT_TRUE(dialog_->IsOpen());
  // The callback for a finished void must not run, as the outcome is unknown.
  EXPECT_TRUE(done.empty());
  EXPECT_TRUE(Shows("The server has not confirmed this void yet."));
  EXPECT_TRUE(Shows("It will be checked again."));
  EXPECT_FALSE(Shows("Sending…"));
  EXPECT_TRUE(Shows("Close"));
  EXPECT_FALSE(Shows("Void sale")) << "nothing to send again from here";
  EXPECT_EQ(RequestsTo(kOrderVoidPath).size(), 1u);

  // The engine keeps the void pending, and its card says it is not confirmed.
  const std::vector<checkout::VoidRecord> records = module_->Voids()->Records();
  ASSERT_EQ(records.size(), 1u);
  // The record stays in its sending phase, and describeVoid turns that into a warning that cannot
  // be cleared.
  EXPECT_EQ(records[0].Phase, "sending");
  EXPECT_EQ(describeVoid(records[0]),
            (VoidNotice{.title = "Void not confirmed yet · Order 1042",
                        .message = "The server has not confirmed it. It will be checked again. "
                                   "Do not hand back any money.",
                        .tone = components::ToneWarning,
                        .clearable = false}));
  // Keep is the same button that now reads "Close".
  Tap(Dialog::Keep(*dialog_));
  EXPECT_FALSE(dialog_->IsOpen()) << "Close closes it";
}

TEST_F(VoidDialogTest, TabCancelShowsTheApprovalHintUnlessAManagerIsSignedIn) {
  struct Case {
    std::string role;
    bool hint;
  };
  checkout::DraftTab tab{.ID = "tab-1-1", .Label = "Tab 1", .Snapshot = {}, .CreatedAt = {}};
  // The rank is found in any letter case and within a longer role name, and an empty role counts
  // as no manager.
  for (const Case& c : {Case{"cashier", true}, Case{"Shift MANAGER", false}, Case{"owner", false}, Case{"", true}}) {
    staff_->SetSession("session-1", auth::UserInfo{.ID = "7", .Email = "ada@shop.co", .PhoneNumber = {}, .FirstName = "Ada", .LastName = {}, .Role = c.role},
                       auth::StoreInfo{.ID = "42", .Name = "Main", .Currency = "NGN"});
    // The resolver finds no tab, which matters only at confirm. Each round opens the dialog again
    // without closing it, as Open resets everything.
    openTabVoidDialog(dialog_, module_, [] { return std::optional<checkout::DraftTab>(); }, {}, tab);
    // One frame is enough and no held task is run, so the tab's preview is ready as soon as the
    // dialog opens.
    Draw();
    EXPECT_TRUE(Shows("Cancel tab · Tab 1"));
    EXPECT_TRUE(Shows("The kitchen gets a CANCELLED ticket once it is done."));
    EXPECT_EQ(Shows("Needs a supervisor or manager to approve."), c.hint) << c.role;
  }
  // The resolver no longer finds it.
  Tap(Dialog::Reason(*dialog_, "wrong_items"));
  Tap(Dialog::Confirm(*dialog_));
  Tap(Dialog::Confirm(*dialog_));
  // The refusal comes from within the confirm callback, so it shows in the frame of the second tap
  // without Run.
  EXPECT_TRUE(Shows("This tab is no longer open."));
  EXPECT_TRUE(held_.Take().empty()) << "nothing was sent";
}

}  // namespace
}  // namespace qb::register_panel
