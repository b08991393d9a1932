/*
 * Exercises the provider against a real file in a temporary folder. The fixture writes the
 * template there before each test, and Provider() builds a root over the defaults. Several tests
 * make a change and compare the whole file with RewrittenTemplate(), edited by Replaced where a
 * value should differ. Others make the write fail and check that file and memory both stay as they
 * were.
 */
#include "internal/config/file_provider.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "internal/config/defaults.h"
#include "internal/config/template.h"
#include "internal/config/testing/replaced.h"
#include "internal/testsupport/testsupport.h"

namespace qb::config {
namespace {

using testing::Replaced;
using testsupport::ModeOf;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr char kDeviceID[] = "01J0000000000000000000TILL";

// The template after its first rewrite: floats written in their short form
// and the keys the template lacks added to their section.
std::string RewrittenTemplate() {
  std::string text(ConfigTemplate());
  text = Replaced(text, "sample_rate = 1.0", "sample_rate = 1");
  // These three are the keys declared through `unlisted` in the key table, in the table's order.
  text = Replaced(text, "sound_custom_channel = \"\"\n",
                  "sound_custom_channel = \"\"\nsound_volume = 0.9\nrepeat_alert_seconds = 20\n"
                  "raise_window_on_alert = true\n");
  return text;
}

class FileProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("quarn-brenk.toml");
    WriteFile(path_, ConfigTemplate());
  }

  // The extras replace defaults in memory alone; they can reach the file only with a later save.
  std::shared_ptr<FileProvider> Provider(Store extra = {}) {
    Store store;
    LoadDefaults(store);
    for (auto& [key, value] : extra) store.insert_or_assign(key, value);
    return NewProvider(std::move(store), path_);
  }

  TempDir dir_;
  std::string path_;
};

TEST_F(FileProviderTest, AnySetWritesEveryPersistedKeyIntoTheTemplateLayout) {
  auto provider = Provider();
  ASSERT_TRUE(provider->Set("ui.theme", std::string("dark")));
  // Setting one key rewrites the whole file, so the keys the template lacks appear as well.
  EXPECT_EQ(ReadFile(path_), Replaced(RewrittenTemplate(), "theme = \"light\"", "theme = \"dark\""));
  EXPECT_EQ(ModeOf(path_), 0600u);
}

TEST_F(FileProviderTest, MemoryOnlyKeysAreNeverWritten) {
  auto provider = Provider();
  ASSERT_TRUE(provider->Set("print.batch_mode", true));
  // The value is readable at once although the file shows nothing of it: `print.batch_mode` is not
  // in the key table.
  EXPECT_TRUE(provider->GetBool("print.batch_mode"));
  EXPECT_EQ(ReadFile(path_), RewrittenTemplate());
}

TEST_F(FileProviderTest, ViewsWriteThroughTheSharedStoreAndEnvironmentTextStaysText) {
  // events.workers as the environment leaves it: a string.
  auto provider = Provider({{"events.workers", std::string("4")}});
  // Sub returns the view as a Provider; the cast reaches the writing side of the same object.
  auto print = std::dynamic_pointer_cast<WritableProvider>(provider->Sub("print"));
  ASSERT_NE(print, nullptr);
  ASSERT_TRUE(print->Set("default_logo", std::string("/logos/$shop.png")));
  EXPECT_EQ(provider->GetString("print.default_logo"), "/logos/$shop.png");
  // The rewrite follows the type of the stored value, so a string comes out quoted where the
  // default was a bare number.
  std::string expected = Replaced(RewrittenTemplate(), "workers = 8", "workers = \"4\"");
  expected = Replaced(expected, "default_logo = \"\"", "default_logo = \"/logos/$shop.png\"");
  EXPECT_EQ(ReadFile(path_), expected);
}

TEST_F(FileProviderTest, MissingSectionIsAppendedWithItsKeysInTableOrder) {
  std::string text = RewrittenTemplate();
  auto scale = text.find("[scale]");
  auto analytics = text.find("[analytics]");
  // Cuts from the [scale] header up to the [analytics] header, so the section goes whole and the
  // rest stays.
  text.erase(scale, analytics - scale);
  WriteFile(path_, text);

  // The theme is already light in the file, so the missing section is the only difference this
  // save can make.
  ASSERT_TRUE(Provider()->Set("ui.theme", std::string("light")));
  // The section comes back at the end of the file rather than in its old place, and the 0.0 offset
  // is written as 0.
  EXPECT_EQ(ReadFile(path_), text + "\n[scale]\nenabled = false\nprotocol = \"mock\"\nport = \"\"\nbaud = 9600\n"
                                    "tare_offset_grams = 0\nunit_override = \"\"\n");
}

TEST_F(FileProviderTest, ResetRestoresDefaultsButKeepsTheDeviceID) {
  // Covers three cases: an installed key that stays, a declared key that returns to its default,
  // and an undeclared key that disappears because no default restores it.
  auto provider = Provider({{"app.device_id", std::string(kDeviceID)},
                            {"ui.theme", std::string("from environment")},
                            {"print.batch_mode", true}});
  ASSERT_TRUE(provider->Set("events.workers", std::int64_t{3}));

  ASSERT_TRUE(provider->ResetToDefaults());
  EXPECT_EQ(provider->GetString("app.device_id"), kDeviceID);
  EXPECT_EQ(provider->GetString("ui.theme"), "light");
  // The 3 saved before the reset gives way to the table's 8.
  EXPECT_EQ(provider->GetInt("events.workers"), 8);
  EXPECT_EQ(provider->Get("print.batch_mode"), std::nullopt);
  EXPECT_EQ(ReadFile(path_),
            Replaced(RewrittenTemplate(), "device_id = \"\"", std::string("device_id = \"") + kDeviceID + "\""));
}

// What only the installation supplies survives a reset, in memory and in
// the file; staff settings beside them go back to their defaults.
TEST_F(FileProviderTest, ResetKeepsWhatTheInstallationSupplied) {
  // Mixes keys the table marks as installed with two it does not declare, `connect.base_url` and
  // `updater.manifest_url`; KeptByReset has to cover both kinds.
  const Store installation = {
      {"app.device_id", std::string(kDeviceID)},
      {"auth.firebase_api_key", std::string("api-key")},
      {"checkout.partner_org_id", std::string("org-7")},
      {"auth.firebase_sign_in_base_url", std::string("https://idp.example/")},
      {"auth.firebase_token_url", std::string("https://token.example/")},
      {"analytics.ingest_url", std::string("https://ingest.example")},
      {"analytics.write_key", std::string("wk-1")},
      {"telemetry.dsn", std::string("https://dsn.example/1")},
      {"connect.base_url", std::string("https://api.example")},
      {"updater.manifest_url", std::string("https://updates.example/m.json")},
      {"stripe_terminal.reader_id", std::string("tmr_1")},
      {"stripe_terminal.reader_label", std::string("Front counter")},
      {"stripe_terminal.location_id", std::string("tml_1")},
      {"stripe_terminal.store_id", std::string("store-1")},
  };
  auto provider = Provider(installation);
  ASSERT_TRUE(provider->Set("ui.theme", std::string("dark")));
  ASSERT_TRUE(provider->Set("incoming_orders.sound_chat", std::string("/sounds/chat.wav")));

  ASSERT_TRUE(provider->ResetToDefaults());
  for (const auto& [key, value] : installation) EXPECT_EQ(provider->Get(key), value) << key;
  EXPECT_EQ(provider->GetString("ui.theme"), "light");
  EXPECT_EQ(provider->GetString("incoming_orders.sound_chat"), "");
  // The rewrite covers the persisted ones; the others were never written.
  const std::string text = ReadFile(path_);
  for (std::string_view line : {"device_id = \"01J0000000000000000000TILL\"", "dsn = \"https://dsn.example/1\"",
                                "firebase_sign_in_base_url = \"https://idp.example/\"",
                                "firebase_token_url = \"https://token.example/\"",
                                "ingest_url = \"https://ingest.example\"", "write_key = \"wk-1\"",
                                "reader_id = \"tmr_1\"", "reader_label = \"Front counter\"",
                                "location_id = \"tml_1\"", "store_id = \"store-1\"", "theme = \"light\""}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // The service key is still in memory, as the loop over the installation showed, but must not
  // reach the file.
  EXPECT_EQ(text.find("api-key"), std::string::npos);
}

// A change reported as not saved is not kept either: a later save that
// succeeds writes only what it was given.
TEST_F(FileProviderTest, FailedRewriteKeepsTheOldFileAndTheOldValue) {
  auto provider = Provider();
  std::string before = ReadFile(path_);
  // Bytes that are not UTF-8 would make the file unreadable as TOML.
  auto status = provider->Set("ui.theme", std::string("\xff\xfe"));
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().Message().starts_with("config not written: parse " + path_)) << status.error().Message();
  EXPECT_EQ(ReadFile(path_), before);
  EXPECT_EQ(provider->GetString("ui.theme"), "light");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);

  ASSERT_TRUE(provider->Set("events.workers", std::int64_t{3}));
  // The rejected theme is absent from this save, since the store never took it.
  EXPECT_EQ(ReadFile(path_), Replaced(RewrittenTemplate(), "workers = 8", "workers = 3"));
}

TEST_F(FileProviderTest, MissingFolderFailsTheRewriteAndChangesNothing) {
  const std::filesystem::path folder = dir_.path() / "gone";
  // The folder does not exist yet, so the write and the reset both fail until it is created
  // further down.
  auto provider = NewProvider(Store{{"ui.theme", std::string("dark")}}, (folder / "quarn-brenk.toml").string());
  auto status = provider->Set("ui.theme", std::string("light"));
  ASSERT_FALSE(status);
  EXPECT_EQ(provider->GetString("ui.theme"), "dark");
  // The reset saves through the same step as Set, so it fails in the same way and must leave no
  // default behind in memory.
  ASSERT_FALSE(provider->ResetToDefaults());
  EXPECT_EQ(provider->GetString("ui.theme"), "dark");
  EXPECT_EQ(provider->Get("app.log_level"), std::nullopt) << "the defaults came with the reset that failed";
  EXPECT_FALSE(std::filesystem::exists(folder));

  std::filesystem::create_directory(folder);
  ASSERT_TRUE(provider->Set("app.log_level", std::string("warn")));
  // The first Set failed, so its `light` must not surface in this later save.
  EXPECT_EQ(ReadFile(folder / "quarn-brenk.toml").find("theme = \"light\""), std::string::npos);
}

TEST_F(FileProviderTest, SetManyWritesAllKeysAtOnceOrPutsTheEarlierValuesBack) {
  auto provider = Provider();
  ASSERT_TRUE(provider->SetMany({{"scale.port", std::string("/dev/ttyUSB0")}, {"scale.baud", std::int64_t{19200}}}));
  const std::string written = ReadFile(path_);
  EXPECT_NE(written.find("port = \"/dev/ttyUSB0\""), std::string::npos);
  EXPECT_NE(written.find("baud = 19200"), std::string::npos);

  // The second value cannot be written, so neither lands, in the file or in memory.
  auto failed = provider->SetMany({{"scale.port", std::string("/dev/ttyS1")}, {"scale.protocol", std::string("\xff")}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(ReadFile(path_), written);
  EXPECT_EQ(provider->GetString("scale.port"), "/dev/ttyUSB0");
  EXPECT_EQ(provider->GetString("scale.protocol"), "mock");
}

TEST_F(FileProviderTest, UnreadableFileIsRewrittenFromTheTemplate) {
  std::filesystem::remove(path_);
  // With no file to edit the save starts from the template, so the result equals a save over an
  // untouched template file.
  ASSERT_TRUE(Provider()->Set("ui.theme", std::string("dark")));
  EXPECT_EQ(ReadFile(path_), Replaced(RewrittenTemplate(), "theme = \"light\"", "theme = \"dark\""));
}

}  // namespace
}  // namespace qb::config
