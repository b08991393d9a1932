/*
 * Drives the panel as a user would, by typing, clicking and drawing frames, and checks the drawn
 * texts as well as the panel's accessors. Tasks are held until RunTasks, so a test can look at the
 * busy state in between. The order is therefore click, RunTasks, then Frame, since a result
 * becomes visible only once a frame has applied it.
 */
#include "internal/ui/panels/hardware/card_reader_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/card_reader/testing/pairing_fixture.h"
#include "internal/modules/connect/client/reachability.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/hardware/testing/panel_hands.h"

namespace qb::hardware {
namespace {

using card_reader::testing::kLocationsPath;
using card_reader::testing::kReadersPath;
using connect::testing::Json;
using ::testing::HasSubstr;

// Pair() here connects the device to its store; no card reader is paired yet, so the tests with a
// service begin at the form.
class CardReaderPanelTest : public card_reader::testing::PairingTest, public testing::PanelHands {
 protected:
  void SetUp() override {
    PairingTest::SetUp();
    SignIn();
    Pair();
  }
  void TearDown() override {
    // The panel goes first and the held tasks run afterwards, so a task has to manage without it.
    panel_.reset();
    RunTasks();
  }

  void Make(bool withService = true) {
    panel_ = std::make_unique<CardReaderPanel>(CardReaderParts{
        .service = withService ? service_ : nullptr,
        .resolver = {.AuthStore = auth_, .Reachability = connect::NewReachability(nullptr, std::nullopt, clock_)},
        .window = host_.get(),
        .tasks = &tasks_,
        .writes = &writes_,
        .logger = log_.Logger()});
    shown_ = panel_.get();
    // Draws once, so that the following Type and Click have widgets to find.
    Frame();
  }

  std::unique_ptr<CardReaderPanel> panel_;
};

TEST_F(CardReaderPanelTest, WithoutTheServiceItSaysSo) {
  Make(false);
  EXPECT_TRUE(Shows("Card reader module not initialised."));
  EXPECT_EQ(panel_->ID(), "stripe-terminal");
  EXPECT_EQ(panel_->Title(), "Hardware → Card Reader");
}

TEST_F(CardReaderPanelTest, ACodeOfSpacesIsRefusedUnderTheField) {
  Make();
  // The field is found by its hint text, so changing the hint in setUpFields breaks this lookup.
  Type("e.g. puppies-plug-again", "   ");
  Click("Pair reader");
  RunTasks();
  Frame();
  EXPECT_EQ(panel_->codeField().Error, "Registration code is required");
  EXPECT_EQ(panel_->statusMsg(), "");
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(CardReaderPanelTest, PairingIsBusyUntilItsResultThenTheViewSwitchesAndUnpairingSwitchesBack) {
  // The first reply refuses the code; the second pairs a reader without a label or a location.
  server_->Script("POST", kReadersPath, {Json(400, R"({"error":"code expired"})"), Json(200, R"({"id":"tmr_1"})")});
  Make();
  Type("e.g. puppies-plug-again", "simulated-wpe");

  Click("Pair reader");
  EXPECT_TRUE(panel_->busy());
  ASSERT_TRUE(Shows("Pairing…"));
  // The button has changed its text by now, so it is clicked under the new one.
  Click("Pairing…");
  Click("Fetch locations");
  EXPECT_EQ(tasks_.Held(), 1u) << "clicks while busy are dropped";
  RunTasks();
  Frame();
  EXPECT_FALSE(panel_->busy());
  EXPECT_THAT(panel_->statusMsg(), ::testing::StartsWith("Pairing failed: "));
  EXPECT_THAT(panel_->statusMsg(), HasSubstr("code expired"));
  EXPECT_TRUE(panel_->statusErr());
  EXPECT_EQ(panel_->codeField().Text(), "simulated-wpe") << "a failure keeps the code";

  Click("Pair reader");
  RunTasks();
  Frame();
  EXPECT_EQ(panel_->statusMsg(), "Reader paired (tmr_1).");
  EXPECT_FALSE(panel_->statusErr());
  EXPECT_EQ(panel_->codeField().Text(), "");
  EXPECT_TRUE(Shows("Card reader paired"));
  // No label was typed and the reply has none, so layoutPaired falls back to this text.
  EXPECT_TRUE(Shows("Card reader")) << "the label the backend left empty";
  EXPECT_TRUE(Shows("tmr_1"));
  EXPECT_TRUE(Shows("—")) << "no location";

  Click("Unpair / Change reader");
  EXPECT_EQ(writes_.Held(), 1u) << "the configuration is rewritten off the frame";
  RunTasks();
  Frame();
  EXPECT_TRUE(Shows("In-person card reader (Stripe)"));
  EXPECT_EQ(panel_->statusMsg(), "Reader unpaired.");
  // Guards the index on the next line; an assertion that merely continued would read past an empty
  // result.
  ASSERT_EQ(Texts("Reader unpaired.").size(), 1u);
  EXPECT_EQ(Texts("Reader unpaired.")[0].color, components::StatusSuccess);
  // Unpairing also has to reach the saved configuration, which is back at its defaults when read
  // again.
  EXPECT_EQ(Reloaded(), card_reader::Config{});
  for (const std::string& line : log_.Lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr("simulated-wpe")));
}

TEST_F(CardReaderPanelTest, FetchedLocationsShowTheHintAndFillTheEmptyField) {
  server_->Script("GET", kLocationsPath,
                  {Json(200, R"({"locations":[{"id":"tml_1","display_name":"Front"},{"id":"tml_2"}]})")});
  Make();
  Click("Fetch locations");
  RunTasks();
  Frame();
  EXPECT_EQ(panel_->locationHint(), "Locations: Front — tml_1 · (unnamed) — tml_2");
  EXPECT_TRUE(Shows(panel_->locationHint()));
  // The field was empty both at the click and when the result was applied, so the first location's
  // ID fills it.
  EXPECT_EQ(panel_->locationField().Text(), "tml_1");
}

}  // namespace
}  // namespace qb::hardware
