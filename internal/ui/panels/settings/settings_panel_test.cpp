/*
 * Runs the settings screen against a real configuration file and checks three things together:
 * what the controls show, what reaches the file and what the user is told. The fixture builds the
 * panel, presses controls by their visible text and position, and settles the queued writes on
 * request. Between a click and Settle the tests can therefore see what happens on the frame
 * itself, before the file is touched. Several tests make the file unwritable to pin down which
 * effects survive a failed save.
 */
#include "internal/ui/panels/settings/settings_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "internal/store/sqlite_store.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/settings/testing/settings_fixture.h"

namespace qb::settings {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using testing::SettingsTest;

// Has to match the text in layoutRestartBanner word for word, as the tests look it up on the drawn
// screen.
constexpr std::string_view kRestart = "Some changes require a restart to take effect.";

// Dropdowns are held as the index of the selected item, steppers as their value.
struct Shown {
  int theme, logLevel, currency, layout, workers, retries;
  std::string dataDir, logo;
};

// Filled by position: the six numbers share a type, so swapping two would still compile and
// compare the wrong controls.
Shown ShownBy(const SettingsPanel& p) {
  return {p.themeDropdown().Selected,    p.logLevelDropdown().Selected, p.currencyDropdown().Selected,
          p.layoutDropdown().Selected,   p.workersStepper().Value,      p.maxRetryStepper().Value,
          p.dataDirLabel(),              p.logoField()};
}

// What each control shows on the first frame, from what the file holds.
TEST_F(SettingsTest, TheFirstFrameShowsWhatTheFileHolds) {
  // Worked out the way loadCurrentValues does it, since the folder differs between machines.
  const std::string platformFolder = std::filesystem::path(store::DefaultDBPath()).parent_path().string();
  struct Case {
    const char* name;
    std::string file;
    // Read in the order of Shown: {0, 1, 0, 0, 2, 20} is Light, Info, NGN, Column, two workers and
    // twenty retries. Matching is exact, so "INFO" falls back to item 0, whereas an absent level
    // shows item 1.
    Shown shown;
  } cases[] = {
      {"absent: the defaults", "", {0, 1, 0, 0, 2, 20, platformFolder, ""}},
      {"as written",
       "[ui]\ntheme = \"dark\"\n[app]\nlog_level = \"warn\"\ndata_dir = \"/srv/till\"\n"
       "[print]\ndefault_currency = \"GHS\"\ndefault_logo = \"/srv/art/Logo.JPG\"\ndefault_layout = \"side-by-side\"\n"
       "spooler_workers = 3\nmax_retries = 7\n",
       {1, 2, 5, 1, 3, 7, "/srv/till", "Logo.JPG"}},
      {"odd spellings and cases",
       "[ui]\ntheme = \"Dark\"\n[app]\nlog_level = \"INFO\"\n"
       "[print]\ndefault_currency = \"usd\"\ndefault_layout = \"sidebyside\"\n",
       {0, 0, 0, 0, 2, 20, platformFolder, ""}},
      {"zero and below", "[print]\nspooler_workers = 0\nmax_retries = -4\n", {0, 1, 0, 0, 2, 20, platformFolder, ""}},
      {"above the steppers' maxima", "[print]\nspooler_workers = 40\nmax_retries = 500\n",
       {0, 1, 0, 0, 40, 500, platformFolder, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file must be in place before Make, because the panel reads the configuration on its
    // first frame.
    WriteConfig(c.file);
    const Shown got = ShownBy(Make());
    EXPECT_EQ(got.theme, c.shown.theme);
    EXPECT_EQ(got.logLevel, c.shown.logLevel);
    EXPECT_EQ(got.currency, c.shown.currency);
    EXPECT_EQ(got.layout, c.shown.layout);
    EXPECT_EQ(got.workers, c.shown.workers);
    EXPECT_EQ(got.retries, c.shown.retries);
    EXPECT_EQ(got.dataDir, c.shown.dataDir);
    EXPECT_EQ(got.logo, c.shown.logo);
    // The placeholder stands in for an empty logo name, and Clear is offered only when there is a
    // logo.
    EXPECT_TRUE(Shows(c.shown.logo.empty() ? "(none)" : c.shown.logo));
    EXPECT_EQ(Shows("Clear"), !c.shown.logo.empty());
  }
}

// Each change writes its key once, typed, in the order of the clicks, off
// the frame; the file keeps its comments; the theme reaches the shell.
TEST_F(SettingsTest, ChangesWriteTheirKeysOnceInClickOrder) {
  std::vector<std::string> themes;
  Make({.onThemeChange = [&](const std::string& mode) { themes.push_back(mode); }});
  Choose("Light", "Dark");
  EXPECT_THAT(themes, ElementsAre("dark")) << "the theme applies at once";
  Choose("Info", "Error");
  Choose("NGN", "KES");
  Choose("Column", "Side-by-Side");
  // The index counts the "+" buttons from the top of the form. Two presses take the workers from 2
  // to 4.
  Click("+", 0);  // Spooler Workers
  Click("+", 0);
  // The button's text is the minus sign, not a hyphen. One press takes the retries from 20 to 19.
  Click("−", 1);  // Max Retries
  EXPECT_TRUE(cfg_->Sets().empty()) << "nothing is written on the frame";
  EXPECT_EQ(panel_->workersStepper().Value, 4) << "the control shows its value at once";
  Settle();

  using V = config::Value;
  // The two presses on Spooler Workers stay two writes, 3 and then 4; they are not merged into the
  // last value.
  EXPECT_THAT(cfg_->Sets(),
              ElementsAre(Pair("ui.theme", V(std::string("dark"))), Pair("app.log_level", V(std::string("error"))),
                          Pair("print.default_currency", V(std::string("KES"))),
                          Pair("print.default_layout", V(std::string("side-by-side"))),
                          Pair("print.spooler_workers", V(std::int64_t{3})),
                          Pair("print.spooler_workers", V(std::int64_t{4})),
                          Pair("print.max_retries", V(std::int64_t{19}))));
  const std::string file = ConfigText();
  EXPECT_THAT(file, HasSubstr("theme = \"dark\""));
  EXPECT_THAT(file, HasSubstr("log_level = \"error\""));
  EXPECT_THAT(file, HasSubstr("default_currency = \"KES\""));
  EXPECT_THAT(file, HasSubstr("default_layout = \"side-by-side\""));
  EXPECT_THAT(file, HasSubstr("spooler_workers = 4"));
  EXPECT_THAT(file, HasSubstr("max_retries = 19"));
  EXPECT_THAT(file, HasSubstr("\n#")) << "the template's comments stay";
  // A save that succeeds with no earlier error on screen reports nothing.
  EXPECT_TRUE(panel_->statusMsg().empty());
}

// The banner comes only with Spooler Workers, and stays one banner.
TEST_F(SettingsTest, OnlySpoolerWorkersRaisesTheRestartBannerOnce) {
  Make();
  Choose("Light", "Dark");
  Choose("Info", "Debug");
  Choose("NGN", "USD");
  Choose("Column", "Side-by-Side");
  // The second "+" from the top, a stepper too, to show that the banner belongs to the worker
  // count and not to steppers in general.
  Click("+", 1);  // Max Retries
  Settle();
  EXPECT_FALSE(Shows(kRestart));
  Click("+", 0);
  // A frame without Settle: the banner is raised by the change itself and does not wait for the
  // write.
  Frame();
  EXPECT_EQ(Texts(kRestart).size(), 1u);
  Click("+", 0);
  Settle();
  EXPECT_EQ(Texts(kRestart).size(), 1u);
  EXPECT_EQ(ColourOf(kRestart), components::AccentAmber);
}

// A write that fails is logged and shown in red; the control keeps its new
// value, and the file its old one.
TEST_F(SettingsTest, AFailedWriteIsShownAndLoggedWhileTheControlKeepsItsValue) {
  std::vector<std::string> themes;
  Make({.onThemeChange = [&](const std::string& mode) { themes.push_back(mode); }});
  const std::string before = ConfigText();
  const std::filesystem::path away = dir_.path() / "away";
  // With its folder moved away, the file cannot be saved. It is moved back after Settle so that
  // ConfigText can read it again.
  std::filesystem::rename(ConfigFolder(), away);
  Choose("NGN", "EUR");
  Choose("Light", "Dark");
  Click("+", 0);
  Settle();
  std::filesystem::rename(away, ConfigFolder());

  EXPECT_EQ(ConfigText(), before);
  // EUR is item 3 of the currency table, and the workers went from 2 to 3; neither control falls
  // back.
  EXPECT_EQ(panel_->currencyDropdown().Selected, 3);
  EXPECT_EQ(panel_->workersStepper().Value, 3);
  EXPECT_THAT(themes, ElementsAre("dark")) << "the theme applies whatever the write's outcome";
  EXPECT_TRUE(panel_->needsRestart()) << "the banner comes also when the write failed";
  // All three writes fail, and the status line has room for one message: the last in click order
  // wins. The log keeps a record for each.
  EXPECT_THAT(panel_->statusMsg(), ::testing::StartsWith("Couldn't save Spooler Workers: "));
  EXPECT_TRUE(panel_->statusErr());
  EXPECT_EQ(ColourOf(panel_->statusMsg()), components::AccentRed);
  for (const char* record : {"set default_currency", "set theme", "set spooler_workers"}) {
    ASSERT_EQ(log_.WithMessage(record).size(), 1u) << record;
    EXPECT_THAT(log_.WithMessage(record)[0], HasSubstr("\"error\":")) << record;
  }
}

// A change that could not be saved is not kept: the next save writes only
// its own row, and its outcome replaces the error.
TEST_F(SettingsTest, AChangeThatWasNotSavedIsNotWrittenLater) {
  Make();
  WithoutFolder([&] {
    Click("+", 0);  // Spooler Workers
    // Settling inside the block makes the write run while the folder is still missing; later it
    // would succeed.
    Settle();
  });
  EXPECT_THAT(panel_->statusMsg(), ::testing::StartsWith("Couldn't save Spooler Workers: "));
  EXPECT_EQ(cfg_->GetInt("print.spooler_workers"), 2) << "the running value stays";

  Click("+", 1);  // Max Retries
  Settle();
  // The retries go from 20 to 21, while the workers stay at 2 in the file although their control
  // shows 3. A save thus must not pick up values from other controls.
  const std::string file = ConfigText();
  EXPECT_THAT(file, HasSubstr("max_retries = 21"));
  EXPECT_THAT(file, HasSubstr("spooler_workers = 2"));
  EXPECT_EQ(cfg_->GetInt("print.spooler_workers"), 2);
  // Here a success does speak up, because the earlier error would otherwise stay on screen.
  EXPECT_EQ(panel_->statusMsg(), "Saved Max Retries");
  EXPECT_FALSE(panel_->statusErr());
}

// A configuration its owner made read-only stays as it is, and the screen
// says why. Root writes any file, so only another account sees this.
TEST_F(SettingsTest, AReadOnlyConfigurationIsNotWritten) {
  // The file mode does not stop root, so the write would go through and the expectations below
  // would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes files whatever their mode";
  Make();
  ASSERT_EQ(::chmod(ConfigPath().c_str(), 0444), 0);
  const std::string before = ConfigText();
  Click("+", 1);  // Max Retries
  Settle();
  EXPECT_EQ(panel_->statusMsg(), "Couldn't save Max Retries: the configuration file is read-only");
  EXPECT_TRUE(panel_->statusErr());
  EXPECT_EQ(ConfigText(), before);
  // The mode is checked as well, since a save that replaced the file could leave the text alone
  // and still lose the owner's protection.
  EXPECT_EQ(testsupport::ModeOf(ConfigPath()), 0444u);
  EXPECT_EQ(cfg_->GetInt("print.max_retries"), 20) << "the running value stays";
}

// A configuration that is a link to a file kept elsewhere is written there,
// and the link stays.
TEST_F(SettingsTest, ALinkedConfigurationIsWrittenThroughTheLink) {
  const std::filesystem::path central = dir_.path() / "central.toml";
  testsupport::WriteFile(central, "[print]\nmax_retries = 7\n");
  ASSERT_EQ(::chmod(central.c_str(), 0640), 0);
  // Linked before Make, so the panel loads the 7 through the link and one press writes 8 to the
  // target.
  std::filesystem::create_symlink(central, ConfigPath());
  Make();
  Click("+", 1);  // Max Retries
  Settle();
  // Writing a new file over the path would replace the link and leave the central file at 7.
  EXPECT_TRUE(std::filesystem::is_symlink(ConfigPath()));
  EXPECT_THAT(testsupport::ReadFile(central), HasSubstr("max_retries = 8"));
  EXPECT_EQ(testsupport::ModeOf(central), 0600u) << "no wider than a file holding service keys may be";
  EXPECT_TRUE(panel_->statusMsg().empty());
}

// Records below the chosen level stop at once, before any write lands.
TEST_F(SettingsTest, TheLogLevelAppliesAtOnce) {
  // One level object is shared by the program's logger and the panel, which is how a choice on
  // screen reaches records written elsewhere.
  auto level = std::make_shared<logging::LevelVar>(logging::Level::kInfo);
  testsupport::CapturedLog records;
  const logging::Logger program(logging::NewJsonHandler(records.Writer(), level));
  Make({.logLevel = level});
  program.Info("before");
  Choose("Info", "Error");
  // Below the chosen Error level, so this record is dropped; Settle has not been called, so the
  // level does not depend on the saved file.
  program.Warn("warned");
  program.Error("failed");
  Choose("Error", "Debug");
  program.Debug("traced");
  // Three of the four records pass: "before" at Info, "failed" at Error and "traced" once Debug is
  // chosen.
  EXPECT_EQ(records.Lines().size(), 3u);
  EXPECT_TRUE(records.Has("before"));
  EXPECT_FALSE(records.Has("warned"));
  EXPECT_TRUE(records.Has("failed"));
  EXPECT_TRUE(records.Has("traced"));
}

}  // namespace
}  // namespace qb::settings
