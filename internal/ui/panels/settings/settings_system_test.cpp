/*
 * Drives the System section of the settings screen through a headless window: it clicks what the
 * last frame drew and checks the panel, the files, the clipboard and the log. A click only queues
 * the slow work, autostart and reset on writes_ and the export on tasks_, so a test can look at
 * the state before Settle runs the queue and draws the frame that applies the outcome. The
 * configuration, the autostart entry and the archives live in temporary folders named by
 * environment variables, which have to be set before the code that reads them runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

#include "internal/platform/xdg_autostart.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/settings/alert_values.h"
#include "internal/ui/panels/settings/device_id.h"
#include "internal/ui/panels/settings/testing/settings_fixture.h"

namespace qb::settings {
namespace {

using ::testing::HasSubstr;
using testing::SettingsTest;
using ::testing::StartsWith;

constexpr char kULID[] = "01HZXW3QSYSTEM0000000000AB";  // 26 characters
constexpr char kEntryLabel[] = "com.quarnbrenk.runtime.test";

// "quarn-brenk-diag-YYYYMMDD-HHMMSS.zip".
bool DiagnosticsName(std::string_view name) {
  constexpr std::string_view kPrefix = "quarn-brenk-diag-", kSuffix = ".zip";
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  // The prefix holds no dot, so it cannot overlap the suffix and the subtraction cannot wrap. A
  // full name has 17 + 15 + 4 = 36 characters.
  const std::string_view stamp = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // The length is checked first, which keeps stamp[8] and the loop within bounds.
  if (stamp.size() != 15 || stamp[8] != '-') return false;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    // Only digits are asked for, not a real date or time: a month of 99 would pass.
    if (i != 8 && (stamp[i] < '0' || stamp[i] > '9')) return false;
  }
  return true;
}

// Adds a real XDG autostart under a private folder and a separate folder for archives. Tests write
// the configuration or open the database before MakeSystem, which loads the file and draws the
// first frame.
class SystemTest : public SettingsTest {
 protected:
  void SetUp() override {
    // The base creates host_ and points HOME at dir_, so it has to run before the lines below.
    SettingsTest::SetUp();
    host_->SetSize({1000, 2800});
    env_.Set("XDG_CONFIG_HOME", (dir_.path() / "xdg").string());
    // A folder of its own, apart from the configuration and the database in dir_, so that Archives
    // counts nothing but exports.
    env_.Set("TMPDIR", tmp_.path().string());
  }
  // Replaces any autostart and version in `parts`; Make fills in the rest. The panel belongs to
  // panel_, so a second call would end the first reference.
  SettingsPanel& MakeSystem(SettingsParts parts = {}) {
    parts.autostart = autostart_;
    parts.version = "1.4.2 (abc1234)";
    return Make(std::move(parts));
  }
  std::filesystem::path Entry() const {
    return dir_.path() / "xdg" / "autostart" / (std::string(kEntryLabel) + ".desktop");
  }
  std::vector<std::filesystem::path> Archives() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(tmp_.path())) found.push_back(entry.path());
    return found;
  }

  testsupport::TempDir tmp_;
  // Built before SetUp sets XDG_CONFIG_HOME, so these tests rely on the folder being looked up at
  // each call.
  std::shared_ptr<platform::XdgAutoStart> autostart_ = std::make_shared<platform::XdgAutoStart>(kEntryLabel);
};

// Ten bytes are the limit: "0123456789" stays whole, and an eleventh byte is cut and replaced by
// three dots.
TEST(DeviceIDTest, LongerThanTenBytesIsShortened) {
  EXPECT_EQ(ShortDeviceID(kULID), "01HZXW3QSY...");
  EXPECT_EQ(ShortDeviceID("0123456789"), "0123456789");
  EXPECT_EQ(ShortDeviceID("0123456789A"), "0123456789...");
  EXPECT_EQ(ShortDeviceID(""), "");
}

// On and off write and remove the XDG entry, on the serial runner, each
// with its status; a failure keeps the toggle where staff put it.
TEST_F(SystemTest, StartOnBootWritesAndRemovesTheLoginEntry) {
  SettingsPanel& panel = MakeSystem();
  EXPECT_FALSE(panel.autoStartOn());
  EXPECT_TRUE(Shows("Quarn Brenk will start automatically when you log in"));

  ClickBeside("Start on boot");
  // ClickBeside draws the frame that takes the click; this one lets the panel act on the change,
  // without running the queued work as Settle would.
  Frame();
  EXPECT_EQ(writes_.Held(), 1u) << "the change waits its turn among the writes";
  EXPECT_FALSE(std::filesystem::exists(Entry()));
  Settle();
  EXPECT_TRUE(std::filesystem::exists(Entry()));
  EXPECT_EQ(panel.statusMsg(), "Auto-start enabled");
  EXPECT_FALSE(panel.statusErr());

  ClickBeside("Start on boot");
  Settle();
  EXPECT_FALSE(std::filesystem::exists(Entry()));
  EXPECT_EQ(panel.statusMsg(), "Auto-start disabled");
  EXPECT_FALSE(panel.autoStartOn());

  // A file where the configuration folder should be: no entry can be made.
  ASSERT_TRUE(fsx::WriteFileAtomic((dir_.path() / "blocked").string(), "", 0644));
  env_.Set("XDG_CONFIG_HOME", (dir_.path() / "blocked").string());
  // The second click left the switch off, so this one asks for Enable, which has to create the
  // entry and fails.
  ClickBeside("Start on boot");
  Settle();
  EXPECT_TRUE(panel.autoStartOn()) << "the toggle keeps the position staff gave it";
  EXPECT_THAT(panel.statusMsg(), StartsWith("Auto-start error: "));
  EXPECT_TRUE(panel.statusErr());
  EXPECT_TRUE(log_.Has("auto-start"));
}

TEST_F(SystemTest, StartOnBootIsLoadedFromTheSystem) {
  // The entry has to exist before the panel is built, because the toggle is checked right after
  // the first frame.
  ASSERT_TRUE(autostart_->Enable());
  EXPECT_TRUE(MakeSystem().autoStartOn());
}

// The ID is drawn shortened and copied whole; an empty one copies nothing.
TEST_F(SystemTest, TheDeviceIDIsShortenedAndCopiedWhole) {
  WriteConfig(std::string("[app]\ndevice_id = \"") + kULID + "\"\n");
  SettingsPanel& panel = MakeSystem();
  EXPECT_TRUE(Shows("01HZXW3QSY..."));
  EXPECT_TRUE(Shows("1.4.2 (abc1234)"));
  Click("Copy");
  EXPECT_EQ(host_->Clipboard(), kULID);
  EXPECT_EQ(panel.statusMsg(), std::string("Device ID copied: ") + kULID);
  EXPECT_FALSE(panel.statusErr());

  // The loader gives every till an ID: an empty one comes only from a reset
  // that kept it empty.
  ASSERT_TRUE(cfg_->Set("app.device_id", std::string()));
  // The Set above changes the configuration but not the label copied at load; the reload after the
  // reset brings the empty ID into the label.
  Click("Reset to Defaults");
  Settle();
  // The marker tells a copy of the empty label from no copy at all.
  host_->SetClipboard("before");
  Click("Copy");
  EXPECT_EQ(panel.deviceIDLabel(), "");
  EXPECT_EQ(host_->Clipboard(), "");
  EXPECT_EQ(panel.statusMsg(), "Device ID copied: ");
}

// One archive per export, named by the local time, in TMPDIR; a second
// click while one runs starts nothing.
TEST_F(SystemTest, ExportWritesOneArchiveAtATime) {
  // Opened first, because db_ is copied into the parts; without a store the export is handed a
  // null database.
  OpenDatabase();
  SettingsPanel& panel = MakeSystem({.store = db_});
  Click("Export Diagnostics");
  // The flag is raised on the click's own frame, before the held task has run, so the next click
  // already finds it set.
  EXPECT_TRUE(panel.exporting());
  Click("Export Diagnostics");
  EXPECT_EQ(tasks_.Held(), 1u) << "a second click while one runs does nothing";
  Settle();
  EXPECT_FALSE(panel.exporting());
  auto archives = Archives();
  ASSERT_EQ(archives.size(), 1u);
  const std::string path = archives[0].string();
  EXPECT_EQ(panel.statusMsg(), "Diagnostics exported: " + path);
  EXPECT_FALSE(panel.statusErr());
  EXPECT_TRUE(DiagnosticsName(archives[0].filename().string())) << archives[0].filename();
  int error = 0;
  // ZIP_CHECKCONS adds stricter consistency checks, so a damaged archive fails to open.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(archive, nullptr) << error;
  // zip_name_locate gives an index, or -1 when the name is absent, so 0 counts as found.
  EXPECT_GE(zip_name_locate(archive, "config.toml", 0), 0);
  EXPECT_GE(zip_name_locate(archive, "db-integrity.txt", 0), 0);
  zip_discard(archive);

  Click("Export Diagnostics");
  EXPECT_EQ(tasks_.Held(), 1u) << "once it is done, another may start";
  // Changed after the export was queued but before it runs: the folder is read by the task itself.
  // Archives still lists tmp_, where the first archive remains.
  env_.Set("TMPDIR", (dir_.path() / "gone").string());
  Settle();
  EXPECT_THAT(panel.statusMsg(), StartsWith("Export failed: create zip: "));
  EXPECT_TRUE(panel.statusErr());
  EXPECT_EQ(Archives().size(), 1u);
}

// Every control of every section returns to its default; what only the
// installation supplies stays, in memory and in the file; the theme, the
// log level, the logo file and launch at login are left alone.
TEST_F(SystemTest, ResetPutsTheScreensSettingsBackAndKeepsTheInstallation) {
  // A real file, so that its survival after the reset can be checked.
  const std::string logo = (ConfigFolder() / "logo.png").string();
  ASSERT_TRUE(fsx::WriteFileAtomic(logo, "png", 0644));
  WriteConfig(std::string("[app]\ndevice_id = \"") + kULID +
              "\"\nlog_level = \"warn\"\n[ui]\ntheme = \"dark\"\n"
              "[print]\ndefault_currency = \"EUR\"\ndefault_logo = \"" +
              logo +
              "\"\nspooler_workers = 4\n"
              "[telemetry]\ndsn = \"https://dsn.example/1\"\n"
              "[analytics]\ningest_url = \"https://ingest.example\"\nwrite_key = \"wk-1\"\n"
              "[auth]\nfirebase_api_key = \"api-key\"\nfirebase_sign_in_base_url = \"https://idp.example/\"\n"
              "[connect]\nbase_url = \"https://api.example\"\n"
              "[stripe_terminal]\nreader_id = \"tmr_1\"\nstore_id = \"store-1\"\n"
              "[incoming_orders]\nenabled = false\nsound_volume = 0.5\nrepeat_alert_seconds = -1\n"
              "sound_chat = \"/sounds/chat.wav\"\n"
              "[checkout]\nservice_type_enabled = false\n");
  auto level = std::make_shared<logging::LevelVar>(logging::Level::kWarn);
  int themeCalls = 0;
  SettingsPanel& panel = MakeSystem({.logLevel = level, .onThemeChange = [&](const std::string&) { ++themeCalls; }});
  ASSERT_EQ(panel.themeDropdown().Selected, 1);
  ASSERT_EQ(panel.soundName(4), "chat.wav");
  ASSERT_TRUE(autostart_->Enable());  // changed elsewhere since the first frame

  Click("Reset to Defaults");
  EXPECT_EQ(panel.themeDropdown().Selected, 1) << "the reset waits its turn among the writes";
  Settle();
  EXPECT_EQ(panel.statusMsg(), "Settings reset to defaults");
  EXPECT_FALSE(panel.statusErr());
  EXPECT_TRUE(panel.needsRestart());
  EXPECT_TRUE(Shows("Some changes require a restart to take effect."));
  EXPECT_EQ(panel.themeDropdown().Selected, 0);
  EXPECT_EQ(panel.logLevelDropdown().Selected, 1);
  EXPECT_EQ(panel.currencyDropdown().Selected, 0);
  EXPECT_EQ(panel.logoField(), "");
  EXPECT_EQ(panel.workersStepper().Value, 2);
  EXPECT_TRUE(panel.serviceTypeEnabled());
  EXPECT_TRUE(panel.incomingEnabled());
  EXPECT_TRUE(panel.incomingNotify());
  EXPECT_TRUE(panel.incomingSound());
  EXPECT_TRUE(panel.incomingRaise());
  EXPECT_EQ(panel.volumeStepper().Value, 90);
  EXPECT_EQ(panel.repeatStepper().Value, 20);
  EXPECT_EQ(panel.pollStepper().Value, 10);
  // One text more than kChannelSounds has entries; a row still showing chat.wav would make the
  // count fall short.
  EXPECT_EQ(Texts(kBuiltInChime).size(), 1 + kChannelSounds.size());
  EXPECT_TRUE(panel.autoStartOn()) << "launch at login is read again";
  EXPECT_EQ(panel.deviceIDLabel(), kULID);
  // The dropdowns were reloaded, yet the theme callback was not called and the level object handed
  // to the panel still holds kWarn.
  EXPECT_EQ(themeCalls, 0);
  EXPECT_EQ(level->Get(), logging::Level::kWarn);
  EXPECT_TRUE(std::filesystem::exists(logo));

  // A fresh load reads the file alone, so the loop checks the live configuration and what reached
  // the disk against the same values.
  auto reloaded = config::Load(logging::Discard());
  ASSERT_TRUE(reloaded);
  for (const std::shared_ptr<config::Provider>& source :
       {std::shared_ptr<config::Provider>(cfg_), std::shared_ptr<config::Provider>(*reloaded)}) {
    EXPECT_EQ(source->GetString("app.device_id"), kULID);
    EXPECT_EQ(source->GetString("telemetry.dsn"), "https://dsn.example/1");
    EXPECT_EQ(source->GetString("analytics.ingest_url"), "https://ingest.example");
    EXPECT_EQ(source->GetString("analytics.write_key"), "wk-1");
    EXPECT_EQ(source->GetString("auth.firebase_api_key"), "api-key");
    EXPECT_EQ(source->GetString("auth.firebase_sign_in_base_url"), "https://idp.example/");
    EXPECT_EQ(source->GetString("connect.base_url"), "https://api.example");
    EXPECT_EQ(source->GetString("stripe_terminal.reader_id"), "tmr_1");
    EXPECT_EQ(source->GetString("stripe_terminal.store_id"), "store-1");
    // Settings with a control are back at their defaults in both copies: the theme from dark to
    // light, the chat sound from a path to empty, incoming orders from off to on.
    EXPECT_EQ(source->GetString("ui.theme"), "light");
    EXPECT_EQ(source->GetString("incoming_orders.sound_chat"), "");
    EXPECT_TRUE(source->GetBool("incoming_orders.enabled"));
  }
}

// A reset that cannot write reloads nothing and raises no banner.
TEST_F(SystemTest, AFailedResetReloadsNothing) {
  WriteConfig("[ui]\ntheme = \"dark\"\n");
  SettingsPanel& panel = MakeSystem();
  // Settle belongs inside the body: the click only queues the reset, which would find the folder
  // back in place if it ran later.
  WithoutFolder([&] {
    Click("Reset to Defaults");
    Settle();
  });
  EXPECT_THAT(panel.statusMsg(), StartsWith("Reset failed: "));
  EXPECT_TRUE(panel.statusErr());
  EXPECT_TRUE(log_.Has("reset defaults"));
  EXPECT_FALSE(panel.needsRestart());
  // Index 1 is the dark theme from the file; a reset that succeeds ends on 0.
  EXPECT_EQ(panel.themeDropdown().Selected, 1);
}

}  // namespace
}  // namespace qb::settings
