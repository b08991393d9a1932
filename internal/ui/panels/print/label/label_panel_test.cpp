/*
 * Drives the Print Label screen through a test fixture: the tests type, tap and draw frames, then
 * check the drawn texts, the panel's state and the rows left in the database and the
 * configuration. Background work is held until a test runs it, so what a frame queued can be
 * counted before it takes effect, and Settle lets the held loads and prints finish and show. The
 * wall clock moves only when a test advances it; since a print's key comes from that time, prints
 * that should become separate jobs need different times. Two of the tests call RunLabelPrint
 * directly, without a screen, to cover its price, printer and batch rules.
 */
#include "internal/ui/panels/print/label/label_panel.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/panels/print/label/testing/label_screen.h"

namespace qb::print_panels {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using testing::LabelScreenTest;

// Each Make() builds a new screen, so the starting mode is decided afresh from the state of the
// link. Of the three states tried here, no link and an unpaired link start in Manual, and a paired
// one starts in Product.
TEST_F(LabelScreenTest, StartsInManualModeUnlessPaired) {
  Make();
  EXPECT_EQ(Panel().labelMode(), LabelMode::kManual) << "no cloud link";
  EXPECT_EQ(Panel().ID(), "print_label");
  EXPECT_EQ(Panel().Title(), "Print Label");
  for (std::string_view text : {"PRINT",
                                "Print label",
                                "Product Name *",
                                "Currency",
                                "Price *",
                                "LABEL",
                                "Label Title",
                                "Label Description",
                                "BARCODE",
                                "Barcode Type",
                                "LABEL OPTIONS",
                                "Show price on label",
                                "Include print date",
                                "Today",
                                "Custom",
                                "PRINT SETTINGS",
                                "Layout",
                                "Copies:",
                                "Print",
                                "Clear Form"}) {
    EXPECT_TRUE(Shows(text)) << text;
  }
  // Shows has to match a whole drawn text for this to hold: "Product Name *" is on screen at this
  // point, yet "Product" must not be found.
  EXPECT_FALSE(Shows("Product")) << "no mode pills";
  EXPECT_FALSE(Shows("Barcode Value")) << "no barcode type chosen";

  UseCloudLink();
  Make();
  EXPECT_EQ(Panel().labelMode(), LabelMode::kManual) << "linked but not paired";
  EXPECT_FALSE(Shows("Product"));

  Pair();
  Make();
  EXPECT_EQ(Panel().labelMode(), LabelMode::kProduct);
  for (std::string_view text : {"Product", "Material", "Asset", "Manual", "Search Products"}) {
    EXPECT_TRUE(Shows(text)) << text;
  }
  EXPECT_FALSE(Shows("LABEL")) << "no item picked: the form does not apply";
  // The pills switch the open screen in place, with no new Make(). Manual needs no picked item, so
  // the form's sections are back as soon as it is chosen.
  Click("Material");
  EXPECT_EQ(Panel().labelMode(), LabelMode::kMaterial);
  EXPECT_TRUE(Shows("Search Materials"));
  Click("Asset");
  EXPECT_TRUE(Shows("Search Assets"));
  Click("Manual");
  EXPECT_EQ(Panel().labelMode(), LabelMode::kManual);
  EXPECT_TRUE(Shows("Product Name *"));
  EXPECT_TRUE(Shows("LABEL OPTIONS"));
}

// A saved value that is unknown or out of range falls back to its own default and leaves the other
// choices alone. The date's defaults are today's, here 5 March 2027.
TEST_F(LabelScreenTest, SavedChoicesAreReadWithTheirFallbacks) {
  // Words match by exact case: "New" reads as no batch, "Custom" as Today, and "FALSE" leaves the
  // print date on. Booleans and numbers may be bare or quoted, so show_price = false and "false"
  // both turn the price off. Day 0 or 32, month 13 or "x", and year 2026 or 2033 give way to 5, 3
  // and 2027.
  const struct {
    const char* file;
    BatchMode batch;
    bool date, price;
    DateMode dateMode;
    int day, month, year;
  } cases[] = {
      {"", BatchMode::kNone, true, true, DateMode::kToday, 5, 3, 2027},
      {"batch_mode = \"new\"\ninclude_print_date = \"false\"\nshow_price = \"false\"\ndate_mode = \"custom\"\n"
       "date_day = \"31\"\ndate_month = \"12\"\ndate_year = \"2032\"\n",
       BatchMode::kNew, false, false, DateMode::kCustom, 31, 12, 2032},
      {"batch_mode = \"existing\"\ninclude_print_date = \"FALSE\"\nshow_price = false\ndate_mode = \"Custom\"\n"
       "date_day = 7\ndate_month = 1\ndate_year = 2027\n",
       BatchMode::kExisting, true, false, DateMode::kToday, 7, 1, 2027},
      {"batch_mode = \"New\"\ndate_day = \"0\"\ndate_month = \"13\"\ndate_year = \"2026\"\n", BatchMode::kNone, true,
       true, DateMode::kToday, 5, 3, 2027},
      {"date_day = \"32\"\ndate_month = \"x\"\ndate_year = \"2033\"\n", BatchMode::kNone, true, true, DateMode::kToday,
       5, 3, 2027},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteConfig(std::string("[print]\n") + c.file);
    Make();
    EXPECT_EQ(Panel().batchMode(), c.batch);
    EXPECT_EQ(Panel().includePrintDate().Value, c.date);
    EXPECT_EQ(Panel().showPrice().Value, c.price);
    EXPECT_EQ(Panel().dateMode(), c.dateMode);
    EXPECT_EQ(Panel().dateDayStepper().Value, c.day);
    EXPECT_EQ(Panel().dateMonthStepper().Value, c.month);
    EXPECT_EQ(Panel().dateYearStepper().Value, c.year);
    // The year runs from the clock's year to five years later, 2027 to 2032, whatever was saved.
    // That is why a saved 2032 is kept while 2026 and 2033 are not.
    EXPECT_EQ(Panel().dateYearStepper().Min, 2027);
    EXPECT_EQ(Panel().dateYearStepper().Max, 2032);
  }
  EXPECT_EQ(Writes().Held(), 0u) << "reading writes nothing";
}

// Every change queues a write of its own, with no merging: the price switch, the Custom pill,
// three taps on Day and the print date switch make six. Day goes 5, 6, 7, 6, so the writes must
// run in order for the saved value to end at 6.
TEST_F(LabelScreenTest, EachChangeIsWrittenOnceInOrderOffTheFrame) {
  Make();
  ClickSwitchOf("Show price on label");
  Frame();
  EXPECT_EQ(Writes().Held(), 1u);
  Click("Custom");
  Frame();
  EXPECT_EQ(Writes().Held(), 2u) << "the pill; the steppers it shows write nothing until changed";
  ClickStepper("Day", "+");
  ClickStepper("Day", "+");
  ClickStepper("Day", "-");
  Frame();
  ClickSwitchOf("Include print date");  // hides the date rows
  // Drawing again with nothing changed must not queue a write, nor may hiding the date rows;
  // otherwise the count below would pass six.
  Frame();
  Frame();
  EXPECT_EQ(Writes().Held(), 6u);
  EXPECT_EQ(Saved("print.show_price"), "") << "nothing is written on the frame";

  RunWrites();
  EXPECT_EQ(Saved("print.show_price"), "false");
  EXPECT_EQ(Saved("print.date_mode"), "custom");
  EXPECT_EQ(Saved("print.date_day"), "6") << "the last of the stepper's values";
  EXPECT_EQ(Saved("print.include_print_date"), "false");
  EXPECT_EQ(Saved("print.date_month"), "") << "an unchanged stepper is not written";
  EXPECT_THAT(ConfigText(), ::testing::Not(::testing::HasSubstr("show_price")))
      << "the configuration keeps these choices for the run, out of the file";

  // A second screen built on the same provider reads back what the first one wrote. It has to be
  // the same provider, because the file holds none of it.
  Build(cfg_);
  EXPECT_FALSE(Panel().showPrice().Value);
  EXPECT_FALSE(Panel().includePrintDate().Value);
  EXPECT_EQ(Panel().dateMode(), DateMode::kCustom);
  EXPECT_EQ(Panel().dateDayStepper().Value, 6);

  // A write that fails is logged; the control keeps its value.
  WithoutConfigFolder([&] {
    // The price was off, so this tap turns it on. The failed write does not turn it back off: the
    // screen goes on with what staff chose, and only the log tells of the failure.
    ClickSwitchOf("Show price on label");
    Frame();
    RunWrites();
  });
  EXPECT_TRUE(Panel().showPrice().Value);
  EXPECT_TRUE(Log().Has("persist toggle"));
}

// The controls still work for the open screen, so the price goes from off to on, but nothing is
// queued at all. The screen has to find out that the configuration is read-only before it queues,
// not from a write that fails.
TEST_F(LabelScreenTest, AReadOnlyConfigurationTakesNoWrites) {
  MakeReadOnly({{"print.show_price", std::string("false")}});
  EXPECT_FALSE(Panel().showPrice().Value);
  ClickSwitchOf("Show price on label");
  Click("Custom");
  Frame();
  EXPECT_TRUE(Panel().showPrice().Value);
  EXPECT_EQ(Writes().Held(), 0u);
}

// A printer set up for "both" counts as a label printer and a receipt one does not, so Counter is
// left out. The list runs by name, not by ID or order of adding: Back (P3) comes before Shelf
// (P1), and the first entry is the one chosen.
TEST_F(LabelScreenTest, ThePrinterListShowsLabelPrintersAndKeepsItThroughAFailedLoad) {
  AddLabelPrinter("P1", "Shelf", "label");
  AddLabelPrinter("P2", "Counter", "receipt");
  AddLabelPrinter("P3", "Back", "both");
  Make();
  EXPECT_EQ(Tasks().Held(), 1u) << "the first frame loads, off the frame";
  Settle();
  EXPECT_EQ(Panel().printerDropdown().Items, (std::vector<std::string>{"Back", "Shelf"}));
  EXPECT_EQ(Panel().printerDropdown().Selected, 0);
  EXPECT_EQ(Panel().printerDropdown().Label, "Printer");

  // Of two loads, the one started last wins, whichever ends first.
  Click("Refresh");
  Exec("DELETE FROM printers WHERE id = 'P3'");
  Panel().Refresh();
  ASSERT_EQ(Tasks().Held(), 2u);
  Tasks().RunAt(1);
  Tasks().RunAll();
  Frame();
  EXPECT_EQ(Panel().printerDropdown().Items, (std::vector<std::string>{"Shelf"}));

  // Without the table the load fails. The list then keeps the entries of the last good load
  // instead of going empty.
  Exec("DROP TABLE printers");
  Click("Refresh");
  Settle();
  EXPECT_EQ(Panel().printerDropdown().Items, (std::vector<std::string>{"Shelf"}));
  EXPECT_TRUE(Log().Has("failed to load printers"));
}

// The screen's share of the narrow windows a till runs in (the window less
// the expanded sidebar, its rule and the screen's 24 dp margins), tall
// enough for the whole form: the custom date's steppers show whole across.
TEST_F(LabelScreenTest, TheCustomDateFitsANarrowWindow) {
  // True when the text is drawn at least once and each drawing of it lies, left to right, inside
  // its clip and within the window's right edge. A text that is not drawn counts as a failure,
  // since all_of alone would accept an empty list. Height is not checked.
  const auto whole = [&](std::string_view text) {
    const std::vector<toolkit::DrawnItem> drawn = Texts(text);
    return !drawn.empty() && std::all_of(drawn.begin(), drawn.end(), [&](const toolkit::DrawnItem& item) {
      return item.rect.x0 >= item.clip.x0 && item.rect.x1 <= item.clip.x1 && item.rect.x1 <= ui_->SizePx().x;
    });
  };
  // The widths come to 703 and 959.
  for (int width : {1024 - 273 - 48, 1280 - 273 - 48}) {
    SCOPED_TRACE(width);
    ui_->SetSize({width, 1600});
    Make();
    Settle();
    Click("Custom");
    Frame();
    for (const char* text : {"Day", "Month", "Year", "2027"}) EXPECT_TRUE(whole(text)) << text;
    ClickStepper("Year", "+");
    EXPECT_TRUE(whole("2028")) << "the year's + is there to tap";
  }
}

// All the errors show at once rather than one at a time, and a form with errors makes no job.
TEST_F(LabelScreenTest, ValidationShowsFieldErrorsAndTheSummary) {
  AddLabelPrinter("P1", "Shelf", "label");
  Make();
  Settle();
  Type("Price", "12abc");
  // The type comes first because the Barcode Value field is drawn only once a barcode type is
  // chosen.
  Choose("None", "EAN-13");
  Type("Barcode Value", "12345");
  Click("Print");
  Settle();
  EXPECT_TRUE(Shows("Product name is required"));
  EXPECT_TRUE(Shows("Invalid price"));
  EXPECT_TRUE(Shows("EAN-13 requires 12 or 13 digits"));
  EXPECT_TRUE(Shows("Please fix the errors above"));
  EXPECT_TRUE(Panel().statusErr());
  EXPECT_EQ(Column("SELECT id FROM print_jobs").size(), 0u);

  // With the fields right, the errors go and the print goes out.
  Type("Product Name", "Honey");
  Type("Price", "1250");
  // Twelve digits are enough for EAN-13; the five typed earlier were not.
  Type("Barcode Value", "123456789012");
  Click("Print");
  Settle();
  EXPECT_FALSE(Shows("Product name is required"));
  EXPECT_FALSE(Shows("Invalid price"));
  EXPECT_FALSE(Shows("EAN-13 requires 12 or 13 digits"));
  EXPECT_EQ(Column("SELECT id FROM print_jobs").size(), 1u);
}

// Print waits for a label printer and says why it cannot run: a tap on it
// then neither checks the form nor makes a job.
TEST_F(LabelScreenTest, PrintStaysOffWithItsReasonUntilAPrinterIsChosen) {
  // The order of the cases matters: both run on one database, so the case without a printer has to
  // come before the printer is added. Its job count of 0 also lets the second case expect exactly
  // 1.
  struct Case {
    const char* name;
    bool printer;
    std::size_t jobs;
  } cases[] = {{"no label printer", false, 0}, {"a label printer", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.printer) AddLabelPrinter("P1", "Shelf", "label");
    Make();
    Settle();
    Type("Product Name", "Honey");
    Type("Price", "1250");
    EXPECT_EQ(Shows("Add a label printer under Printers to print"), !c.printer);
    // This other reason shows in neither case: with no printer the first message stands in its
    // place, and once there is one, the list picks it by itself.
    EXPECT_FALSE(Shows("Choose a printer to print"));
    Click("Print");
    Settle();
    EXPECT_EQ(Column("SELECT id FROM print_jobs").size(), c.jobs);
    EXPECT_EQ(Panel().statusMsg().empty(), !c.printer) << "the form is checked only once Print runs";
  }
}

// Follows one form into its job row: the copies go from 1 to 3 with two taps, the printer's size
// and resolution go into label_spec with the layout, and the formatted texts go into the payload.
TEST_F(LabelScreenTest, APrintSubmitsTheFormAsOneJob) {
  AddLabelPrinter("P1", "Shelf", "label", 50.8, 25.4, 300);
  Make();
  Settle();
  // The spaces around the name are trimmed before it is stored: the payload below holds "Honey"
  // with the quotes right against it.
  Type("Product Name", " Honey ");
  Choose("NGN", "USD");
  Type("Price", "1250");
  Choose("Column", "Side-by-Side");
  ClickStepper("Copies:", "+");
  ClickStepper("Copies:", "+");
  Click("Print");
  EXPECT_EQ(Tasks().Held(), 1u) << "the print runs off the frame";
  Settle();
  EXPECT_EQ(Panel().statusMsg(), "Printing 3 labels...");
  EXPECT_FALSE(Panel().statusErr());

  // The key is "ui-" and the wall time in nanoseconds. The clock has not moved since the tap, so
  // it can be worked out again here.
  const std::string key = fmt::format("ui-{}", duration_cast<nanoseconds>(Wall().Now().time_since_epoch()).count());
  EXPECT_EQ(Column("SELECT idempotency_key || ' ' || printer_id || ' ' || copies || ' ' || item_type || ' ' || "
                   "IFNULL(item_public_id, '-') || ' ' || IFNULL(batch_id, '-') || ' ' || IFNULL(print_date, '-') "
                   "FROM print_jobs"),
            (std::vector<std::string>{key + " P1 3 manual - - 05-03-27"}));
  EXPECT_THAT(
      Column("SELECT label_spec FROM print_jobs"),
      ::testing::ElementsAre(::testing::AllOf(::testing::HasSubstr("50.8"), ::testing::HasSubstr("25.4"),
                                              ::testing::HasSubstr("300"), ::testing::HasSubstr("\"sidebyside\""))));
  EXPECT_THAT(
      Column("SELECT payload FROM print_jobs"),
      ::testing::ElementsAre(::testing::AllOf(::testing::HasSubstr("\"Honey\""), ::testing::HasSubstr("$1,250.00"),
                                              ::testing::HasSubstr("05-03-27"))));

  Click("Print");
  Settle();
  EXPECT_EQ(Panel().statusMsg(), "Already submitted (duplicate)") << "the same instant gives the same key";

  // A new time gives a new key, so this print is a job of its own. With the date switched off its
  // print_date is null, shown as "-". The two rows below also show that the duplicate added none.
  Wall().Advance(1s);
  ClickSwitchOf("Include print date");
  Frame();
  Click("Print");
  Settle();
  EXPECT_EQ(Column("SELECT IFNULL(print_date, '-') FROM print_jobs ORDER BY created_at, rowid"),
            (std::vector<std::string>{"05-03-27", "-"}));
}

// A price is required only in Product and Manual mode, and only while it is to be shown. Material
// and asset labels print without one even with the price switched on.
TEST_F(LabelScreenTest, ThePrintChecksThePriceAndCarriesTheItemByMode) {
  AddLabelPrinter("P1", "Shelf", "label");
  const std::vector<print::Printer> printers = repo_->ListByType(ctx_, "label").value();
  const year_month_day today{2027y, March, 5d};
  // The last case asks for index 3 in a list of one printer, which counts as no printer chosen
  // rather than reading past the end.
  const struct {
    LabelMode mode;
    const char* item;
    bool showPrice;
    const char* price;
    int printer;
    const char* status;
    const char* job;  // item type and ID; empty: no job
  } cases[] = {
      {LabelMode::kProduct, "P-1", true, "", 0, "Please fix the errors above", ""},
      {LabelMode::kProduct, "P-1", true, "5", 0, "Printing 1 label...", "product P-1"},
      {LabelMode::kProduct, "P-1", false, "", 0, "Printing 1 label...", "product P-1"},
      {LabelMode::kMaterial, "42", true, "", 0, "Printing 1 label...", "material 42"},
      {LabelMode::kAsset, "A-9", true, "", 0, "Printing 1 label...", "asset A-9"},
      {LabelMode::kManual, "", true, "", 0, "Please fix the errors above", ""},
      {LabelMode::kManual, "", false, "", 0, "Printing 1 label...", "manual -"},
      {LabelMode::kManual, "", false, "", 3, "No printer selected", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    // Each case gets its own second and so its own key. Without that, a later case would be taken
    // for a duplicate, and the lookup by key below could not tell one case's job from another's.
    const clock::SystemTime at = kNow + seconds(++n);
    LabelPrintRequest request{.mode = c.mode,
                              .form = {.productName = "Honey", .price = c.price, .showPrice = c.showPrice},
                              .printers = printers,
                              .printer = c.printer,
                              .itemPublicID = c.item};
    const LabelPrintOutcome outcome = RunLabelPrint(*spooler_, request, at, today, nullptr);
    EXPECT_EQ(outcome.status.text, c.status);
    const std::string key = fmt::format("ui-{}", duration_cast<nanoseconds>(at.time_since_epoch()).count());
    const std::vector<std::string> jobs = Column(
        "SELECT item_type || ' ' || IFNULL(item_public_id, '-') FROM print_jobs WHERE idempotency_key = '" + key + "'");
    EXPECT_EQ(jobs, std::string_view(c.job).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.job});
  }
}

TEST_F(LabelScreenTest, ANewBatchIsMadeBeforeThePrintAndPrintedOnIt) {
  AddLabelPrinter("P1", "Shelf", "label");
  const year_month_day today{2027y, March, 5d};
  LabelPrintRequest request{.mode = LabelMode::kProduct,
                            .form = {.productName = "Honey", .price = "5"},
                            .printers = repo_->ListByType(ctx_, "label").value(),
                            .printer = 0,
                            .batchMode = BatchMode::kNew,
                            .batches = {{.ID = "old", .BatchNumber = "OLD"}},
                            .batch = 0,
                            .draftBatch = true};
  // When the batch cannot be made the print stops there, with the cause in the status, instead of
  // going out without its batch.
  const LabelPrintOutcome refused =
      RunLabelPrint(*spooler_, request, kNow, today,
                    [](const LabelPrintRequest&) -> Result<connect::LocalBatch> { return Fail("offline"); });
  EXPECT_EQ(refused.status.text, "Failed to create batch: offline");
  EXPECT_TRUE(refused.status.failure);

  // This uses the same time, and so the same key, as the refused print. "Printing 1 label..."
  // rather than the duplicate message shows that the refusal left no job behind.
  const LabelPrintOutcome made = RunLabelPrint(*spooler_, request, kNow, today, [](const LabelPrintRequest&) {
    return Result<connect::LocalBatch>(connect::LocalBatch{.ID = "b-1", .BatchNumber = "E-270305-0001"});
  });
  EXPECT_EQ(made.status.text, "Printing 1 label...");
  ASSERT_TRUE(made.batches);
  // The outcome's list holds the new batch alone; OLD from the request is not in it.
  ASSERT_EQ(made.batches->size(), 1u);
  EXPECT_EQ(made.batches->front().ID, "b-1");
  EXPECT_THAT(
      Column("SELECT batch_id || ' ' || payload FROM print_jobs"),
      ::testing::ElementsAre(::testing::AllOf(::testing::StartsWith("b-1 "), ::testing::HasSubstr("E-270305-0001"))));

  // Without a way to make one, a new batch prints as none.
  const LabelPrintOutcome without = RunLabelPrint(*spooler_, request, kNow + 1s, today, nullptr);
  EXPECT_EQ(without.status.text, "Printing 1 label...");
  EXPECT_EQ(Column("SELECT IFNULL(batch_id, '-') FROM print_jobs ORDER BY rowid"),
            (std::vector<std::string>{"b-1", "-"}));
}

// Job events reach the status line on the next frame, so each one is followed by Frame(). An event
// is matched by job ID against the last print submitted.
TEST_F(LabelScreenTest, OnlyTheLatestSubmissionIsFollowed) {
  AddLabelPrinter("P1", "Shelf", "label");
  Make();
  Settle();
  Type("Product Name", "Honey");
  Type("Price", "5");
  Click("Print");
  Settle();
  const std::vector<std::string> first = Column("SELECT id FROM print_jobs");
  ASSERT_EQ(first.size(), 1u);
  // Without this the second tap would repeat the first key and be turned away as a duplicate,
  // leaving no second job to follow.
  Wall().Advance(1s);
  Click("Print");
  Settle();
  EXPECT_EQ(Panel().statusMsg(), "Printing 1 label...");
  const std::string second = Column("SELECT id FROM print_jobs WHERE id != '" + first[0] + "'").at(0);

  JobEvent(print::kPrintJobRetrying, {.JobID = first[0], .Status = "retrying", .Attempts = 2});
  Frame();
  EXPECT_EQ(Panel().statusMsg(), "Printing 1 label...") << "an event of the earlier print";
  JobEvent(print::kPrintJobRetrying, {.JobID = second, .Status = "retrying", .Attempts = 2});
  Frame();
  EXPECT_EQ(Panel().statusMsg(), "Retrying (attempt 2)...");
  // The event carries no error text, so the status falls back to "unknown error".
  JobEvent(print::kPrintJobFailed, {.JobID = second, .Status = "failed"});
  Frame();
  EXPECT_EQ(Panel().statusMsg(), "Print failed: unknown error");
  EXPECT_TRUE(Panel().statusErr());
  // A failure does not end the following: a later event of the same job still replaces the message
  // and clears the error.
  JobEvent(print::kPrintJobPrinted, {.JobID = second, .Status = "printed"});
  Frame();
  EXPECT_EQ(Panel().statusMsg(), "Submitted 1 label to the printer queue");
  EXPECT_FALSE(Panel().statusErr());
}

// Clearing splits the screen in two: the label's own fields, the layout, the copies and the status
// go back to their start, while the price switch, the date mode and the printer stay as set.
TEST_F(LabelScreenTest, ClearFormResetsTheLabelAndKeepsTheChoices) {
  AddLabelPrinter("P1", "A", "label");
  AddLabelPrinter("P2", "B", "label");
  Make();
  Settle();
  Type("Product Name", "Honey");
  Choose("NGN", "GBP");
  Type("Price", "77");
  Type("Label Title", "Title");
  Type("Label Description", "Text");
  Choose("None", "QR");
  Type("Barcode Value", "x");
  Choose("Column", "Side-by-Side");
  Choose("A", "B");
  ClickStepper("Copies:", "+");
  ClickSwitchOf("Show price on label");
  Click("Custom");
  // Printing first puts a message in the status line, so that there is one for Clear Form to
  // remove.
  Click("Print");
  Settle();
  ASSERT_FALSE(Panel().statusMsg().empty());

  Click("Clear Form");
  Frame();
  for (std::string_view text : {"Honey", "77", "Title", "Text", "x", "GBP", "QR", "Side-by-Side"}) {
    EXPECT_FALSE(Shows(text)) << text;
  }
  EXPECT_FALSE(Shows("Barcode Value"));
  EXPECT_EQ(Panel().layoutDropdown().Selected, 0);
  EXPECT_EQ(Panel().copyStepper().Value, 1);
  EXPECT_EQ(Panel().statusMsg(), "");
  EXPECT_FALSE(Panel().showPrice().Value);
  EXPECT_EQ(Panel().dateMode(), DateMode::kCustom);
  // Index 1 is printer B, chosen above in place of the first entry, A.
  EXPECT_EQ(Panel().printerDropdown().Selected, 1);
}

}  // namespace
}  // namespace qb::print_panels
