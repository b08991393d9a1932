/*
 * Drives the scale screen by clicks and typed text and checks what it draws, what the module holds
 * and what is saved. The task runners hold an action until they are told to run, so a test can
 * look at the screen after the click, after the task and after the frame that applies the outcome.
 * Act goes through all three steps at once; tests about the time between them use Click, RunTasks
 * and Frame by themselves. Settings go in through SetKeys before Make, whose first frame fills the
 * editors. Most tests use the mock driver, and two talk to a scripted scale over a
 * pseudo-terminal.
 */
#include "internal/ui/panels/hardware/scale_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/scale/mock_driver.h"
#include "internal/scale/module.h"
#include "internal/scale/testing/api_fixture.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/hardware/testing/panel_hands.h"

namespace qb::hardware {
namespace {

using scale::testing::Answer;
using scale::testing::NCIFrame;
using ::testing::HasSubstr;

// The banner's title, and whether it is in the danger tone.
using Shown = std::pair<std::string, bool>;

// Joins the scale module's fixture with the helpers that work a panel, and adds the panel itself.
class ScalePanelTest : public scale::testing::ScaleAPITest, public testing::PanelHands {
 protected:
  void TearDown() override {
    // The panel goes first, so tasks still held run without it. That works only as long as they
    // capture no part of the panel, and they have to run before the base fixture is torn down.
    panel_.reset();
    RunTasks();
    ScaleAPITest::TearDown();
  }

  // The screen over the module (made now unless served), or without one.
  void Make(bool withModule = true) {
    if (withModule && !module_) MakeModule();
    panel_ = std::make_unique<ScalePanel>(ScaleParts{.module = withModule ? module_ : nullptr,
                                                     .window = host_.get(),
                                                     .tasks = &tasks_,
                                                     .writes = &writes_,
                                                     .logger = log_.Logger()});
    shown_ = panel_.get();
    // Loads the editors, so settings changed after Make no longer reach them.
    Frame();
  }
  // Clicks the button, lets its action run and draws the frame that applies it.
  void Act(std::string_view button) {
    Click(button);
    RunTasks();
    Frame();
  }
  Shown Banner() const {
    // Looks in the same order as layoutBanner, error before status. A text counts only when it is
    // also drawn, so a message that is held but not shown is not taken for a banner.
    for (const std::string& text : {panel_->lastError(), panel_->lastStatus()}) {
      auto drawn = Texts(text);
      if (text.empty() || drawn.empty()) continue;
      return {text, drawn.front().color == components::ToneForeground(host_->theme(), components::ToneDanger)};
    }
    return {"", false};
  }
  void ClickSwitch() {
    // The switch is found by the description the panel's constructor gives it, and clicked in the
    // middle of its area.
    for (const auto& area : host_->Record().areas) {
      if (area.description != "scale enabled") continue;
      host_->Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
      Frame();
      return;
    }
    FAIL() << "no switch described \"scale enabled\"";
  }

  std::unique_ptr<ScalePanel> panel_;
};

// The panel has to give its ID, icon and title without a module as well.
TEST_F(ScalePanelTest, WithoutTheModuleItSaysSo) {
  Make(false);
  EXPECT_TRUE(Shows("Scale module not initialised."));
  EXPECT_FALSE(Shows("Save scale settings"));
  EXPECT_EQ(panel_->ID(), "scale");
  EXPECT_EQ(panel_->Icon(), "scale");
  EXPECT_EQ(panel_->Title(), "Hardware → Scale");
}

TEST(ScaleTareTextTest, TheShortestDecimalForm) {
  // 250 must not gain a decimal point, nor 0.001 turn into an exponent form.
  const std::vector<std::pair<double, std::string>> cases = {{0, "0"}, {12.5, "12.5"}, {250, "250"}, {0.001, "0.001"}};
  for (const auto& [grams, text] : cases) EXPECT_EQ(TareText(grams), text) << grams;
}

TEST_F(ScalePanelTest, TheFirstFrameTakesTheSavedSettingsAndLaterFramesKeepWhatIsTyped) {
  SetKeys({{"scale.enabled", true}, {"scale.port", std::string("/dev/ttyS9")}, {"scale.tare_offset_grams", 12.5}});
  Make();
  // No protocol is set above, so "mock" is the default. "kg" is put in by loadDefaults, and
  // "0.512" is the hint of the empty weight editor.
  for (const char* text :
       {"HARDWARE", "Scale", "Configure the counter scale and verify readings without leaving Brenk.", "Enabled",
        "mock", "/dev/ttyS9", "12.5", "kg", "Mock driver", "0.512", "Set manual weight", "Test read", "Tare", "Zero"}) {
    EXPECT_TRUE(Shows(text)) << text;
  }
  EXPECT_EQ(Banner().first, "") << "no banner before an action";

  Replace("Tare (grams)", "3");
  // The module now holds 7, which a second load would write over the 3 just typed.
  SetKeys({{"scale.tare_offset_grams", 7.0}});
  ASSERT_TRUE(module_->Reconfigure());
  Frame();
  EXPECT_TRUE(Shows("3"));
  EXPECT_FALSE(Shows("7"));
}

TEST_F(ScalePanelTest, SavingBuildsTheSettingsOverTheDefaults) {
  Serve();
  // A sibling app changed the baud and the unit through the local API.
  ASSERT_EQ(Post("/config", R"({"baud": 19200, "unit_override": "LB", "tare_offset_grams": 4})").status, 200);
  // Makes sure the other baud really was saved; otherwise finding the default after the save would
  // prove nothing.
  ASSERT_EQ(Reloaded().Baud, 19200);
  Make();
  // A blank protocol has to fall back to "mock", and the switch goes from off to on.
  Replace("Protocol", "");
  ClickSwitch();
  const int writes = cfg_->Writes();
  Click("Save scale settings");
  EXPECT_EQ(writes_.Held(), 1u) << "the file is rewritten off the frame";
  RunTasks();
  Frame();

  // The tare of 4 survives because the first frame put it in its editor and the save sent it back.
  // The baud and the unit override have no editor, so the save starts them from the defaults.
  const scale::Config saved{.Enabled = true, .Protocol = "mock", .TareOffsetG = 4};
  EXPECT_EQ(Reloaded(), saved) << "the baud and the unit override back at their defaults";
  EXPECT_EQ(module_->Config(), saved);
  EXPECT_EQ(cfg_->Writes(), writes + 1);
  EXPECT_EQ(Banner(), Shown("Saved (protocol=mock)", false));
  auto logged = log_.WithMessage("scale config saved");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], HasSubstr(R"("protocol":"mock")"));
}

TEST_F(ScalePanelTest, ATareThatIsNotANumberSavesNothingAndTheErrorWinsTheBanner) {
  SetKeys({{"scale.port", std::string("/dev/ttyS9")}, {"scale.tare_offset_grams", 5.0}});
  Make();
  // Leaves a status behind for the later error to win over.
  Act("Tare");
  EXPECT_EQ(Banner(), Shown("tare ok", false));

  const scale::Config before = Reloaded();
  const int writes = cfg_->Writes();
  // Refused while the fields are parsed, before the module is asked to save, hence the unchanged
  // write count below.
  Replace("Tare (grams)", "five");
  Act("Save scale settings");
  EXPECT_EQ(panel_->lastError(), "Tare must be a number");
  EXPECT_EQ(panel_->lastStatus(), "tare ok") << "kept under the error";
  EXPECT_EQ(Banner(), Shown("Tare must be a number", true));
  EXPECT_EQ(Reloaded(), before);
  EXPECT_EQ(cfg_->Writes(), writes);

  Act("Zero");
  EXPECT_EQ(panel_->lastError(), "") << "each action clears the error first";
  EXPECT_EQ(Banner(), Shown("zero ok", false));
}

TEST_F(ScalePanelTest, AFailedSaveShowsTheReasonAndChangesNoSetting) {
  SetKeys({{"scale.port", std::string("/dev/ttyS9")}});
  Make();
  const scale::Config before = module_->Config();
  Replace("Serial port", "/dev/ttyS1");
  // Without its folder the file cannot be rewritten.
  const auto moved = dir_.path() / "moved";
  std::filesystem::rename(ConfigFolder(), moved);
  Act("Save scale settings");
  // Put back before the checks, so that the saved settings can be compared with those from before
  // the click.
  std::filesystem::rename(moved, ConfigFolder());

  EXPECT_THAT(panel_->lastError(), HasSubstr("quarn-brenk.toml"));
  EXPECT_TRUE(Banner().second);
  // The module must keep the old port too: settings that could not be written are not applied.
  EXPECT_EQ(module_->Config(), before);
  EXPECT_EQ(Reloaded(), before);
  EXPECT_FALSE(log_.Has("scale config saved"));
}

TEST_F(ScalePanelTest, TheMockReadsWhatIsSetByHand) {
  Make();
  // Nothing has been set by hand yet, so the mock has no stable reading to give.
  Act("Test read");
  EXPECT_EQ(panel_->lastError(), "scale: reading not stable");

  // The weight editor is still empty, so it is named by its hint.
  Type("0.512", "kilo");
  Act("Set manual weight");
  EXPECT_EQ(panel_->lastError(), "Weight must be a number");

  struct Case {
    std::string weight, unit, status, read;
  };
  // The second row covers the trimmed spaces and the "kg" used for a blank unit, the third the
  // leading plus, which is gone from the status.
  const std::vector<Case> cases = {
      {"0.5", "kg", "Manual weight set: 0.5 kg", "Read: 0.5 kg (stable)"},
      {" 1.25 ", "", "Manual weight set: 1.25 kg", "Read: 1.25 kg (stable)"},
      {"+2", "lb", "Manual weight set: 2 lb", "Read: 2 lb (stable)"},
  };
  for (const Case& c : cases) {
    Replace("Manual weight", c.weight);
    Replace("Unit", c.unit);
    Act("Set manual weight");
    EXPECT_EQ(panel_->lastError(), "") << c.weight;
    EXPECT_EQ(panel_->lastStatus(), c.status);
    Act("Test read");
    EXPECT_EQ(panel_->lastError(), "") << c.weight;
    EXPECT_EQ(Banner(), Shown(c.read, false));
  }

  Act("Tare");
  EXPECT_EQ(panel_->lastStatus(), "tare ok");
  // The status only tells that the call did not fail, so the driver itself is asked: the 2 lb of
  // the last case must have become 0.
  auto mock = std::dynamic_pointer_cast<scale::MockDriver>(module_->Driver());
  ASSERT_NE(mock, nullptr);
  EXPECT_EQ(mock->Snapshot().Value, 0);
  EXPECT_EQ(mock->Snapshot().Status, "zero");
}

// Here the module does have a driver, one that cannot open its port. The "tare: " and "zero: " in
// front of the errors show that the action was called on it and failed there.
TEST_F(ScalePanelTest, WithTheNCIOnAPortThatCannotBeOpenedEveryActionSaysWhy) {
  SetKeys({{"scale.protocol", std::string("nci_7800")},
           {"scale.enabled", true},
           {"scale.port", std::string("/dev/ttyQB-missing")}});
  Make();
  Type("0.512", "1");
  // A weight set by hand is for the mock only, so the module refuses it under this protocol.
  Act("Set manual weight");
  EXPECT_EQ(panel_->lastError(), "scale: not configured");
  Act("Test read");
  EXPECT_THAT(panel_->lastError(), ::testing::StartsWith("scale: not configured: "));
  EXPECT_THAT(panel_->lastError(), HasSubstr("port=/dev/ttyQB-missing"));
  // No baud is set above; the message shows the default.
  EXPECT_THAT(panel_->lastError(), HasSubstr("baud=9600"));
  Act("Tare");
  EXPECT_EQ(panel_->lastError(), "tare: scale: not configured");
  Act("Zero");
  EXPECT_EQ(panel_->lastError(), "zero: scale: not configured");
}

TEST_F(ScalePanelTest, WithoutADriverReadsTareAndZeroAreNotConfigured) {
  // A protocol the module does not know leaves it without a driver. The actions then stop before
  // any call, so the message has no "tare: " or "zero: " in front.
  SetKeys({{"scale.protocol", std::string("weird")}});
  Make();
  ASSERT_EQ(module_->Driver(), nullptr);
  for (const char* button : {"Test read", "Tare", "Zero"}) {
    Act(button);
    EXPECT_EQ(panel_->lastError(), "scale: not configured") << button;
  }
}

TEST_F(ScalePanelTest, OverThePseudoTerminalAReadAndAZeroReachTheScale) {
  UseThePty();
  // Answers one read; "+001.250" is shown as 1.25, without its sign and padding.
  pty_.Script({Answer(NCIFrame("+001.250 kg S"))});
  Make();
  ASSERT_EQ(module_->Mode(), "real");
  Act("Test read");
  EXPECT_EQ(panel_->lastError(), "");
  EXPECT_EQ(panel_->lastStatus(), "Read: 1.25 kg (stable)");
  Act("Zero");
  EXPECT_EQ(panel_->lastStatus(), "zero ok");
  // The bytes of the read and then of the zero. They reach the other end in their own time, hence
  // the wait.
  EXPECT_TRUE(testsupport::Eventually([&] { return pty_.ReceivedText() == "W\r\x05"; })) << pty_.ReceivedText();
  Act("Tare");
  EXPECT_EQ(panel_->lastError(), "tare: scale: tare not supported by this scale");
}

TEST_F(ScalePanelTest, TheScreenTellsWhenTheScaleLastAnsweredAndHowItLastFailed) {
  UseThePty();
  // The first read gets an answer and the second finds the line hung up, which gives one success
  // and one failure to show.
  pty_.Script({Answer(NCIFrame("1 kg S")), scale::testing::HangUp()});
  MakeModule();
  Make();
  EXPECT_TRUE(Shows("none yet"));
  // Reads through the driver and not by the button, so no outcome reaches the panel and only the
  // module's health can change the screen.
  const scale::ReadResult answered = module_->Driver()->Read(qb::Context::Background());
  ASSERT_FALSE(answered.error) << answered.error->Message();
  const scale::ReadResult unplugged = module_->Driver()->Read(qb::Context::Background());
  ASSERT_TRUE(unplugged.error);
  Frame();
  // Both rows are checked after the failure: a failed read must not wipe the time of the last good
  // one.
  for (const std::string& text : {std::string("Last reading"), timetext::FormatRFC3339(answered.reading.Timestamp),
                                  std::string("Last error"), unplugged.error->Message()}) {
    EXPECT_TRUE(Shows(text)) << text;
  }
  EXPECT_EQ(Banner().first, "") << "told by the screen itself, not by an action's outcome";
}

TEST_F(ScalePanelTest, FramesGoOnWhileAnActionRunsAndClicksWaitForItsOutcome) {
  Make();
  // Leaves an error on the screen, so that the next click has one to clear.
  Act("Test read");
  ASSERT_EQ(panel_->lastError(), "scale: reading not stable");

  // Click alone leaves the task held, which keeps the panel busy for the checks that follow.
  Click("Tare");
  EXPECT_TRUE(panel_->busy());
  EXPECT_EQ(panel_->lastError(), "") << "cleared at the click";
  // Includes the save, which has a runner of its own but is held back by the same busy state.
  for (const char* button : {"Zero", "Test read", "Set manual weight", "Save scale settings"}) Click(button);
  EXPECT_EQ(tasks_.Held(), 1u) << "clicks while busy are dropped";
  EXPECT_EQ(writes_.Held(), 0u);
  Frame();
  EXPECT_TRUE(Shows("Save scale settings")) << "the frame draws the whole screen meanwhile";

  // Runs the task without drawing a frame, so the outcome is ready but not yet applied.
  tasks_.RunAll();
  EXPECT_TRUE(panel_->busy()) << "until the next frame applies the outcome";
  EXPECT_EQ(panel_->lastStatus(), "");
  Frame();
  EXPECT_FALSE(panel_->busy());
  EXPECT_EQ(panel_->lastStatus(), "tare ok");
  // Once the outcome is applied, a click starts an action again.
  Click("Zero");
  EXPECT_EQ(tasks_.Held(), 1u);
}

}  // namespace
}  // namespace qb::hardware
