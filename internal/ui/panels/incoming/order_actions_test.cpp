/*
 * Tests the open order's action bar and reject dialog through the drawn panel: texts are clicked,
 * frames are run, and the requests a scripted backend received are compared. Background tasks are
 * held until a test runs them, so a test can look at the screen between a click, the end of its
 * request and the reload that follows. A click takes effect in the next frame, and what it opens
 * is drawn in the one after, which is why Frame often follows Press.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "internal/ui/panels/incoming/testing/panel_fixture.h"

namespace qb::incoming {
namespace {

using ::testing::ElementsAre;
using testing::JsonReply;
using testing::Order;

// Bar() sees only the texts listed here. A new button or note has to be added, or the tests below
// pass without noticing it.
const std::set<std::string, std::less<>> kBarTexts = {
    "Print Receipt", "Send to Kitchen", "Verify collection", "Reply on Phone", "Restocked — Accept", "Accept",
    "Reject",        "Acknowledge",     "Mark Packed",       "Mark Fulfilled", "mark_weird",
    "This order expired before it was accepted.", "This order was rejected.",
    "Waiting for the customer to approve your changes.", "No actions available for this order."};

// The action brings its own trailing slash, as in "accept/".
std::string Path(std::string_view id, std::string_view action) { return testing::DetailPath(id) + std::string(action); }

class OrderActionsTest : public testing::PairedPanelTest {
 protected:
  // The base fixture comes first, as Show draws on what it sets up.
  void SetUp() override {
    PairedPanelTest::SetUp();
    Show();
  }
  // Keeps the order in which the texts were drawn and any repeats, so comparing the result also
  // checks the buttons' order.
  std::vector<std::string> Bar() const {
    std::vector<std::string> shown;
    for (const std::string& text : Texts()) {
      if (kBarTexts.contains(text)) shown.push_back(text);
    }
    return shown;
  }
  // The bodies the backend was sent at that path.
  std::vector<std::string> Sent(const std::string& path) {
    std::vector<std::string> bodies;
    for (const auto& r : world_.Server().Requests()) {
      // Only POSTs count, which leaves out the reads that load the order.
      if (r.method == "POST" && r.path == path) bodies.push_back(r.body);
    }
    return bodies;
  }
  // Clicks the text and handles the click in the next frame.
  void Press(std::string_view text) {
    Click(text);
    Frame();
  }
};

// Opens an order per case and compares the whole bar, so a button too many fails as well as one
// missing.
TEST_F(OrderActionsTest, TheBarOffersWhatTheBackendAllows) {
  // The first case sets no can_reject and still expects Reject, which comes with the stock
  // conflict. mark_fulfilled is expected for the chat order but not for the meal plan. The unknown
  // step shows its value, not the label "Weird" sent with it.
  const struct {
    const char* name;
    std::string status;
    std::string_view extra;
    std::vector<std::string> bar;
  } cases[] = {
      {"a stock conflict that may also be accepted", "pending_acceptance",
       R"("capabilities":{"can_resolve_stock_conflict":true,"can_accept":true})",
       {"Print Receipt", "Send to Kitchen", "Restocked — Accept", "Reject"}},
      {"accept or reject", "pending_acceptance", R"("capabilities":{"can_accept":true,"can_reject":true})",
       {"Print Receipt", "Send to Kitchen", "Accept", "Reject"}},
      {"acknowledge an order of two days ago", "accepted",
       R"("capabilities":{"can_acknowledge":true},"created_at":"2020-01-01T00:00:00Z")",
       {"Print Receipt", "Send to Kitchen", "Acknowledge"}},
      {"a meal plan's steps", "accepted",
       R"("scheduled_commerce":{"occurrence_id":"o1"},"available_fulfillment_actions":["mark_packed","mark_fulfilled"])",
       {"Print Receipt", "Verify collection", "Mark Packed"}},
      {"a chat and an unknown step", "accepted",
       R"("thread_ref":{"channel_id":"ch-1","unread_count":0},)"
       R"("available_fulfillment_actions":[{"value":"mark_weird","label":"Weird"},"mark_fulfilled"])",
       {"Print Receipt", "Send to Kitchen", "Reply on Phone", "mark_weird", "Mark Fulfilled"}},
      {"expired", "expired", "", {"Print Receipt", "Send to Kitchen", "This order expired before it was accepted."}},
      {"rejected", "rejected", "", {"Print Receipt", "Send to Kitchen", "This order was rejected."}},
      {"awaiting the customer", "pending_modification", "",
       {"Print Receipt", "Send to Kitchen", "Waiting for the customer to approve your changes."}},
      {"accepted, nothing left", "accepted", "",
       {"Print Receipt", "Send to Kitchen", "No actions available for this order."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenDetail({.id = "a", .status = c.status}, c.extra);
    EXPECT_EQ(Bar(), c.bar);
  }
}

// A success reloads the order, whose load clears the text; a failure stays
// and nothing reloads. Each click sends its own request.
TEST_F(OrderActionsTest, OutcomesOfTheActions) {
  // Allows three actions at once, so that one open order can go through a success, a refusal and a
  // server error.
  OpenDetail({.id = "a", .status = "accepted"},
       R"("capabilities":{"can_accept":true,"can_acknowledge":true},"available_fulfillment_actions":["mark_packed"])");
  // The answers are given in order: the first accept succeeds, the second gets the 400.
  world_.Server().Script("POST", Path("a", "accept/"),
                         {JsonReply("{}"), JsonReply(R"({"detail":"Already accepted"})", 400)});
  world_.Server().Script("POST", Path("a", "fulfillment/transition/"), {JsonReply(R"({"detail":"boom"})", 500)});
  world_.Server().Script("POST", Path("a", "acknowledge/"), {JsonReply("{}")});

  // Both presses come before any task runs, so two requests are waiting.
  Press("Accept");
  Press("Accept");
  ASSERT_EQ(tasks_.Held(), 2u);
  // The first accept ends and its success adds a reload: two held, less one, plus one.
  tasks_.RunAt(0);
  EXPECT_EQ(tasks_.Held(), 2u) << "the success reloads the order";
  // The second accept has moved up to index 0, ahead of the reload queued behind it.
  tasks_.RunAt(0);
  Frame();
  // Two clicks, two requests; an accept sends an empty object.
  EXPECT_THAT(Sent(Path("a", "accept/")), ElementsAre("{}", "{}"));
  EXPECT_TRUE(ShowsPart("Accept failed: accept order: ")) << "the second answer replaces the first's text";
  // Only the reload is left to run. Its end must not wipe a failure that came after it began.
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(ShowsPart("Accept failed")) << "the reload began before the failure came";

  Press("Mark Packed");
  tasks_.RunAll();
  Frame();
  EXPECT_THAT(Sent(Path("a", "fulfillment/transition/")), ElementsAre(R"({"action":"mark_packed"})"));
  EXPECT_TRUE(ShowsPart("Mark Packed failed: update fulfillment: "));
  EXPECT_EQ(tasks_.Held(), 0u) << "a failure does not reload";

  Press("Acknowledge");
  // Runs the acknowledge alone and leaves its reload held, so the check below sees the screen
  // before the reload's answer.
  tasks_.RunAt(0);
  EXPECT_EQ(tasks_.Held(), 1u) << "the reload";
  Frame();
  EXPECT_FALSE(ShowsPart("failed")) << "the reload began and cleared the last text";
}

TEST_F(OrderActionsTest, TheRejectDialogSendsAPresetOrTheReasonAsTyped) {
  OpenDetail({.id = "a"}, R"("capabilities":{"can_reject":true})");
  // The refusal is deliberate: it shows that the dialog closes after a failure too.
  world_.Server().Script("POST", Path("a", "reject/"), {JsonReply(R"({"detail":"too late"})", 409)});

  Press("Reject");
  // Press handled the click; this frame is the first to draw the dialog.
  Frame();
  EXPECT_TRUE(Shows("Reject Order"));
  EXPECT_FALSE(Shows("ORD-a")) << "the dialog replaces the order";
  Press("← Cancel");
  Frame();
  EXPECT_TRUE(Shows("ORD-a"));
  // Neither opening nor cancelling the dialog starts a task.
  EXPECT_EQ(tasks_.Held(), 0u);

  Press("Reject");
  Frame();
  Press("Kitchen closed");
  // The request is queued but has not run, so nothing has closed the dialog yet.
  EXPECT_TRUE(Shows("Reject Order")) << "up until the request ends";
  tasks_.RunAll();
  Frame();
  EXPECT_FALSE(Shows("Reject Order"));
  EXPECT_TRUE(ShowsPart("Reject failed: reject order: "));

  Press("Reject");
  Frame();
  Press("Reject");  // the dialog's own, with nothing typed
  EXPECT_EQ(tasks_.Held(), 0u) << "an empty reason is not sent";
  // A click on the placeholder puts the focus in the field, so that the typed text and Enter reach
  // it.
  Click("Custom reason...");
  Frame();
  driver_->Text("   ");
  Frame();
  // Enter submits in place of the button.
  driver_->Key(toolkit::Key::kEnter);
  Frame();
  tasks_.RunAll();
  // Two requests for three attempts: the empty one left no trace, and the three spaces arrive
  // untrimmed.
  EXPECT_THAT(Sent(Path("a", "reject/")), ElementsAre(R"({"reason":"Kitchen closed"})", R"({"reason":"   "})"));
}

// A reject the backend never answers ends at the screen's limit and closes
// the dialog, rather than keeping it up for good.
TEST_F(OrderActionsTest, AHungRejectEndsAtTheLimit) {
  // Set before the panel is built again, so that the new one works with the short limit.
  callLimit_ = std::chrono::milliseconds(200);
  panel_.reset();
  Show();
  OpenDetail({.id = "a"}, R"("capabilities":{"can_reject":true})");
  // The answer would take 60 seconds, far past the 200 ms limit, so only the limit can end the
  // call in time.
  world_.Server().Script("POST", Path("a", "reject/"), {{.status = 200, .body = "{}", .delay = std::chrono::seconds(60)}});
  Press("Reject");
  Press("Order unclear");
  const auto started = std::chrono::steady_clock::now();
  tasks_.RunAll();
  // Ten seconds leaves room for a slow machine and is still well short of the 60 a full wait would
  // take.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  Frame();
  EXPECT_FALSE(Shows("Reject Order"));
  // Running out of time is reported like any other failed reject.
  EXPECT_TRUE(ShowsPart("Reject failed: reject order: "));
}

}  // namespace
}  // namespace qb::incoming
