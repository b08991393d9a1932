/*
 * Checks the collection screen by what a frame draws: texts, their places, fonts and colours, and
 * the fills and strokes around them. ScheduledViewTest drives the screen alone and often sets its
 * state directly before drawing a new frame. ScheduledEntryTest reaches it through the Incoming
 * Orders screen, to check how it is opened and left. Requests stay held until a test lets them
 * run, which is what makes the busy state observable between a press and its answer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/modules/incoming_orders/model/detail.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/incoming/testing/panel_fixture.h"
#include "internal/ui/panels/incoming/testing/scheduled_fixture.h"

namespace qb::incoming {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::JsonReply;
using testing::kResolvePath;
using testing::ResolutionJSON;
using testing::Shown;
using toolkit::DrawnItem;
using Kind = DrawnItem::Kind;

// Has to match the view's text to the letter, since the lookups compare whole strings.
constexpr const char* kScanIntro =
    "Scan the QR code or type the 6-digit code from the customer's app. Checking a pass never charges or hands "
    "anything over.";
constexpr const char* kReasonHint = "How did you check their ID? (e.g. driver's licence)";

class ScheduledViewTest : public testing::ScheduledTest {
 protected:
  // Gives the first item drawn with exactly this text; a text drawn twice is found at its first
  // place only.
  const DrawnItem& Text(std::string_view text) const {
    for (const DrawnItem& item : driver_->Record().items) {
      if (item.kind == Kind::kText && item.text == text) return item;
    }
    ADD_FAILURE() << "no text " << text;
    // Static, so that the returned reference stays valid. The failure is already recorded, and the
    // test can run on with an empty item instead of crashing.
    static const DrawnItem none;
    return none;
  }
  // The rounded fill under a button's label.
  toolkit::Color FillUnder(std::string_view label) const {
    // A fill counts as the label's when it contains the top left corner of the text. The first one
    // in drawing order wins, so a button lying on another rounded fill would give the colour of
    // the fill below it.
    const toolkit::Rect text = Text(label).rect;
    for (const DrawnItem& item : driver_->Record().items) {
      if (item.kind == Kind::kRoundedFill && item.rect.Contains({text.x0, text.y0})) return item.color;
    }
    ADD_FAILURE() << "no fill under " << label;
    return {};
  }
};

TEST_F(ScheduledViewTest, TheScanViewInItsRows) {
  Open();
  // An exact list in drawing order: a text added, dropped or moved in the view fails here.
  EXPECT_THAT(Texts(), ElementsAre("← Incoming Orders", "Collect a meal", "Scan the pass", kScanIntro,
                                   "Scan or type code", "Check pass", "No pass? Manager check",
                                   "A manager checks the customer's ID, then finds their meal plan.",
                                   "Customer name or phone number", "Find customer", "Enter an ID from Ostrel instead",
                                   kReasonHint, "I checked the customer's ID myself", "Verify without pass"));
  // Rows top to bottom.
  std::vector<int> tops;
  for (const std::string& t : Texts()) tops.push_back(Text(t).rect.y0);
  // The first two texts share the middle-aligned header row at different sizes, so their tops need
  // not be in order; the check therefore starts at the title. Equal tops pass.
  EXPECT_TRUE(std::is_sorted(tops.begin() + 1, tops.end()));

  Press("Enter an ID from Ostrel instead");
  EXPECT_THAT(Texts(), ::testing::IsSupersetOf({"Kitchen order ID", "Meal plan ID", "Paste the ID"}));
  // "order" is already selected although the test has not touched the choice.
  EXPECT_EQ(Screen().lookupKind.Value, "order");
  EXPECT_LT(Text("Enter an ID from Ostrel instead").rect.y1, Text("Kitchen order ID").rect.y0);
  EXPECT_EQ(Text("Kitchen order ID").rect.y0, Text("Meal plan ID").rect.y0) << "one row";
  EXPECT_LT(Text("Kitchen order ID").rect.x1, Text("Meal plan ID").rect.x0);
  EXPECT_EQ(Text("Meal plan ID").font.px, 14);
}

TEST_F(ScheduledViewTest, TheTypeOfTheHeaderAndRows) {
  Open();
  // Pixels equal the sp sizes the view asks for, so 14 is the muted text's 16 * 14 / 16 at the
  // base size.
  const struct {
    const char* text;
    toolkit::FontStack stack;
    toolkit::Weight weight;
    int px;
  } cases[] = {
      {"Collect a meal", toolkit::FontStack::kHeading, toolkit::Weight::kBold, 24},
      {"Scan the pass", toolkit::FontStack::kHeading, toolkit::Weight::kSemiBold, 20},
      {kScanIntro, toolkit::FontStack::kDefault, toolkit::Weight::kNormal, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const DrawnItem& item = Text(c.text);
    EXPECT_EQ(item.font.stack, c.stack);
    EXPECT_EQ(item.font.weight, c.weight);
    EXPECT_EQ(item.font.px, c.px);
  }
  EXPECT_EQ(Text(kScanIntro).color, components::TextSec(driver_->theme()));
  // The title takes the free width beside the back button, 16 dp after it.
  EXPECT_GE(Text("Collect a meal").rect.x0 - Text("← Incoming Orders").rect.x1, 16);
}

TEST_F(ScheduledViewTest, ACollectionContextBannerAndTheOrderInPlaceOfTheSearch) {
  // The detail carries no customer name, so the banner falls back to "the customer". It carries a
  // reference, which the label shows with a leading #.
  Screen().openScheduledFor(incoming_orders::ParseDetail(
                                R"({"id":"1","reference":"ORD-9","scheduled_commerce":{"occurrence_id":"occ-9"}})")
                                .value());
  Frame();
  EXPECT_THAT(Texts(), ::testing::IsSupersetOf({"Collecting order #ORD-9 for the customer",
                                                "Scan their pass to confirm it's them.", "Using order #ORD-9.",
                                                kReasonHint, "Verify without pass"}));
  EXPECT_FALSE(Shows("Find customer"));
  EXPECT_FALSE(Shows("Enter an ID from Ostrel instead"));
  EXPECT_LT(Text("Scan their pass to confirm it's them.").rect.y1, Text("Scan the pass").rect.y0);

  // "Scan meal pass" afterwards drops the context; the order is gone.
  Screen().context.reset();
  Frame();
  EXPECT_FALSE(Shows("Using order #ORD-9."));
  EXPECT_TRUE(Shows("Find customer"));
}

TEST_F(ScheduledViewTest, BusyDrawsEveryInputDisabledAndASpinner) {
  Reply("POST", kResolvePath, {JsonReply(ResolutionJSON())});
  Open();
  // Ticked so that the radio group is on screen too and its disabled colour can be checked below.
  Screen().manualID.Value = true;
  Frame();
  const toolkit::Color enabledFill = FillUnder("Check pass");
  // Counted while idle as the baseline; the spinner is recognised later only by there being more
  // strokes than this.
  const std::size_t strokes = [&] {
    std::size_t n = 0;
    for (const DrawnItem& item : driver_->Record().items) n += item.kind == Kind::kStroke;
    return n;
  }();
  Screen().code.SetText("123456");
  Press("Check pass");
  // The reply is scripted but not delivered until Answer(), so the frames up to there show the
  // request under way.
  ASSERT_TRUE(Screen().busy);
  EXPECT_EQ(FillUnder("Check pass"), components::ButtonFill(components::BrandPrimary, true, false));
  // Guards the check above: if the enabled and disabled fills were the same colour, matching the
  // disabled one would prove nothing.
  EXPECT_NE(FillUnder("Check pass"), enabledFill);
  for (const DrawnItem& item : driver_->Record().items) {
    if (item.kind == Kind::kRing && item.rect.Height() == 20) {
      EXPECT_EQ(item.color, components::P(driver_->theme()).TextDisabled) << "the radio group";
    }
  }
  std::size_t spinning = 0;
  for (const DrawnItem& item : driver_->Record().items) spinning += item.kind == Kind::kStroke;
  EXPECT_GT(spinning, strokes) << "the spinner";
  EXPECT_TRUE(Shows("Contacting the store server…"));

  // Delivers the resolution, which ends the busy state; the spinner's slot in the header then
  // holds "Check again".
  Answer();
  EXPECT_TRUE(Shows("Check again"));
  EXPECT_TRUE(Shows("Next customer"));
  EXPECT_LT(Text("Check again").rect.x1, Text("Next customer").rect.x0);
  Press("Next customer");
  // Dropping the resolution is what brings the scan view back, and the typed code has to go with
  // it so that it is not used for the next customer.
  EXPECT_FALSE(Screen().resolution);
  EXPECT_TRUE(Shows("Scan the pass"));
  EXPECT_EQ(Screen().code.Text(), "");
}

TEST_F(ScheduledViewTest, TheStatusBannerInEachTone) {
  Open();
  for (components::StatusTone tone : {components::ToneInfo, components::ToneSuccess, components::ToneWarning,
                                      components::ToneDanger}) {
    SCOPED_TRACE(tone);
    Screen().tone = tone;
    Screen().message = "Title";
    Screen().detail = "Second line";
    Frame();
    EXPECT_EQ(Text("Title").color, components::ToneForeground(driver_->theme(), tone));
    EXPECT_LT(Text("Title").rect.y1, Text("Second line").rect.y1);
    EXPECT_LT(Text("Second line").rect.y1, Text("Scan the pass").rect.y0);
  }
  // Only the message is cleared. The detail is still set, yet the banner must disappear, as the
  // message alone decides.
  Screen().message.clear();
  Frame();
  EXPECT_FALSE(Shows("Title"));
}

// The pass screen inside the Incoming Orders screen.
class ScheduledEntryTest : public testing::PairedPanelTest {
 protected:
  // The sign-in comes before Show(), so the first frame is already drawn for a signed-in member of
  // staff with the module in place.
  void SetUp() override {
    PairedPanelTest::SetUp();
    ASSERT_TRUE(staff_.Ready());
    staff_.SignIn("uid-ada", "42");
    authModule_ = staff_.Module();
    Show();
  }
  // The click handled, and the frame that shows what it changed.
  void Press(std::string_view text) {
    Click(text);
    Frame();
    Frame();
  }
  testing::StaffSignIn staff_{world_};
};

TEST_F(ScheduledEntryTest, OpenedFromTheListAndClosedByItsBackButton) {
  Press("Scan meal pass");
  EXPECT_TRUE(Shows("Collect a meal"));
  // "Needs Action" belongs to the order list, so its absence shows that the pass screen replaces
  // the list instead of being drawn beside it.
  EXPECT_FALSE(Shows("Needs Action"));
  Press("← Incoming Orders");
  EXPECT_TRUE(Shows("Needs Action"));
  EXPECT_FALSE(Shows("Collect a meal"));
}

TEST_F(ScheduledEntryTest, VerifyCollectionOpensItForTheOrder) {
  // The order carries an occurrence ID in its scheduled_commerce member, as the collection test
  // above does, and here also a customer name, which the banner shows in place of "the customer".
  OpenDetail(Order{.id = "1042", .customer = "Chioma Eze"}, R"("scheduled_commerce":{"occurrence_id":"occ-7"})");
  Press("Verify collection");
  EXPECT_TRUE(Shows("Collecting order #ORD-1042 for Chioma Eze"));
  EXPECT_TRUE(Shows("Using order #ORD-1042."));
  // Back to the order, to the list, and in again through "Scan meal pass": the order is dropped.
  Press("← Incoming Orders");
  // The first step back leads to the order the screen was opened from, not to the list; the list
  // takes a second one.
  EXPECT_TRUE(Shows("Verify collection"));
  Press("← Incoming Orders");
  Press("Scan meal pass");
  EXPECT_TRUE(Shows("Collect a meal"));
  EXPECT_FALSE(Shows("Using order #ORD-1042."));
}

TEST_F(ScheduledEntryTest, TheBackButtonAndALeaveRequestWaitForTheResult) {
  world_.Server().Script("POST", std::string(testing::kResolvePath), {JsonReply(ResolutionJSON())});
  // The detail and timeline of order 77 are scripted in advance, because the leave request
  // published below loads them in the same run that delivers the check's answer.
  world_.Server().Script("GET", testing::DetailPath("77"), {JsonReply(Order{.id = "77"}.DetailJSON(""))});
  world_.Server().Script("GET", testing::TimelinePath("77"), {JsonReply("[]")});
  Press("Scan meal pass");
  // Run now so that the pass check is the only task held later, which the count of 1 relies on.
  tasks_.RunAll();  // the journal read
  Frame();
  // Typed without clicking a field first, so the code field must already have the focus when the
  // screen opens.
  driver_->Text("123456");
  Frame();
  Press("Check pass");
  ASSERT_EQ(tasks_.Held(), 1u);
  Press("← Incoming Orders");
  EXPECT_TRUE(Shows("Collect a meal")) << "busy: the back button waits";
  Publish(incoming_orders::kOpenEntryRequested, incoming_orders::OpenEntryPayload{.EntryID = "77"});
  Frame();
  EXPECT_TRUE(Shows("Collect a meal")) << "busy: the leave request waits";
  // The detail loads and the check's result is taken; the screen leaves at the next frame.
  tasks_.RunAll();
  Frame();
  Frame();
  EXPECT_FALSE(Shows("Collect a meal"));
  // The request made while busy was kept, not dropped: the screen ends on order 77, not on the
  // list that the back button leads to.
  EXPECT_TRUE(Shows("ORD-77"));
}

}  // namespace
}  // namespace qb::incoming
