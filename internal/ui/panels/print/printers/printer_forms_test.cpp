/*
 * Checks what the printer form does apart from drawing: judging its texts, mapping dropdown
 * positions to stored words and back, and saving. The save tests call SavePrinter on a test
 * database and a recording bus, then compare the returned outcome with the rows stored and the
 * events published. Failures come from SQLite triggers that abort chosen inserts. SavePrinter's
 * order runs through these tests: the receipt fields are parsed, the other fields are judged, the
 * record is stored, and its receipt profile follows.
 */
#include "internal/ui/panels/print/printers/printer_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "internal/events/testing/recording_bus.h"
#include "internal/modules/print/drivers/topics.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/testing/database.h"

namespace qb::print_panels {
namespace {

TEST(ValidatePrinterFormTest, NamesSizesAndResolutions) {
  struct Case {
    std::string name, type, width, height, dpi;
    FieldErrors want;
  };
  // Each row gives the raw texts and the exact errors wanted. Surrounding blanks don't count, so "
  // 50.8 " passes and a name of three blanks is missing. A receipt type leaves the label fields
  // unjudged, hence no error for "abc" or "-1". Empty text is "required", while zero, negatives,
  // NaN and infinity are "invalid". DPI must be whole, so "203.5" fails and "+203" passes; sizes
  // also take "1e1", which is 10.
  const Case cases[] = {
      {"Front", "label", "60", "40", "203", {}},
      {" Front ", "both", " 50.8 ", "25.4", " 300 ", {}},
      {"", "label", "60", "40", "203", {{"name", "Printer name is required"}}},
      {"   ", "receipt", "", "", "", {{"name", "Printer name is required"}}},
      {"Till", "receipt", "abc", "-1", "NaN", {}},
      {"Front", "label", "", "", "", {{"width", "Label width is required"}, {"height", "Label height is required"},
                                      {"dpi", "DPI is required"}}},
      {"Front", "label", "0", "0", "0", {{"width", "Invalid label width"}, {"height", "Invalid label height"},
                                         {"dpi", "Invalid DPI"}}},
      {"Front", "both", "-5", "-0.1", "-203", {{"width", "Invalid label width"}, {"height", "Invalid label height"},
                                               {"dpi", "Invalid DPI"}}},
      {"Front", "label", "abc", "forty", "high", {{"width", "Invalid label width"}, {"height", "Invalid label height"},
                                                  {"dpi", "Invalid DPI"}}},
      {"Front", "label", "NaN", "nan", "203", {{"width", "Invalid label width"}, {"height", "Invalid label height"}}},
      {"Front", "label", "Inf", "inf", "203", {{"width", "Invalid label width"}, {"height", "Invalid label height"}}},
      {"Front", "label", "60", "40", "203.5", {{"dpi", "Invalid DPI"}}},
      {"Front", "label", "0.5", "1e1", "+203", {}},
  };
  for (const Case& c : cases) {
    // The whole set is compared, so an unexpected extra error fails a row just as a missing one
    // does.
    EXPECT_EQ(ValidatePrinterForm(c.name, c.type, c.width, c.height, c.dpi), c.want)
        << c.name << "|" << c.type << "|" << c.width << "|" << c.height << "|" << c.dpi;
  }
}

TEST(PrinterChoicesTest, TypesAndLayoutsBothWays) {
  EXPECT_EQ(TypeOfChoice(0), "label");
  EXPECT_EQ(TypeOfChoice(1), "receipt");
  EXPECT_EQ(TypeOfChoice(2), "both");
  EXPECT_EQ(ChoiceOfType("both"), 2);
  EXPECT_EQ(ChoiceOfType("receipt"), 1);
  // An unknown word falls back to position 0, so a printer stored as "zebra" opens in the edit
  // form as a label printer.
  EXPECT_EQ(ChoiceOfType("zebra"), 0);
  EXPECT_EQ(LayoutOfChoice(1), "sidebyside");
  EXPECT_EQ(ChoiceOfLayout("sidebyside"), 1);
  EXPECT_EQ(ChoiceOfLayout(""), 0);
}

// Calls SavePrinter directly, with no panel in between. Tests read the result back through repo_
// or raw SQL and count the announcements on bus_.
class SavePrinterTest : public print::testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Needs the base's set-up to have run, because the repository is built on db_.
    repo_ = std::make_unique<print::PrinterRepo>(*db_, clock_);
  }

  SaveOutcome Save(FormKind kind, print::Printer record, PrinterFormValues values) {
    return SavePrinter(ctx_, *repo_, &bus_, kind, std::move(record), values);
  }
  // Texts that pass for each of the three types, so a test changes just the field it is about. The
  // blanks around the name show that it is stored trimmed.
  static PrinterFormValues Values(std::string type) {
    return {.name = " Front ",
            .type = std::move(type),
            .width = "50.8",
            .height = "25",
            .dpi = "203",
            .layout = "sidebyside",
            .receipt = {"48", "203", "3"}};
  }
  // The record an add starts from: it has no ID, and an empty driver and address when no
  // discovered queue was chosen.
  static print::Printer NewRecord(std::string driver = "", std::string address = "") {
    print::Printer record;
    record.Driver = std::move(driver);
    record.Address = std::move(address);
    return record;
  }
  std::size_t Published() const {
    // Compares event types, so other events on the bus are not counted.
    return static_cast<std::size_t>(std::ranges::count(bus_.All(), print::kPrinterConfigChanged.Key(), &events::Event::Type));
  }
  std::vector<std::string> Profiles() { return Column("SELECT key || ' ' || value FROM settings WHERE key LIKE 'receipt_printer:%'"); }
  // Makes every write of the printers table fail.
  void BreakPrinterWrites() {
    Exec("CREATE TRIGGER no_printers BEFORE INSERT ON printers BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  }
  void BreakProfileWrites() {
    // The trigger sits on settings and matches profile keys alone, so the printer's record still
    // goes in and the save stops halfway, between its two writes.
    Exec("CREATE TRIGGER no_profiles BEFORE INSERT ON settings WHEN NEW.key LIKE 'receipt_printer:%' "
         "BEGIN SELECT RAISE(ABORT, 'settings are locked'); END");
  }

  events::testing::RecordingBus bus_;
  std::unique_ptr<print::PrinterRepo> repo_;
};

TEST_F(SavePrinterTest, AnAddKeepsTheDiscoveredQueueOrNone) {
  SaveOutcome added = Save(FormKind::kAdd, NewRecord("os_driver", "Zebra_ZD420"), Values("label"));
  EXPECT_EQ(added.status, "Printer added");
  EXPECT_FALSE(added.statusErr);
  EXPECT_TRUE(added.done);
  // An empty set means the fields were judged and passed; an absent one means they were not
  // judged.
  EXPECT_EQ(added.errors, FieldErrors{});
  // The same name is accepted twice: records are told apart by ID, not by name.
  SaveOutcome bare = Save(FormKind::kAdd, NewRecord(), Values("label"));
  EXPECT_TRUE(bare.done);

  auto printers = repo_->List(ctx_);
  ASSERT_TRUE(printers);
  ASSERT_EQ(printers->size(), 2u);
  for (const print::Printer& p : *printers) {
    EXPECT_EQ(p.Name, "Front");
    // The record went in without an ID. A UUID's text is 36 characters: 32 hex digits and four
    // hyphens.
    EXPECT_EQ(p.ID.size(), 36u) << "a new UUID";
    EXPECT_EQ(p.Type, "label");
    EXPECT_DOUBLE_EQ(p.LabelWidthMM, 50.8);
    EXPECT_DOUBLE_EQ(p.LabelHeightMM, 25);
    EXPECT_EQ(p.DPI, 203);
    EXPECT_EQ(p.DefaultLayout, "sidebyside");
    EXPECT_EQ(p.Status, "unknown");
    EXPECT_FALSE(p.IsDefault);
  }
  // Sorting by address puts the empty one first, so the expected order doesn't depend on the
  // generated IDs.
  EXPECT_EQ(Column("SELECT driver || '|' || address FROM printers ORDER BY address"),
            (std::vector<std::string>{"|", "os_driver|Zebra_ZD420"}));
  EXPECT_TRUE(Profiles().empty()) << "a label printer has no receipt profile";
  EXPECT_EQ(Published(), 2u);
}

TEST_F(SavePrinterTest, AReceiptPrinterIsStoredWithoutLabelSizeAndWithItsProfile) {
  PrinterFormValues values = Values("receipt");
  values.width = "abc";  // not judged for a receipt printer
  SaveOutcome added = Save(FormKind::kAdd, NewRecord(), values);
  ASSERT_TRUE(added.done) << added.status;
  // False for a receipt type. A "both" printer gets true even when its name is the one field at
  // fault.
  EXPECT_FALSE(added.labelErrors);

  auto printers = repo_->List(ctx_);
  ASSERT_TRUE(printers);
  ASSERT_EQ(printers->size(), 1u);
  const print::Printer& p = printers->front();
  // The form still held a height of 25, a DPI of 203 and "sidebyside", yet a receipt printer is
  // stored with zeros and the column layout.
  EXPECT_EQ(p.LabelWidthMM, 0);
  EXPECT_EQ(p.LabelHeightMM, 0);
  EXPECT_EQ(p.DPI, 0);
  EXPECT_EQ(p.DefaultLayout, "column");
  // The form supplies 48, 203 and 3; the paper width of 80 and the logo height of 15 have no text
  // in Values.
  EXPECT_EQ(Profiles(), (std::vector<std::string>{
                            "receipt_printer:" + p.ID +
                            R"( {"PaperWidthMM":80,"PrintableWidthMM":48,"DPI":203,"MarginMM":3,"LogoMaxHeightMM":15})"}));
}

TEST_F(SavePrinterTest, TheReceiptFieldsAreParsedBeforeTheOtherFieldsAreJudged) {
  PrinterFormValues values = Values("both");
  values.name = "";
  // 200 lies outside 30 to 112, so the save stops at the receipt fields and the empty name goes
  // unreported until the width is corrected.
  values.receipt.width = "200";
  SaveOutcome refused = Save(FormKind::kAdd, NewRecord(), values);
  EXPECT_EQ(refused.status, "receipt printable width must be 30\u2013112 mm");
  EXPECT_TRUE(refused.statusErr);
  EXPECT_FALSE(refused.errors) << "the validation did not run";

  values.receipt.width = "72";
  SaveOutcome invalid = Save(FormKind::kAdd, NewRecord(), values);
  EXPECT_EQ(invalid.errors, (FieldErrors{{"name", "Printer name is required"}}));
  EXPECT_TRUE(invalid.labelErrors);
  EXPECT_TRUE(invalid.status.empty());
  EXPECT_FALSE(invalid.done);

  values.type = "label";
  values.receipt.width = "200";  // a label printer's receipt fields are not read
  values.name = "Shelf";
  EXPECT_TRUE(Save(FormKind::kAdd, NewRecord(), values).done);
  EXPECT_EQ(Column("SELECT name FROM printers"), std::vector<std::string>{"Shelf"});
  // Three saves gave one event: the two refused ones published nothing.
  EXPECT_EQ(Published(), 1u);
}

TEST_F(SavePrinterTest, AnEditKeepsWhatTheFormDoesNotShow) {
  // The columns that the form doesn't show hold distinctive values, so a save that rebuilt the
  // record from the form alone would lose them visibly.
  Exec("INSERT INTO printers (id, server_id, name, driver, address, printer_type, label_width_mm, label_height_mm, "
       "dpi, default_layout, has_cutter, station_id, is_default, status, last_error) VALUES ('P1', 'S-9', 'Old', "
       "'os_driver', 'Q1', 'receipt', 0, 0, 0, 'column', 1, 'bar', 1, 'online', 'jammed')");
  auto stored = repo_->Get(ctx_, "P1");
  ASSERT_TRUE(stored);
  PrinterFormValues values = Values("both");
  values.width = "51";  // the form shows 50.8 rounded
  // The stored record is the base, and the form's values are laid over it.
  SaveOutcome edited = Save(FormKind::kEdit, *stored, values);
  ASSERT_TRUE(edited.done) << edited.status;
  EXPECT_EQ(edited.status, "Printer updated");

  auto p = repo_->Get(ctx_, "P1");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Name, "Front");
  EXPECT_EQ(p->Type, "both");
  EXPECT_EQ(p->LabelWidthMM, 51);
  EXPECT_EQ(p->ServerID, "S-9");
  EXPECT_EQ(p->Address, "Q1");
  EXPECT_TRUE(p->HasCutter);
  EXPECT_EQ(p->StationID, "bar");
  EXPECT_TRUE(p->IsDefault);
  EXPECT_EQ(p->Status, "online");
  EXPECT_EQ(p->LastError, "jammed");
  EXPECT_EQ(Profiles().size(), 1u) << "the profile is stored after the record";

  // Becoming a label printer leaves the profile in place.
  ASSERT_TRUE(Save(FormKind::kEdit, *p, Values("label")).done);
  EXPECT_EQ(Profiles().size(), 1u);
  EXPECT_EQ(repo_->Get(ctx_, "P1")->Type, "label");
}

TEST_F(SavePrinterTest, AFailedSaveKeepsTheFormAndAProfileFailureStillPublishes) {
  // The profile write is broken first, while records can still be stored. Breaking both at once
  // would stop the save at the record and never reach the half-done case.
  BreakProfileWrites();
  SaveOutcome partly = Save(FormKind::kAdd, NewRecord(), Values("both"));
  EXPECT_TRUE(partly.status.starts_with("Printer saved; receipt settings failed: ")) << partly.status;
  EXPECT_NE(partly.status.find("settings are locked"), std::string::npos) << partly.status;
  EXPECT_TRUE(partly.statusErr);
  EXPECT_FALSE(partly.done) << "the form stays open";
  EXPECT_EQ(Column("SELECT name FROM printers"), std::vector<std::string>{"Front"});
  EXPECT_EQ(Published(), 1u) << "the stored printer is registered with the backend";

  BreakPrinterWrites();
  SaveOutcome failed = Save(FormKind::kAdd, NewRecord(), Values("label"));
  EXPECT_TRUE(failed.status.starts_with("Failed to save printer: ")) << failed.status;
  EXPECT_NE(failed.status.find("disk is full"), std::string::npos) << failed.status;
  EXPECT_TRUE(failed.statusErr);
  EXPECT_FALSE(failed.done);
  // Still the one event of the half-done save: a record that was not stored is not announced.
  EXPECT_EQ(Published(), 1u);
}

}  // namespace
}  // namespace qb::print_panels
