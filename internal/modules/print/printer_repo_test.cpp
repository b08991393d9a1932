/*
 * Runs PrinterRepo against a real test database and checks both what its methods return and,
 * through direct SQL, what the tables hold. The fixture builds a new repository over the base
 * class's store and settable clock for each test. Most tests save a few printers, change them
 * through the repository or behind its back, and read them again. A Result or Status tests true on
 * success, so the failure cases assert false first and then compare the exact message, which is
 * part of the tested contract.
 */
#include "internal/modules/print/printer_repo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "internal/modules/print/testing/database.h"

namespace qb::print::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Derives from DatabaseTest, which supplies db_, clock_, ctx_ and the SQL helpers; this class adds
// the repository and shortcuts for saving and listing printers.
class PrinterRepoTest : public DatabaseTest {
 protected:
  // Returns the printer by value after the repository has filled in its ID, so callers can use the
  // ID at once. The copy does not follow later changes to the row, such as a registration.
  Printer Save(const std::string& name, const std::string& type, bool is_default = false) {
    Printer p;
    p.Name = name;
    p.Address = name + "_Queue";
    p.Type = type;
    p.IsDefault = is_default;
    p.DPI = 203;
    p.DefaultLayout = "column";
    auto saved = repo_->Save(ctx_, p);
    EXPECT_TRUE(saved) << saved.error().Message();
    return p;
  }
  // Keeps the order of the result, so a check with ElementsAre also checks the sorting.
  std::vector<std::string> Names(const Result<std::vector<Printer>>& printers) {
    EXPECT_TRUE(printers) << printers.error().Message();
    std::vector<std::string> names;
    for (const auto& p : *printers) names.push_back(p.Name);
    return names;
  }
  // Reads the flags straight from the table, so SetDefault is judged without going through the
  // repository's own reads.
  std::vector<std::string> Defaults() { return Column("SELECT name FROM printers WHERE is_default ORDER BY name"); }

  void SetUp() override {
    // The base goes first because the next line dereferences db_.
    DatabaseTest::SetUp();
    repo_ = std::make_unique<PrinterRepo>(*db_, clock_);
  }

  // A pointer because the repository binds its store by reference when constructed, which can only
  // happen once SetUp has a store to give it.
  std::unique_ptr<PrinterRepo> repo_;
};

TEST_F(PrinterRepoTest, SaveFillsIDAndTypeAndReadsBackEveryField) {
  Printer p;
  p.Name = "Front";
  p.Address = "Front_Desk";
  p.LabelWidthMM = 58.5;
  p.LabelHeightMM = 40;
  p.DPI = 300;
  p.DefaultLayout = "sidebyside";
  p.HasCutter = true;
  p.StationID = "grill";
  p.LastError = "paper out";
  // This is 2025-03-04 00:00:01.500000123; the odd 123 ns would be lost if the stored text were
  // cut to seconds, milliseconds or microseconds.
  p.LastSeen = std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + std::chrono::nanoseconds(1'500'000'123);
  clock_.Set(std::chrono::sys_days{std::chrono::year{2024} / 11 / 5} + std::chrono::hours(9));
  ASSERT_TRUE(repo_->Save(ctx_, p));
  // The fixed 4 and the [89ab] are the version and variant digits of a random (version 4) UUID.
  EXPECT_THAT(p.ID, MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_EQ(p.Type, "label");

  auto got = repo_->Get(ctx_, p.ID);
  ASSERT_TRUE(got) << got.error().Message();
  // Driver, like Status below, was not set above, so the values read back are defaults.
  EXPECT_EQ(got->Driver, "os_driver");
  EXPECT_EQ(got->Type, "label");
  EXPECT_EQ(got->LabelWidthMM, 58.5);
  EXPECT_EQ(got->DPI, 300);
  EXPECT_EQ(got->DefaultLayout, "sidebyside");
  EXPECT_TRUE(got->HasCutter);
  EXPECT_EQ(got->StationID, "grill");
  EXPECT_EQ(got->Status, "unknown");
  EXPECT_EQ(got->LastError, "paper out");
  EXPECT_EQ(got->LastSeen, p.LastSeen) << "the same instant, nanoseconds included";
  EXPECT_FALSE(got->ServerID);
  EXPECT_EQ(timetext::FormatSQLite(got->CreatedAt), "2024-11-05 09:00:00") << "the clock's time";

  auto missing = repo_->Get(ctx_, "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "printer \"nope\" not found");
}

TEST_F(PrinterRepoTest, ListsByNameAndByType) {
  Save("Zed", "label");
  Save("Bar", "receipt");
  Save("Combo", "both");
  Save("Alpha", "label");
  // The printers were saved in another order, so returning them in insertion order would fail
  // here.
  EXPECT_THAT(Names(repo_->List(ctx_)), ElementsAre("Alpha", "Bar", "Combo", "Zed"));
  // A "both" printer serves either kind, so Combo appears for "label" and for "receipt", while
  // asking for "both" finds Combo alone.
  EXPECT_THAT(Names(repo_->ListByType(ctx_, "label")), ElementsAre("Alpha", "Combo", "Zed"));
  EXPECT_THAT(Names(repo_->ListByType(ctx_, "receipt")), ElementsAre("Bar", "Combo"));
  EXPECT_THAT(Names(repo_->ListByType(ctx_, "both")), ElementsAre("Combo"));
}

TEST_F(PrinterRepoTest, ANullInAPlainColumnFailsTheRead) {
  // Goes around Save to plant a NULL in dpi, a column the repository reads as a plain number.
  Exec("INSERT INTO printers (id, name, address, dpi) VALUES ('odd', 'Odd', 'Odd', NULL)");
  auto got = repo_->Get(ctx_, "odd");
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().Message(), ::testing::StartsWith("get printer: "));
  // One unreadable row fails the whole list; it is not skipped, nor is a partial list returned.
  EXPECT_FALSE(repo_->List(ctx_));
}

TEST_F(PrinterRepoTest, GetByAnyIDFindsLocalOrBackendIDs) {
  Printer p = Save("Front", "receipt");
  // Registration is what gives the row its backend ID; before it, only the local ID could match.
  ASSERT_TRUE(repo_->SetRegistered(ctx_, p.ID, "srv-1", "h1"));
  auto by_server = repo_->GetByAnyID(ctx_, "srv-1");
  ASSERT_TRUE(by_server);
  EXPECT_EQ(by_server->ID, p.ID);
  EXPECT_EQ(by_server->ServerID, "srv-1");
  EXPECT_EQ(repo_->GetByAnyID(ctx_, p.ID)->ID, p.ID);
  auto missing = repo_->GetByAnyID(ctx_, "srv-2");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "printer \"srv-2\" not found (neither local id nor server_id matched)");
}

TEST_F(PrinterRepoTest, SaveKeepsCreatedAtAndResetsTheRegistration) {
  Printer p = Save("Front", "label");
  // p was read before this change and does not know the date, so the check below can pass only if
  // Save keeps the stored created_at over both p's value and the clock's.
  Exec("UPDATE printers SET created_at = '2024-01-02 03:04:05' WHERE id = ?", p.ID);
  ASSERT_TRUE(repo_->SetRegistered(ctx_, p.ID, "srv-1", "hash-1"));
  EXPECT_EQ(*repo_->RegistrationHash(ctx_, p.ID), "hash-1");

  p.Name = "Front desk";
  // The backend ID stays the same across the edit, which shows that the hash is reset even when
  // the printer remains known to the backend.
  p.ServerID = "srv-1";
  ASSERT_TRUE(repo_->Save(ctx_, p));
  auto got = repo_->Get(ctx_, p.ID);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Name, "Front desk");
  EXPECT_EQ(timetext::FormatSQLite(got->CreatedAt), "2024-01-02 03:04:05");
  EXPECT_EQ(*repo_->RegistrationHash(ctx_, p.ID), "") << "an edit forces a new registration";

  // An unknown printer is a failure, unlike a known one without a registration, whose hash is
  // simply empty.
  auto missing = repo_->RegistrationHash(ctx_, "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "get printer registration hash: sql: no rows in result set");
}

TEST_F(PrinterRepoTest, DeleteRefusesAPrinterWithLabelJobsWhichMayStillBeSaved) {
  Printer used = Save("Used", "label");
  Printer spare = Save("Spare", "label");
  // The job's reference to the printer is what makes the database refuse the delete below.
  AddLabelJob("job1", used.ID, clock_.Now());

  auto refused = repo_->Delete(ctx_, used.ID);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "delete printer: FOREIGN KEY constraint failed");
  used.Name = "Still used";
  EXPECT_TRUE(repo_->Save(ctx_, used)) << "a replace under the same ID keeps the jobs' reference valid";

  EXPECT_TRUE(repo_->Delete(ctx_, spare.ID));
  // Deleting a row that is already gone is reported as not found, so a caller can tell it from a
  // delete that did something.
  auto again = repo_->Delete(ctx_, spare.ID);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), fmt::format("printer \"{}\" not found", spare.ID));
  EXPECT_THAT(Names(repo_->List(ctx_)), ElementsAre("Still used"));
}

// The count is kept between writes, so each step reads it after the one before
// has filled it: a write that did not forget it would show here.
TEST_F(PrinterRepoTest, TheKeptCountFollowsEverySaveAndDelete) {
  auto count = [&] {
    auto counted = repo_->Count(ctx_);
    EXPECT_TRUE(counted) << counted.error().Message();
    // A failed count becomes -1, which matches none of the expected numbers and avoids reading the
    // value of a failed Result.
    return counted.value_or(-1);
  };
  EXPECT_EQ(count(), 0);
  Printer used = Save("Used", "label");
  EXPECT_EQ(count(), 1);
  Printer spare = Save("Spare", "receipt");
  EXPECT_EQ(count(), 2);
  used.Name = "Renamed";
  ASSERT_TRUE(repo_->Save(ctx_, used));
  EXPECT_EQ(count(), 2) << "a replace under the same ID is no new printer";
  AddLabelJob("job1", used.ID, clock_.Now());
  EXPECT_FALSE(repo_->Delete(ctx_, used.ID));
  EXPECT_EQ(count(), 2) << "a refused delete leaves the printer";
  ASSERT_TRUE(repo_->Delete(ctx_, spare.ID));
  EXPECT_EQ(count(), 1);
  // This delete finds no row, so the count must stay at 1; a count lowered by one for each call
  // would show 0.
  EXPECT_FALSE(repo_->Delete(ctx_, spare.ID));
  EXPECT_EQ(count(), 1);
}

TEST_F(PrinterRepoTest, SetDefaultKeepsOneDefaultPerKind) {
  Printer label = Save("Label", "label", true);
  Printer receipt = Save("Receipt", "receipt", true);
  Printer both = Save("Both", "both", true);
  Printer label2 = Save("Label2", "label");

  // The kind is taken from the printer's Type. A label printer takes the flag from "label" and
  // "both" printers, so Both loses it here although it also served receipts.
  ASSERT_TRUE(repo_->SetDefault(ctx_, label2.ID));
  EXPECT_THAT(Defaults(), ElementsAre("Label2", "Receipt")) << "label and both lose it; receipts keep theirs";

  // Receipt already is the default, and choosing it again must neither clear its own flag nor
  // touch Label2, which is of the other kind.
  ASSERT_TRUE(repo_->SetDefault(ctx_, receipt.ID));
  EXPECT_THAT(Defaults(), ElementsAre("Label2", "Receipt"));

  ASSERT_TRUE(repo_->SetDefault(ctx_, both.ID));
  EXPECT_THAT(Defaults(), ElementsAre("Both")) << "a printer of both kinds is the default of both";

  // Both must keep its flag after this failure; if the old flags were cleared before the unknown
  // ID was noticed, and not restored, the list below would be empty.
  auto missing = repo_->SetDefault(ctx_, "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "printer \"nope\" not found");
  EXPECT_THAT(Defaults(), ElementsAre("Both"));
  (void)label;
}

TEST_F(PrinterRepoTest, RegistrationHashesAreClearedForAllOrByBackendID) {
  Printer a = Save("A", "label");
  Printer b = Save("B", "label");
  Printer c = Save("C", "label");
  ASSERT_TRUE(repo_->SetRegistered(ctx_, a.ID, "srv-a", "ha"));
  ASSERT_TRUE(repo_->SetRegistered(ctx_, b.ID, "srv-b", "hb"));
  ASSERT_TRUE(repo_->SetRegistered(ctx_, c.ID, "srv-c", "hc"));
  ASSERT_TRUE(repo_->SetRegistered(ctx_, "nope", "srv-x", "hx")) << "no such printer is no error";

  // An empty list clears nothing. Were it taken to mean all printers, "hb" would be missing from
  // the check after the next call.
  ASSERT_TRUE(repo_->ClearRegistrationHashesFor(ctx_, {}));
  // An ID that matches no printer is passed over without failing the call.
  ASSERT_TRUE(repo_->ClearRegistrationHashesFor(ctx_, {"srv-a", "srv-c", "srv-unknown"}));
  EXPECT_THAT(Column("SELECT registration_hash FROM printers ORDER BY name"), ElementsAre("", "hb", ""));
  ASSERT_TRUE(repo_->ClearRegistrationHashes(ctx_));
  EXPECT_THAT(Column("SELECT registration_hash FROM printers ORDER BY name"), ElementsAre("", "", ""));
}

TEST_F(PrinterRepoTest, UpdateStatusStoresThePolledState) {
  Printer p = Save("Front", "label");
  const Time seen = clock_.Now();
  // PaperOut without Error leaves LastError empty: the flag is not turned into an error text.
  ASSERT_TRUE(repo_->UpdateStatus(ctx_, p.ID, PrinterStatus{.Online = false, .PaperOut = true, .LastSeen = seen}));
  auto got = repo_->Get(ctx_, p.ID);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Status, "offline");
  EXPECT_FALSE(got->LastError);
  EXPECT_EQ(got->LastSeen, seen);

  // The stored state follows Online alone, so a printer can be online and still carry an error.
  ASSERT_TRUE(repo_->UpdateStatus(ctx_, p.ID, PrinterStatus{.Online = true, .Error = "warming up", .LastSeen = seen}));
  got = repo_->Get(ctx_, p.ID);
  EXPECT_EQ(got->Status, "online");
  EXPECT_EQ(got->LastError, "warming up");
  // A status for a printer that does not exist is accepted silently, as SetRegistered does,
  // whereas SetDefault and Delete report it.
  EXPECT_TRUE(repo_->UpdateStatus(ctx_, "nope", PrinterStatus{}));
}

TEST_F(PrinterRepoTest, ReceiptProfilesFallBackToTheDefaults) {
  // The values stand in the order paper width, printable width, DPI, margin, logo height, as the
  // JSON for {58, 48, 203, 2, 10} below shows.
  const ReceiptConfig defaults{80, 72, 300, 3, 15};
  auto none = repo_->ReceiptConfig(ctx_, "p1", defaults);
  EXPECT_EQ(none.Config, defaults);
  // True means no failure: having no stored profile is a normal state, not an error.
  EXPECT_TRUE(none.Err);

  const ReceiptConfig narrow{58, 48, 203, 2, 10};
  clock_.Set(std::chrono::sys_days{std::chrono::year{2024} / 11 / 5} + std::chrono::hours(9));
  ASSERT_TRUE(repo_->SaveReceiptConfig(ctx_, "p1", narrow));
  // Each profile is one settings row under "receipt_printer:" plus the printer ID. The text is
  // compared exactly, so key order and number format count too.
  EXPECT_THAT(Column("SELECT value || ' ' || updated_at FROM settings WHERE key = 'receipt_printer:p1'"),
              ElementsAre(R"({"PaperWidthMM":58,"PrintableWidthMM":48,"DPI":203,"MarginMM":2,"LogoMaxHeightMM":10})"
                          " 2024-11-05 09:00:00"));
  auto stored = repo_->ReceiptConfig(ctx_, "p1", defaults);
  EXPECT_EQ(stored.Config, narrow);
  EXPECT_TRUE(stored.Err);
  // Replaces the row stored above; a printable width of 0 is accepted, and the fractional margin
  // must survive the round trip.
  ASSERT_TRUE(repo_->SaveReceiptConfig(ctx_, "p1", ReceiptConfig{80, 0, 300, 4.5, 20}));
  EXPECT_EQ(repo_->ReceiptConfig(ctx_, "p1", defaults).Config, (ReceiptConfig{80, 0, 300, 4.5, 20}));

  // A profile written by someone else: any case of the keys, extras ignored, missing ones 0.
  Exec(R"(UPDATE settings SET value = '{"paperwidthmm":76,"dpi":180,"marginMM":1,"Extra":"x"}' )"
       "WHERE key = 'receipt_printer:p1'");
  // The absent printable width and logo height read as 0, not as the 72 and 15 of the defaults:
  // the defaults replace a whole profile and never fill gaps in one.
  EXPECT_EQ(repo_->ReceiptConfig(ctx_, "p1", defaults).Config, (ReceiptConfig{76, 0, 180, 1, 0}));

  Exec(R"(UPDATE settings SET value = '{"PaperWidthMM":80,"DPI":100}' WHERE key = 'receipt_printer:p1')");
  // Valid JSON can still be out of bounds; the caller then gets usable defaults and the reason
  // side by side.
  auto low = repo_->ReceiptConfig(ctx_, "p1", defaults);
  EXPECT_EQ(low.Config, defaults);
  ASSERT_FALSE(low.Err);
  EXPECT_EQ(low.Err.error().Message(), "invalid receipt paper width, resolution or margins");

  Exec("UPDATE settings SET value = 'not json' WHERE key = 'receipt_printer:p1'");
  auto broken = repo_->ReceiptConfig(ctx_, "p1", defaults);
  EXPECT_EQ(broken.Config, defaults);
  EXPECT_FALSE(broken.Err);
}

TEST_F(PrinterRepoTest, SaveReceiptConfigWritesNothingThatFails) {
  auto unnamed = repo_->SaveReceiptConfig(ctx_, "", ReceiptConfig{80, 72, 300, 3, 15});
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error().Message(), "printer required");
  // Only the logo height is out of bounds here, 51 against the 15 used above, and it has its own
  // message.
  auto bad = repo_->SaveReceiptConfig(ctx_, "p1", ReceiptConfig{80, 72, 300, 3, 51});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "invalid receipt logo height");

  // JSON cannot hold these; stored, they would make every later read fall back.
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Puts a NaN or an infinity into one field at a time. NaN compares false with any bound, so a
  // check written as "below the minimum or above the maximum" would let it through.
  const std::pair<ReceiptConfig, std::string> non_finite[] = {
      {{kNaN, 72, 300, 3, 15}, "invalid receipt paper width, resolution or margins"},
      {{80, kNaN, 300, 3, 15}, "invalid receipt paper width, resolution or margins"},
      {{80, -kInf, 300, 3, 15}, "invalid receipt paper width, resolution or margins"},
      {{kInf, 72, 300, 3, 15}, "invalid receipt paper width, resolution or margins"},
      {{80, 72, 300, kNaN, 15}, "invalid receipt paper width, resolution or margins"},
      {{80, 72, 300, 3, -kInf}, "invalid receipt logo height"},
  };
  for (const auto& [config, want] : non_finite) {
    auto saved = repo_->SaveReceiptConfig(ctx_, "p1", config);
    ASSERT_FALSE(saved) << EncodeReceiptConfig(config);
    EXPECT_EQ(saved.error().Message(), want) << EncodeReceiptConfig(config);
  }
  // Covers every attempt in this test at once: a row written before its check failed would still
  // be here.
  EXPECT_THAT(Column("SELECT key FROM settings"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace qb::print::testing
