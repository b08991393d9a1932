/*
 * Tests the alert and checkout rows of the settings panel, from the click on the screen to the
 * configuration and on to the monitor that reads it. The pure conversions are checked first; the
 * other tests draw a panel over a test configuration, click by label, and call Settle() before
 * they look at what a task has written or staged. Checks made before Settle() show that work was
 * left off the frame. Several tests run the monitor's own readers on the same section, so both
 * sides must agree on the stored form.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "internal/clock/fake_clock.h"
#include "internal/modules/incoming_orders/alerts/alerter.h"
#include "internal/modules/incoming_orders/alerts/sound_settings.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/incoming_orders/testing/recording_notifications.h"
#include "internal/platform/key_store.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/settings/alert_values.h"
#include "internal/ui/panels/settings/checkout_settings_panel.h"
#include "internal/ui/panels/settings/testing/settings_fixture.h"

namespace qb::settings {
namespace {

using ::testing::HasSubstr;
using testing::SettingsTest;

constexpr std::string_view kRestartNotice = "Some changes require a restart to take effect.";

// The steppers' load and write rules, in the forms the monitor reads.
TEST(AlertValuesTest, TheSteppersLoadAndWriteInTheMonitorsForms) {
  // A fraction becomes a percent cut to a whole number: 0.999 gives 99. But 0.29 * 100 is slightly
  // under 29 in a double and must still give 29, so a bare truncation would fail here. The values
  // below one percent, negative or NaN fall back to 90, while 1.5 is not clamped and gives 150.
  struct Volume {
    double stored;
    int shown;
  } volumes[] = {{0.9, 90},  {0.85, 85},  {0.29, 29}, {0.05, 5},  {0.999, 99},
                 {1.5, 150}, {0.004, 90}, {0, 90},    {-0.3, 90}, {NAN, 90}};
  for (const Volume& v : volumes) EXPECT_EQ(VolumeShown(v.stored), v.shown) << v.stored;
  // 29 and 57 are the telling values: divided by 100 and multiplied back, both land just under the
  // whole number.
  for (int shown : {10, 29, 57, 85, 100}) {
    EXPECT_DOUBLE_EQ(VolumeWritten(shown), shown / 100.0);
    EXPECT_EQ(VolumeShown(VolumeWritten(shown)), shown) << "the written value loads back as " << shown;
  }
  struct Seconds {
    std::int64_t stored;
    int shown;
  } repeats[] = {{20, 20}, {0, 0}, {-1, 0}, {-5, 0}, {120, 120}, {500, 500}};
  for (const Seconds& r : repeats) EXPECT_EQ(RepeatShown(r.stored), r.shown) << r.stored;
  EXPECT_EQ(RepeatWritten(0), -1);
  EXPECT_EQ(RepeatWritten(1), 1);
  EXPECT_EQ(RepeatWritten(120), 120);
  // 5 is the least poll interval kept; 4 and less fall back to 10, not to 5.
  Seconds polls[] = {{10, 10}, {5, 5}, {4, 10}, {3, 10}, {0, 10}, {-7, 10}, {60, 60}, {90, 90}};
  for (const Seconds& p : polls) EXPECT_EQ(PollShown(p.stored), p.shown) << p.stored;
}

class AlertsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    host_->SetSize({1000, 2800});
  }
  // The section the monitor's settings are read from, so a test can check a written value through
  // the monitor's own code.
  std::shared_ptr<config::Provider> Section() const { return cfg_->Sub("incoming_orders"); }
  // The n-th "+" or "−" on the screen: workers and retries come first, then
  // volume, repeat and poll.
  void Step(std::size_t stepper, bool up) { Click(up ? "+" : "\u2212", stepper); }
};

// Loaded once, on the first frame; each stepper click writes its key in the
// monitor's form, and the monitor reads it so.
TEST_F(AlertsTest, TheSteppersShowTheirLoadRulesAndWriteWhatTheMonitorReads) {
  // These stored values reach the load rules' edges: 0.05 lies under the stepper's least, -5 shows
  // as 0 and 3 as 10.
  WriteConfig("[incoming_orders]\nsound_volume = 0.05\nrepeat_alert_seconds = -5\npoll_interval_seconds = 3\n");
  SettingsPanel& panel = Make();
  EXPECT_EQ(panel.volumeStepper().Value, 5) << "a loaded value stays outside the stepper's range";
  EXPECT_EQ(panel.repeatStepper().Value, 0);
  EXPECT_EQ(panel.pollStepper().Value, 10);

  Step(2, false);
  Settle();
  EXPECT_EQ(panel.volumeStepper().Value, 5) << "minus does nothing below the least";
  // Plus counts on from the loaded 5 to 6 and does not jump to the least.
  Step(2, true);
  Settle();
  EXPECT_DOUBLE_EQ(cfg_->GetFloat("incoming_orders.sound_volume"), 0.06);
  EXPECT_DOUBLE_EQ(incoming_orders::SoundSettings::FromConfig(*Section()).Volume, 0.06);

  Step(3, true);
  Settle();
  EXPECT_EQ(cfg_->GetInt("incoming_orders.repeat_alert_seconds"), 1);
  // Back from 1 to 0, which is stored as -1; the monitor turns that into an interval of zero,
  // meaning no repeat.
  Step(3, false);
  Settle();
  EXPECT_EQ(cfg_->GetInt("incoming_orders.repeat_alert_seconds"), -1) << "0 is written as once";
  EXPECT_EQ(incoming_orders::alertSettings::FromConfig(Section().get()).repeatInterval, std::chrono::nanoseconds(0));

  // Counts from the shown 10, not from the stored 3, hence 11.
  Step(4, true);
  Settle();
  EXPECT_EQ(cfg_->GetInt("incoming_orders.poll_interval_seconds"), 11);
  EXPECT_THAT(ConfigText(), HasSubstr("sound_volume = 0.06"));
  EXPECT_THAT(ConfigText(), HasSubstr("repeat_alert_seconds = -1"));
  EXPECT_THAT(ConfigText(), HasSubstr("poll_interval_seconds = 11"));
  EXPECT_FALSE(panel.needsRestart());
}

// A 0 written by hand shows as 0 while the monitor repeats every 20 s.
TEST_F(AlertsTest, AHandWrittenZeroRepeatShowsZeroWhileTheMonitorRepeatsEveryTwentySeconds) {
  WriteConfig("[incoming_orders]\nrepeat_alert_seconds = 0\n");
  EXPECT_EQ(Make().repeatStepper().Value, 0);
  EXPECT_EQ(incoming_orders::alertSettings::FromConfig(Section().get()).repeatInterval, std::chrono::seconds(20));
}

// Each switch writes its own flag; only Enable raises the banner.
TEST_F(AlertsTest, EachSwitchWritesItsFlagAndOnlyEnableRaisesTheBanner) {
  struct Case {
    std::string_view row;
    std::string_view key;
    bool banner;
  } cases[] = {
      {"Service type picker", "checkout.service_type_enabled", false},
      {"Notifications", "incoming_orders.notification_enabled", false},
      {"Sound", "incoming_orders.sound_enabled", false},
      {"Bring Window to Front", "incoming_orders.raise_window_on_alert", false},
      {"Enable", "incoming_orders.enabled", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // An empty file and a new panel for each case, so the count of writes and the banner belong to
    // this row alone.
    WriteConfig("");
    SettingsPanel& panel = Make();
    // The flag has to be on by default; otherwise the click would switch it on and the check after
    // it would fail.
    ASSERT_TRUE(cfg_->GetBool(c.key));
    ClickBeside(c.row);
    Settle();
    EXPECT_FALSE(cfg_->GetBool(c.key));
    ASSERT_EQ(cfg_->Sets().size(), 1u) << "one key per change";
    EXPECT_EQ(cfg_->Sets()[0].first, c.key);
    EXPECT_EQ(panel.needsRestart(), c.banner);
    EXPECT_EQ(Shows(kRestartNotice), c.banner);
    // The file says so for the next start.
    auto reloaded = config::Load(logging::Discard());
    // Loaded afresh, so the check covers what was saved and not just the provider in memory.
    ASSERT_TRUE(reloaded);
    EXPECT_FALSE((*reloaded)->GetBool(c.key));
  }
}

// A write that fails is shown with the row's label, in red, and logged; the
// switch keeps its new position.
TEST_F(AlertsTest, AFailedWriteIsShownAndLogged) {
  SettingsPanel& panel = Make();
  // Settle() has to run inside, because the write happens in the task and not at the click.
  WithoutFolder([&] {
    ClickBeside("Notifications");
    Settle();
  });
  EXPECT_FALSE(panel.incomingNotify());
  EXPECT_THAT(panel.statusMsg(), ::testing::StartsWith("Couldn't save Notifications: "));
  EXPECT_TRUE(panel.statusErr());
  EXPECT_EQ(ColourOf(panel.statusMsg()), components::AccentRed);
  EXPECT_TRUE(log_.Has("set incoming_orders.notification_enabled"));
}

// The service-type flag is loaded by each screen on its own first frame only.
TEST_F(AlertsTest, TheServiceTypeFlagIsLoadedByEachScreenOnlyAtItsOwnFirstFrame) {
  SettingsPanel& panel = Make();
  // Built before the click but not yet drawn, so building it must not read the flag.
  CheckoutSettingsPanel checkout({.cfg = cfg_, .logger = log_.Logger(), .writes = &writes_});
  ClickBeside("Service type picker");
  Settle();
  ASSERT_FALSE(cfg_->GetBool("checkout.service_type_enabled"));
  EXPECT_FALSE(panel.serviceTypeEnabled());

  auto drawn = host_->Frame([&](toolkit::Context& ctx) { checkout.Layout(ctx, host_->theme()); });
  ASSERT_TRUE(drawn);
  EXPECT_FALSE(checkout.serviceTypeEnabled()) << "its first frame reads the flag as written";
  // The key is set behind both screens; each keeps the false it has, since neither loads again.
  ASSERT_TRUE(cfg_->Set("checkout.service_type_enabled", true));
  drawn = host_->Frame([&](toolkit::Context& ctx) { checkout.Layout(ctx, host_->theme()); });
  ASSERT_TRUE(drawn);
  EXPECT_FALSE(checkout.serviceTypeEnabled()) << "not read again";
  Frame();
  EXPECT_FALSE(panel.serviceTypeEnabled());
}

// Browse writes the path as chosen and shows its base name; Clear writes an
// empty text and shows the built-in chime; a chooser failure shows nothing.
TEST_F(AlertsTest, SoundRowsBrowseAndClearTheirOwnKeys) {
  SettingsPanel& panel = Make();
  // The default sound and one row per channel; with no keys set, each shows the chime.
  const std::size_t rows = 1 + kChannelSounds.size();
  EXPECT_EQ(Texts(kBuiltInChime).size(), rows);
  EXPECT_FALSE(Shows("Clear"));
  for (std::string_view label :
       {"Default Sound", "Quarn Menu Sound", "Marketplace Sound", "Chowdeck Sound", "Chat Sound", "Assisted Sound"}) {
    EXPECT_TRUE(Shows(label)) << label;
  }

  // The space and the capital extension must come through unchanged. The file is never created, as
  // the panel only stores its path.
  const std::string chosen = (dir_.path() / "sounds" / "Bell Ring.MP3").string();
  desktop_.AnswerFile(chosen);
  Click("Browse", 3);  // Chowdeck
  EXPECT_EQ(panel.soundName(3), "") << "the chooser runs off the frame";
  Settle();
  EXPECT_EQ(desktop_.Asked().back(), "Select Sound File");
  EXPECT_EQ(desktop_.Types(), (std::vector<std::string>{"wav", "mp3"}));
  EXPECT_EQ(cfg_->GetString("incoming_orders.sound_chowdeck"), chosen);
  EXPECT_EQ(panel.soundName(3), "Bell Ring.MP3");
  EXPECT_TRUE(Shows("Bell Ring.MP3"));
  EXPECT_EQ(incoming_orders::SoundSettings::FromConfig(*Section()).customSoundPath("chowdeck"), chosen);
  EXPECT_FALSE(std::filesystem::exists(chosen)) << "nothing is copied";

  // No index is needed: only the row with a file has a Clear button.
  Click("Clear");
  Settle();
  EXPECT_EQ(cfg_->GetString("incoming_orders.sound_chowdeck"), "");
  EXPECT_EQ(Texts(kBuiltInChime).size(), rows);
  EXPECT_FALSE(Shows("Clear"));

  // The failed chooser leaves a log entry but no status; the cancelled one after it must not write
  // either, so the count of writes stays at two.
  desktop_.AnswerFile(Fail("no portal"));
  Click("Browse", 0);
  Settle();
  EXPECT_TRUE(log_.Has("sound file picker error"));
  EXPECT_EQ(panel.statusMsg(), "");
  desktop_.AnswerFile(std::string());  // cancelled
  Click("Browse", 0);
  Settle();
  EXPECT_EQ(cfg_->Sets().size(), 2u) << "the chosen path and its clearing";
}

// The test alert runs off the frame over the real monitor: sent, then
// refused once the monitor is switched off, naming the key and the file.
TEST_F(AlertsTest, TheTestAlertReportsTheMonitorsAnswer) {
  Make();
  EXPECT_FALSE(Shows("Play test alert")) << "no monitor, no row";

  auto notifications = std::make_shared<incoming_orders::testing::RecordingNotifications>();
  incoming_orders::Module monitor({.Clock = std::make_shared<clock::FakeClock>(),
                                   .Notifications = notifications,
                                   .Keys = platform::NewFileKeyStore(dir_.path() / "keys")});
  Make({.onTestAlert = [&monitor] { return monitor.TestAlert(); }});
  core::ModuleDeps deps;
  // The monitor reads the panel's own configuration, which is why switching Enable off later
  // reaches it without a second Init.
  deps.Config = Section();
  deps.ConfigFile = ConfigPath();
  deps.Logger = log_.Logger();
  ASSERT_TRUE(monitor.Init(Context::Background(), deps));
  EXPECT_TRUE(Shows("Fires the same notification and sound a real order would."));

  Click("Play test alert");
  // Another frame without Settle() lets the click be handled but not the task, so nothing has been
  // posted yet.
  Frame();
  EXPECT_TRUE(notifications->Posts().empty()) << "the frame does not wait on the alert";
  EXPECT_EQ(panel_->statusMsg(), "");
  Settle();
  EXPECT_EQ(panel_->statusMsg(), "Test alert sent — you should hear a sound and see a notification.");
  EXPECT_FALSE(panel_->statusErr());
  ASSERT_EQ(notifications->Posts().size(), 1u);
  const std::string raised = log_.WithMessage("incoming order alert raised").at(0);
  EXPECT_THAT(raised, HasSubstr(R"("reference":"TEST")"));

  ClickBeside("Enable");
  Settle();
  Click("Play test alert");
  Settle();
  // The first words come from playTestAlert; the rest is the monitor's error, passed on whole.
  EXPECT_EQ(panel_->statusMsg(),
            "Test alert not sent: incoming orders are switched off (incoming_orders.enabled = "
            "false in " +
                ConfigPath() + ") — no real order would alert either");
  EXPECT_TRUE(panel_->statusErr());
  // Still the one from before: a refused alert posts nothing.
  EXPECT_EQ(notifications->Posts().size(), 1u);
}

}  // namespace
}  // namespace qb::settings
