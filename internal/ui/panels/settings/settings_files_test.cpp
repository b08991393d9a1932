// The Default Logo and Data Directory rows: choosers, copies and the check
// for unsent work.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/clock/fake_clock.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/render/png.h"
#include "internal/modules/print/render/testing/image_files.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/settings/choosers.h"
#include "internal/ui/panels/settings/logo_copy.h"
#include "internal/ui/panels/settings/testing/settings_fixture.h"
#include "internal/ui/panels/settings/unsent_work.h"

namespace qb::settings {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::SettingsTest;

// Copies byte for byte, zero bytes included, since the string is built from a range and not from a
// C string.
std::string Bytes(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class LogoTest : public SettingsTest {
 protected:
  // An image file of the format outside the configuration folder.
  std::string Picture(const std::string& name, bool jpeg) {
    // A few pixels are enough, as the tests need only a file that decodes. The format comes from
    // the flag and not from the name, so a PNG can be written under a name without an extension.
    auto image = print::Image::New(4, 3, print::Colour{200, 10, 10, 255});
    EXPECT_TRUE(image);
    const std::string bytes = Bytes(jpeg ? print::testing::jpegOf(*image) : *print::encodePNG(*image));
    const std::string path = dir_.File(name);
    EXPECT_TRUE(fsx::WriteFileAtomic(path, bytes, 0600));
    return path;
  }
  // Only builds the path inside the configuration folder; nothing is copied here.
  std::string Copy(std::string_view name) const { return (ConfigFolder() / name).string(); }
  // The answer is set before the click, so it is ready when the chooser opens. Index 1 is the logo
  // row's button, as the Data Directory row has a "Change..." of its own at index 0.
  void ChooseLogo(Result<std::string> answer) {
    desktop_.AnswerFile(std::move(answer));
    Click("Change...", 1);
    Settle();
  }
};

// Follows one logo from choice to removal. The copy is called default_logo plus the chosen file's
// extension in lower case, so "Logo.JPG" becomes default_logo.jpg while the row goes on showing
// "Logo.JPG".
TEST_F(LogoTest, AChosenImageIsCopiedBesideTheConfigurationAndNamedInTheRow) {
  Make();
  const std::string jpeg = Picture("Logo.JPG", true);
  ChooseLogo(jpeg);

  EXPECT_THAT(desktop_.Asked(), ElementsAre("Select Logo Image"));
  EXPECT_THAT(desktop_.Types(), ElementsAre("png", "jpg", "jpeg"));
  EXPECT_EQ(fsx::ReadFile(Copy("default_logo.jpg")), fsx::ReadFile(jpeg));
  // The chosen file was written with 0600, so the copy's mode is set on its own and not taken from
  // the source.
  EXPECT_EQ(testsupport::ModeOf(Copy("default_logo.jpg")), 0644u);
  EXPECT_EQ(cfg_->GetString("print.default_logo"), Copy("default_logo.jpg"));
  EXPECT_THAT(ConfigText(), HasSubstr("default_logo = \"" + Copy("default_logo.jpg") + "\""));
  EXPECT_EQ(panel_->logoField(), "Logo.JPG") << "the chosen file's name, not the copy's";
  EXPECT_TRUE(Shows("Logo.JPG"));
  EXPECT_TRUE(Shows("Clear"));
  EXPECT_EQ(panel_->statusMsg(), "Logo updated");
  EXPECT_FALSE(panel_->statusErr());

  // A PNG without an extension after it: a copy of its own, the older one left.
  ChooseLogo(Picture("logo", false));
  // Without an extension the copy is named .png. That differs from default_logo.jpg, so the
  // earlier copy is not overwritten and both exist.
  EXPECT_TRUE(std::filesystem::exists(Copy("default_logo.png")));
  EXPECT_TRUE(std::filesystem::exists(Copy("default_logo.jpg")));
  EXPECT_EQ(cfg_->GetString("print.default_logo"), Copy("default_logo.png"));
  EXPECT_EQ(panel_->logoField(), "logo");

  // Clear deletes the screen's own copy and empties the key.
  Click("Clear");
  // Checked before Settle(): the row changes with the click, while the file and the key follow
  // when the queued work runs.
  EXPECT_TRUE(Shows("(none)")) << "at once";
  EXPECT_FALSE(Shows("Clear"));
  Settle();
  EXPECT_FALSE(std::filesystem::exists(Copy("default_logo.png")));
  // Only the copy named by the key is deleted, so the JPEG from the first choice remains.
  EXPECT_TRUE(std::filesystem::exists(Copy("default_logo.jpg")));
  EXPECT_EQ(cfg_->GetString("print.default_logo"), "");
  // This is still the message of the last choice, which Clear leaves standing.
  EXPECT_EQ(panel_->statusMsg(), "Logo updated") << "Clear shows no message";
}

// Each path meets half of the rule: one has the copy's name but lies in another folder, the other
// lies in the configuration folder under another name. Clear empties the key in both cases and
// leaves the file.
TEST_F(LogoTest, ClearNeverDeletesAFileOutsideTheScreensOwnCopy) {
  const std::string outside = Picture("default_logo.png", false);
  const std::string named = (ConfigFolder() / "brand.png").string();
  ASSERT_TRUE(fsx::WriteFileAtomic(named, "x", 0644));
  for (const std::string& path : {outside, named}) {
    SCOPED_TRACE(path);
    // Written before Make(), so the new panel starts with this logo already configured.
    WriteConfig("[print]\ndefault_logo = \"" + path + "\"\n");
    Make();
    Click("Clear");
    Settle();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(cfg_->GetString("print.default_logo"), "");
  }
}

// The content decides, not the extension: notes.png holds plain words and is refused. A missing
// file gets a different message, whose ending is left open because it carries the cause of the
// error.
TEST_F(LogoTest, WhatIsNotAnImageIsCopiedNowhere) {
  Make();
  const std::string text = dir_.File("notes.png");
  ASSERT_TRUE(fsx::WriteFileAtomic(text, "just words", 0600));
  struct Case {
    Result<std::string> answer;
    std::string status;
  } cases[] = {
      {text, "Invalid image file"},
      {dir_.File("missing.png"), "Failed to read image: "},
  };
  for (const Case& c : cases) {
    ChooseLogo(c.answer);
    EXPECT_THAT(panel_->statusMsg(), ::testing::StartsWith(c.status));
    EXPECT_TRUE(panel_->statusErr());
    EXPECT_EQ(ColourOf(panel_->statusMsg()), components::AccentRed);
  }
  // A cancel and a chooser that fails show nothing and write nothing.
  ChooseLogo(std::string());
  ChooseLogo(Fail("zenity: exit status 5"));
  // The text is left over from the missing file, the last case above, so neither the cancel nor
  // the failed chooser has replaced it.
  EXPECT_THAT(panel_->statusMsg(), ::testing::StartsWith("Failed to read image: "));
  EXPECT_FALSE(std::filesystem::exists(Copy("default_logo.png")));
  // Covers all four attempts: not one of them reached the configuration.
  EXPECT_TRUE(cfg_->Sets().empty());
  EXPECT_EQ(panel_->logoField(), "");
}

// Only what follows the last dot of the file name is the extension, in lower case, with png when
// there is none. The dot in "/pics.d/logo" belongs to the folder and doesn't count, and
// "my.logo.Png" gives png.
TEST(LogoCopyTest, TheCopysNameAndWhatCountsAsIt) {
  const std::string config = "/home/till/.config/qb/quarn-brenk.toml";
  struct Case {
    const char* chosen;
    const char* copy;
  } names[] = {
      {"/pics/Logo.JPG", "/home/till/.config/qb/default_logo.jpg"},
      {"/pics/logo", "/home/till/.config/qb/default_logo.png"},
      {"/pics.d/logo", "/home/till/.config/qb/default_logo.png"},
      {"/pics/my.logo.Png", "/home/till/.config/qb/default_logo.png"},
  };
  for (const Case& c : names) EXPECT_EQ(LogoCopyPath(config, c.chosen), c.copy) << c.chosen;
  EXPECT_TRUE(IsOwnLogoCopy(config, "/home/till/.config/qb/default_logo.jpeg"));
  // The path is compared by its meaning and not by its spelling, so a "./" in the middle makes no
  // difference.
  EXPECT_TRUE(IsOwnLogoCopy(config, "/home/till/.config/qb/./default_logo.png"));
  // Each of these breaks one condition: the folder, a missing or double extension, the name, a
  // subfolder, or no path at all. Clear relies on this answer before it deletes anything.
  for (const char* other : {"/home/till/default_logo.png", "/home/till/.config/qb/default_logo",
                            "/home/till/.config/qb/default_logo.tar.gz", "/home/till/.config/qb/brand.png",
                            "/home/till/.config/qb/sub/default_logo.png", ""}) {
    EXPECT_FALSE(IsOwnLogoCopy(config, other)) << other;
  }
}

// The till's database, with or without work not yet sent.
class DataDirTest : public SettingsTest {
 protected:
  // The repository takes db_, so the database has to be open first.
  void SetUp() override {
    SettingsTest::SetUp();
    OpenDatabase();
    sales_ = std::make_shared<offline_orders::Repo>(db_);
  }
  // Builds the panel with the check over sales, voids and receipts. The void callback looks at
  // voids_ when it is called, so it sees the manager of the moment, and no manager means no open
  // void.
  SettingsPanel& MakeChecked() {
    return Make({.unsentWork = NewUnsentWorkCheck({.offlineSales = sales_,
                                                   .openVoids = [this] { return voids_ && voids_->HasOpen(); },
                                                   .receipts = db_})});
  }
  // A void of a sale in the phase, and the till's void manager restored
  // from the database as at start.
  void SaveVoid(std::string_view phase) {
    checkout::VoidRecord record{.ClientRequestID = "c-1", .Kind = "order", .Phase = std::string(phase),
                                .Offline = true, .CreatedAt = clock_->Now()};
    ASSERT_TRUE(checkout::voidRepo(db_).save(Context::Background(), record));
    // The manager is built after the record is saved, because Restore reads what the database
    // holds at that point. Whether HasOpen() then reports the void depends on its phase.
    voids_ = std::make_unique<checkout::VoidManager>(checkout::VoidDeps{}, checkout::voidRepo(db_), nullptr,
                                                     logging::Discard(), clock_);
    ASSERT_TRUE(voids_->Restore(Context::Background()));
  }
  // Index 0 is the Data Directory row's button. As with the logo, the answer must be waiting
  // before the click, and Settle() runs the work that follows.
  void ChangeFolder(Result<std::string> answer) {
    desktop_.AnswerFolder(std::move(answer));
    Click("Change...", 0);
    Settle();
  }
  void QueueSale(const std::string& status) {
    offline_orders::OfflineOrder order;
    order.IdempotencyKey = "sale-" + status;
    order.Payload = "{}";
    ASSERT_TRUE(sales_->Enqueue(Context::Background(), order));
    // The sale is queued in the ordinary way and its status then overwritten in SQL, which puts it
    // into any state without a real upload. The row is found by the ID the order has after
    // Enqueue.
    ASSERT_TRUE(db_->Exec(Context::Background(), "UPDATE offline_orders SET status = ? WHERE id = ?", status, order.ID));
  }
  void PrintLocalReceipt(bool uploaded) {
    clock::FakeClock clock;
    print::ReceiptJob job{.IdempotencyKey = "r-1", .Source = "local"};
    ASSERT_TRUE(print::ReceiptJobRepo(*db_, clock).Save(Context::Background(), job));
    // The receipt counts as printed either way and only synced_at differs, so the tests turn on
    // the upload and not on the printing.
    ASSERT_TRUE(db_->Exec(Context::Background(),
                          uploaded ? "UPDATE receipt_jobs SET status = 'printed', synced_at = datetime('now') WHERE id = ?"
                                   : "UPDATE receipt_jobs SET status = 'printed' WHERE id = ?",
                          job.ID));
  }

  std::shared_ptr<offline_orders::Repo> sales_;
  // Void records and the void manager share this clock, so a record's creation time fits the
  // manager's own time.
  std::shared_ptr<clock::FakeClock> clock_ =
      std::make_shared<clock::FakeClock>(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  // Empty until SaveVoid() runs, and emptied again between the cases of the refusal test.
  std::unique_ptr<checkout::VoidManager> voids_;
};

// Any one of the five is enough to refuse the folder. A sale counts while it is being sent and
// after it was refused, not only while it waits.
TEST_F(DataDirTest, AFolderIsRefusedWhileTheDatabaseHoldsUnsentWork) {
  struct Case {
    const char* name;
    std::function<void()> seed;
  } cases[] = {
      {"a sale queued", [this] { QueueSale("queued"); }},
      {"a sale being sent", [this] { QueueSale("syncing"); }},
      {"a sale refused", [this] { QueueSale("failed"); }},
      {"a local receipt not uploaded", [this] { PrintLocalReceipt(false); }},
      {"a void queued offline", [this] { SaveVoid(checkout::kPhaseQueuedOffline); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three tables and the manager are cleared before each seed, so that exactly one piece of
    // work stands behind each refusal. A row left from an earlier case would hide a check that
    // misses the current one.
    ASSERT_TRUE(db_->Exec(Context::Background(), "DELETE FROM offline_orders"));
    ASSERT_TRUE(db_->Exec(Context::Background(), "DELETE FROM receipt_jobs"));
    ASSERT_TRUE(db_->Exec(Context::Background(), "DELETE FROM order_voids"));
    voids_.reset();
    c.seed();
    MakeChecked();
    ChangeFolder(dir_.File("elsewhere"));
    EXPECT_EQ(panel_->statusMsg(), kUnsentWorkText);
    EXPECT_TRUE(panel_->statusErr());
    // A refusal must leave no trace: no key written, no restart asked for and the old folder still
    // in the label.
    EXPECT_TRUE(cfg_->Sets().empty());
    EXPECT_FALSE(panel_->needsRestart());
    EXPECT_NE(panel_->dataDirLabel(), dir_.File("elsewhere"));
  }
}

// Each table holds a row here, but in a finished state: a synced sale, an uploaded receipt and a
// dismissed void. The check therefore has to look at the state of the work and not at whether rows
// exist.
TEST_F(DataDirTest, AFolderIsTakenWhenEverythingIsSent) {
  QueueSale("synced");
  PrintLocalReceipt(true);
  SaveVoid(checkout::kPhaseDismissed);
  MakeChecked();
  ChangeFolder(std::string());  // cancelled
  ChangeFolder(Fail("zenity: exit status 5"));
  EXPECT_TRUE(panel_->statusMsg().empty()) << "a cancel and a failed chooser show nothing";
  EXPECT_TRUE(cfg_->Sets().empty());

  const std::string folder = dir_.File("elsewhere");
  ChangeFolder(folder);
  // Three prompts for three clicks: the cancel and the failure don't keep the chooser from opening
  // again.
  EXPECT_THAT(desktop_.Asked(), ElementsAre("Select Data Directory", "Select Data Directory", "Select Data Directory"));
  EXPECT_EQ(cfg_->GetString("app.data_dir"), folder);
  EXPECT_THAT(ConfigText(), HasSubstr("data_dir = \"" + folder + "\""));
  EXPECT_EQ(panel_->dataDirLabel(), folder);
  EXPECT_TRUE(Shows(folder));
  EXPECT_EQ(panel_->statusMsg(), "Data directory changed (restart required)");
  EXPECT_FALSE(panel_->statusErr());
  EXPECT_TRUE(Shows("Some changes require a restart to take effect."));
}

TEST_F(DataDirTest, AFailedWriteOfTheFolderIsShown) {
  MakeChecked();
  const std::filesystem::path away = dir_.path() / "away";
  desktop_.AnswerFolder(dir_.File("elsewhere"));
  Click("Change...", 0);
  // The configuration folder is moved away between the click and Settle(), so the folder is chosen
  // normally and only the write of the key fails. It is moved back before the results are checked.
  std::filesystem::rename(ConfigFolder(), away);
  Settle();
  std::filesystem::rename(away, ConfigFolder());
  EXPECT_THAT(panel_->statusMsg(), ::testing::StartsWith("Failed to set data directory: "));
  EXPECT_TRUE(panel_->statusErr());
  // The restart notice depends on a successful write, so a failed one must not raise it.
  EXPECT_FALSE(panel_->needsRestart());
}

}  // namespace
}  // namespace qb::settings
