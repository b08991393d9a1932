/*
 * Drives the Printers screen through a headless window and judges it by what was drawn: a test
 * finds a text, clicks its middle and draws the next frame. Background work waits in tasks_ until
 * RunAll, so a test can look at the screen between the start of some work and its result. Stored
 * rows, published events and the number of held tasks show the effects that drawing can't. A
 * second fixture repeats the setting with a CUPS scheduler and queues of its own, for discovery
 * and test prints.
 */
#include "internal/ui/panels/print/printers/printers_panel.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "internal/events/testing/recording_bus.h"
#include "internal/modules/print/drivers/cups_driver.h"
#include "internal/modules/print/drivers/testing/cups_scheduler.h"
#include "internal/modules/print/drivers/topics.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/service/print_service.h"
#include "internal/modules/print/testing/database.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::print_panels {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using toolkit::DrawnItem;

// Written out instead of taken from the palette, so a change to the success or failure colour
// fails these tests.
constexpr toolkit::Color kGreen = toolkit::Rgb(0x10B981);
constexpr toolkit::Color kRed = toolkit::Rgb(0xEF4444);

class PrintersPanelTest : public print::testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Discovery and test prints reach no scheduler unless a test names one.
    env_.Set("CUPS_SERVER", "127.0.0.1:1");
    repo_ = std::make_shared<print::PrinterRepo>(*db_, clock_);
    // The scheduler's address is already set by now, so a test without a scheduler of its own gets
    // failures from discovery and test prints that it can rely on.
    service_ = std::make_unique<print::service::PrintService>(cups_, *repo_, *bus_, logging::Discard(), 0ms, clock_);
  }
  // The panel holds plain pointers to the service, the window and the task runner, so it is
  // dropped before them.
  void TearDown() override { panel_.reset(); }

  PrintersPanel& Panel() {
    // Built on first use, which lets a test store rows or change the environment before the panel
    // exists.
    if (!panel_) {
      panel_ = NewPrintersPanel({.printService = service_.get(),
                                 .printerRepo = repo_,
                                 .bus = bus_,
                                 .window = ui_.get(),
                                 .tasks = &tasks_,
                                 .logger = log_.Logger()});
    }
    return *panel_;
  }
  void Frame() {
    // One frame applies results that are ready, takes the input queued since the last one and
    // draws. A test therefore needs a frame after each input before it can see the effect.
    auto frame = ui_->Frame([&](toolkit::Context& ctx) { Panel().Layout(ctx, ui_->theme()); });
    ASSERT_TRUE(frame) << frame.error().Message();
  }
  // A frame, the work it started, and the frame that applies the outcome.
  void Show() {
    Frame();
    tasks_.RunAll();
    Frame();
  }
  // Copies items of the last recorded frame in drawing order, so a loop over them may click or
  // draw further frames. The other helpers rely on that order.
  std::vector<DrawnItem> Items(DrawnItem::Kind kind) const {
    std::vector<DrawnItem> found;
    for (const DrawnItem& item : ui_->Record().items) {
      if (item.kind == kind) found.push_back(item);
    }
    return found;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const DrawnItem& item : Items(DrawnItem::Kind::kText)) texts.push_back(item.text);
    return texts;
  }
  std::optional<DrawnItem> TextItem(std::string_view text, int nth = 0) const {
    for (const DrawnItem& item : Items(DrawnItem::Kind::kText)) {
      // The whole text must match. The count goes down only on a match, so nth 0 is the first such
      // text drawn and nth 1 the second.
      if (item.text == text && nth-- == 0) return item;
    }
    return std::nullopt;
  }
  bool Shows(std::string_view text) const { return TextItem(text).has_value(); }
  static toolkit::Point Middle(const toolkit::Rect& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }
  // Clicks the nth text drawn so, and draws the frame that takes the click.
  void Click(std::string_view text, int nth = 0) {
    auto item = TextItem(text, nth);
    ASSERT_TRUE(item) << "no text " << text << " #" << nth;
    // The position comes from the last frame drawn, so the text must already be on screen.
    ui_->Click(Middle(item->rect));
    Frame();
  }
  // Replaces the text of the field captioned `label`.
  void Type(std::string_view label, const std::string& text) {
    auto caption = TextItem(label);
    // The required mark is part of the caption, so "Friendly Name" also finds "Friendly Name *".
    if (!caption) caption = TextItem(std::string(label) + " *");  // the required mark
    ASSERT_TRUE(caption) << "no field " << label;
    std::optional<DrawnItem> box;
    for (const DrawnItem& ring : Items(DrawnItem::Kind::kRing)) {
      // The field's box is the first ring that starts at or below the caption's lower edge and
      // spans the caption's left edge, which rules out a neighbouring column.
      if (ring.rect.y0 >= caption->rect.y1 && ring.rect.x0 <= caption->rect.x0 && ring.rect.x1 > caption->rect.x0) {
        box = ring;
        break;
      }
    }
    ASSERT_TRUE(box) << "no box under " << label;
    // A little inside the box's upper left corner, so the click gives the field the focus.
    ui_->Click({box->rect.x0 + 20, box->rect.y0 + 20});
    Frame();
    // Select all and Backspace remove the old text; typing alone would add to a prefilled field.
    ui_->Key(toolkit::Key::kCharacter, toolkit::kCtrl, U'a');
    ui_->Key(toolkit::Key::kBackspace);
    Frame();
    // An empty text leaves the field cleared.
    if (!text.empty()) ui_->Text(text);
    Frame();
  }
  // Opens the dropdown showing `current` and picks `item`.
  void Choose(std::string_view current, std::string_view item) {
    Click(current);
    for (const DrawnItem& row : Items(DrawnItem::Kind::kText)) {
      // Deferred items are the rows of the open dropdown. Without that test, the trigger or a card
      // showing the same word could be taken for the row.
      if (row.deferred && row.text == item) {
        ui_->Click(Middle(row.rect));
        Frame();
        return;
      }
    }
    FAIL() << "no item " << item;
  }
  // The status dots of the cards, in order.
  std::vector<toolkit::Color> Dots() const {
    std::vector<toolkit::Color> dots;
    for (const DrawnItem& fill : Items(DrawnItem::Kind::kRoundedFill)) {
      // Dots are recognised by size alone: the card draws them 10 by 10, and another rounded fill
      // of that size would be counted too.
      if (fill.rect.x1 - fill.rect.x0 == 10 && fill.rect.y1 - fill.rect.y0 == 10) dots.push_back(fill.color);
    }
    return dots;
  }
  std::size_t Published() const {
    return static_cast<std::size_t>(std::ranges::count(bus_->All(), print::kPrinterConfigChanged.Key(), &events::Event::Type));
  }
  void StatusEvent(const std::string& printer) {
    // Goes through the bus, so the panel's own subscription runs. The panel doesn't look at which
    // printer the event names.
    ASSERT_TRUE(events::Publish(*bus_, ctx_, print::kPrinterStatusChanged, print::PrinterStatusEvent{printer, {}}));
  }
  // Status, default flag and last error are left to the table's defaults; a test that needs others
  // updates the row afterwards.
  void AddStored(const std::string& id, const std::string& name, const std::string& type, double width = 60,
                 double height = 40, int dpi = 203, const std::string& layout = "column") {
    Exec("INSERT INTO printers (id, name, address, printer_type, label_width_mm, label_height_mm, dpi, "
         "default_layout) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
         id, name, name + "_Queue", type, width, height, dpi, layout);
  }
  std::vector<std::string> Profiles() {
    return Column("SELECT key || ' ' || value FROM settings WHERE key LIKE 'receipt_printer:%' ORDER BY key");
  }

  // Tall enough that the tests reach forms and cards without scrolling.
  std::unique_ptr<toolkit::testing::Headless> ui_ = toolkit::testing::Headless::New({.sizeDp = {1000, 3000}});
  shell::testing::HeldTasks tasks_;
  testsupport::CapturedLog log_;
  std::shared_ptr<events::testing::RecordingBus> bus_ = std::make_shared<events::testing::RecordingBus>();
  std::shared_ptr<print::CUPSDriver> cups_ = print::NewCUPSDriver(logging::Discard(), clock_);
  std::shared_ptr<print::PrinterRepo> repo_;
  std::unique_ptr<print::service::PrintService> service_;
  std::shared_ptr<PrintersPanel> panel_;
};

TEST_F(PrintersPanelTest, IsThePrintersScreenAndLoadsOnItsFirstFrame) {
  EXPECT_EQ(Panel().ID(), "printers");
  EXPECT_EQ(Panel().Title(), "Printers");
  EXPECT_EQ(Panel().Icon(), "print");
  EXPECT_EQ(tasks_.Held(), 0u) << "construction loads nothing";
  Frame();
  EXPECT_EQ(tasks_.Held(), 1u) << "the first frame loads off the frame thread";
  tasks_.RunAll();
  Frame();
  EXPECT_EQ(tasks_.Held(), 0u) << "and only the first";
  for (std::string_view text : {"PRINT HARDWARE", "Printers", "Configure local and server-backed output devices.",
                                "Refresh", "Add printer",
                                "No printers configured. Click \"Add printer\" to get started."}) {
    EXPECT_TRUE(Shows(text)) << text;
  }
  // The row goes straight into the table with no event, so the panel can't know of it until
  // something asks for a reload.
  AddStored("P1", "Shelf", "label");
  Show();
  EXPECT_FALSE(Shows("Shelf")) << "the list changes only by its reloads";
  Panel().Refresh();
  Show();
  EXPECT_TRUE(Shows("Shelf"));
  EXPECT_FALSE(Shows("No printers configured. Click \"Add printer\" to get started."));
}

// The empty list's line names the button that adds a printer as it reads.
TEST_F(PrintersPanelTest, TheEmptyListNamesTheAddButtonByItsLabel) {
  Show();
  const std::vector<std::string> texts = Texts();
  auto line = std::ranges::find_if(texts, [](const std::string& t) { return t.starts_with("No printers configured."); });
  ASSERT_NE(line, texts.end());
  // Takes the words between the two quotation marks and clicks the button of that name, so
  // relabelling the button without the line, or the line without the button, fails here.
  const std::size_t open = line->find('"');
  const std::size_t close = line->find('"', open + 1);
  ASSERT_NE(close, std::string::npos) << *line;
  Click(line->substr(open + 1, close - open - 1));
  EXPECT_TRUE(Shows("Friendly Name *")) << "the button it names opens the form";
}

TEST_F(PrintersPanelTest, CardsShowStatusSizeTypeAndLastError) {
  // Cards are ordered by name, and the leading letters fix that order for the comparison of the
  // dots below.
  AddStored("P1", "A label", "label", 50.8, 25.4, 300, "sidebyside");
  AddStored("P2", "B receipt", "receipt", 0, 0, 0);
  AddStored("P3", "C both", "both", 60, 40, 203);
  // An unknown type is shown as stored, capitalized, and is treated like a label printer with size
  // and layout.
  AddStored("P4", "D odd", "zebra", 100, 150, 203);
  Exec("UPDATE printers SET status = 'online' WHERE id IN ('P1', 'P2')");
  Exec("UPDATE printers SET status = 'offline', last_error = 'paper out' WHERE id = 'P3'");
  // P4 is in none of the updates and so shows what the default status looks like.
  Exec("UPDATE printers SET is_default = 1 WHERE id IN ('P2', 'P3')");
  Show();

  struct Case {
    std::string name, size, typeLine, lastError;
    toolkit::Color dot;
  };
  const Case cases[] = {
      {"A label", "51\u00d725mm  300 DPI", "Label  |  Sidebyside layout", "", kGreen},
      {"B receipt", "", "Receipt  |  Default", "", kGreen},
      {"C both", "60\u00d740mm  203 DPI", "Both  |  Column layout  |  Default", "Last error: paper out", kRed},
      {"D odd", "100\u00d7150mm  203 DPI", "Zebra  |  Column layout", "", kRed},
  };
  const std::vector<std::string> texts = Texts();
  std::vector<toolkit::Color> dots;
  for (const Case& c : cases) {
    auto name = std::ranges::find(texts, c.name);
    ASSERT_NE(name, texts.end()) << c.name;
    // The texts of a card follow its name in drawing order: size if any, type line, last error if
    // any. "C both" has all three, so the slice runs from name + 1 to name + 4; "B receipt" has
    // the type line alone and ends at name + 2.
    std::vector<std::string> card(name + 1, name + (c.size.empty() ? 1 : 2) + (c.lastError.empty() ? 1 : 2));
    std::vector<std::string> want;
    if (!c.size.empty()) want.push_back(c.size);
    want.push_back(c.typeLine);
    if (!c.lastError.empty()) want.push_back(c.lastError);
    EXPECT_EQ(card, want) << c.name;
    dots.push_back(c.dot);
  }
  EXPECT_EQ(Dots(), dots) << "unknown and offline are red; only online is green";
  ASSERT_TRUE(TextItem("Last error: paper out"));
  EXPECT_EQ(TextItem("Last error: paper out")->color, kRed);
  // One button for each card, whatever its type or status.
  EXPECT_EQ(std::ranges::count(texts, "Test Print"), 4);
}

TEST_F(PrintersPanelTest, AStatusEventReloadsAndKeepsTheFormsAndTheStatusLine) {
  AddStored("P1", "Shelf", "label");
  Show();
  Click("Add printer");
  Type("Friendly Name", "Half typed");
  // No sizes were typed for a label printer, so the save is refused and leaves field errors for
  // the reload to keep.
  Click("Save");
  Show();
  ASSERT_TRUE(Shows("Label width is required"));
  Click("Delete");  // the confirmation opens beside the form
  ASSERT_TRUE(Shows("Delete \"Shelf\"? Pending jobs for this printer will fail."));
  ASSERT_THAT(Texts(), Contains(HasSubstr("Discovery failed: ")));
  // Fails because no scheduler answers, which puts a message in the status line for the reload to
  // keep.
  Click("Test Print");
  tasks_.RunAll();
  Frame();
  ASSERT_THAT(Texts(), Contains(HasSubstr("Test print failed: ")));

  // Both name and status change behind the panel's back, so the later checks can tell new data
  // from old.
  Exec("UPDATE printers SET status = 'online', name = 'Shelf 2' WHERE id = 'P1'");
  const std::uint64_t reads = Panel().ListReads();
  StatusEvent("P1");
  // The second event comes before the first one's read has run, and it names a printer that isn't
  // in the list.
  StatusEvent("other");
  Show();
  EXPECT_EQ(Panel().ListReads(), reads + 1) << "the events coalesce into one read";
  EXPECT_TRUE(Shows("Shelf 2"));
  EXPECT_EQ(Dots(), std::vector<toolkit::Color>{kGreen});
  EXPECT_TRUE(Shows("Add Printer"));
  EXPECT_TRUE(Shows("Label width is required"));
  // The confirmation holds the printer's ID, so its question follows the new name.
  EXPECT_TRUE(Shows("Delete \"Shelf 2\"? Pending jobs for this printer will fail."));
  EXPECT_THAT(Texts(), Contains(HasSubstr("Test print failed: ")));
}

TEST_F(PrintersPanelTest, RefreshEmptiesTheStatusLineAndTheHeadersRefreshKeepsIt) {
  AddStored("P1", "Shelf", "label");
  Show();
  Click("Delete");
  // The printer goes while its confirmation is open, and the event makes the panel notice.
  Exec("DELETE FROM printers");
  StatusEvent("P1");
  Show();
  ASSERT_TRUE(Shows("Delete \"this printer\"? Pending jobs for this printer will fail."));
  Click("Delete");  // the confirmation's, for a printer no longer shown
  // The lookup fails in the panel itself, so no deletion is handed to the task runner.
  EXPECT_EQ(tasks_.Held(), 0u);
  EXPECT_FALSE(Shows("Delete \"this printer\"? Pending jobs for this printer will fail."));
  ASSERT_TRUE(Shows("That printer is no longer available"));
  EXPECT_EQ(TextItem("That printer is no longer available")->color, kRed);

  // The button only reloads the list; the message must outlast it.
  Click("Refresh");
  Show();
  EXPECT_TRUE(Shows("That printer is no longer available"));
  EXPECT_FALSE(Shows("Shelf"));
  Panel().Refresh();
  // One frame is enough, because Refresh empties the status when it is called and doesn't wait for
  // the read.
  Frame();
  EXPECT_FALSE(Shows("That printer is no longer available"));
}

TEST_F(PrintersPanelTest, DeletionConfirmedOrFailed) {
  AddStored("P1", "Shelf", "label");
  AddStored("P2", "Till", "receipt");
  Show();
  // With no confirmation open the buttons belong to the cards in name order: 0 is Shelf and 1 is
  // Till.
  Click("Delete", 1);
  EXPECT_TRUE(Shows("Delete \"Till\"? Pending jobs for this printer will fail."));
  Click("Cancel");
  EXPECT_FALSE(Shows("Delete \"Till\"? Pending jobs for this printer will fail."));

  // A printer with label jobs cannot be deleted: the confirmation stays.
  AddLabelJob("J1", "P1", clock_.Now());
  // Shelf now has a label job. This click opens its confirmation.
  Click("Delete");
  Click("Delete");  // the confirmation's, drawn above the cards
  Show();
  ASSERT_THAT(Texts(), Contains(HasSubstr("Failed to delete: ")));
  EXPECT_TRUE(Shows("Delete \"Shelf\"? Pending jobs for this printer will fail."));
  EXPECT_TRUE(Shows("Shelf"));

  // The failed confirmation is still open and holds button 0, Shelf's card has 1 and Till's 2.
  // Clicking another card's button moves the open question to that printer.
  Click("Delete", 2);  // now Till's card
  EXPECT_TRUE(Shows("Delete \"Till\"? Pending jobs for this printer will fail."));
  Click("Delete");
  Show();
  EXPECT_TRUE(Shows("Deleted \"Till\""));
  EXPECT_EQ(TextItem("Deleted \"Till\"")->color, kGreen);
  // Texts are compared whole, so the message that quotes the name doesn't count as the card.
  EXPECT_FALSE(Shows("Till"));
  EXPECT_THAT(Texts(), Not(Contains(HasSubstr("Pending jobs"))));
  EXPECT_EQ(Column("SELECT id FROM printers"), std::vector<std::string>{"P1"});
  EXPECT_EQ(Published(), 0u) << "deleting publishes nothing";
}

TEST_F(PrintersPanelTest, AddSavesTheFormsValuesAndKeepsThemForTheNextOpening) {
  Show();
  Click("Add printer");
  Frame();
  EXPECT_FALSE(Shows("No printers configured. Click \"Add printer\" to get started."));
  EXPECT_TRUE(Shows("Friendly Name *"));
  EXPECT_FALSE(Shows("Receipt printable width (mm)")) << "a label printer has no receipt fields";
  // The dropdown is found by the choice it shows, which is "Label" in a fresh form.
  Choose("Label", "Both");
  EXPECT_TRUE(Shows("Receipt printable width (mm)"));
  Type("Friendly Name", "Counter");
  Type("Label Width (mm)", "58");
  Type("Label Height (mm)", "40");
  Type("DPI", "203");
  Type("Receipt printable width (mm)", "48");
  Click("Save");
  Show();
  EXPECT_TRUE(Shows("Printer added"));
  EXPECT_FALSE(Shows("Friendly Name *")) << "the form closed";
  EXPECT_TRUE(Shows("Counter"));
  EXPECT_EQ(Published(), 1u);
  // The ID is new on each run, so the profile's key has to be built from the stored row.
  const std::vector<std::string> ids = Column("SELECT id FROM printers");
  ASSERT_EQ(ids.size(), 1u);
  // Only the width of 48 was typed; the resolution of 300 and the margin of 3 are the texts the
  // constructor put into the form.
  EXPECT_EQ(Profiles(), std::vector<std::string>{"receipt_printer:" + ids[0] +
                                                 R"( {"PaperWidthMM":80,"PrintableWidthMM":48,"DPI":300,"MarginMM":3,"LogoMaxHeightMM":15})"})
      << "the default profile's resolution and margin were prefilled";

  Click("Add printer");
  Frame();
  ASSERT_TRUE(TextItem("Friendly Name *"));
  // The first "Counter" is the form's field, drawn above the cards; a second one proves that the
  // field and the card both show it.
  EXPECT_TRUE(TextItem("Counter", 1)) << "the add form keeps its inputs";
  EXPECT_TRUE(Shows("48"));
}

TEST_F(PrintersPanelTest, EnterSavesFromTheFormsFieldsButNotFromTheReceiptFields) {
  Show();
  Click("Add printer");
  Choose("Label", "Receipt");
  Type("Receipt side margin (mm)", "4");
  ui_->Key(toolkit::Key::kEnter);
  Frame();
  // The discovery is still held from opening the form, so a save started by Enter would make it
  // two.
  EXPECT_EQ(tasks_.Held(), 1u) << "only the discovery";
  Type("Friendly Name", "Till");
  ui_->Key(toolkit::Key::kEnter);
  // The first of these frames takes the Enter and starts the save after the form is laid out; the
  // held work then runs, and the second frame shows the outcome.
  Show();
  EXPECT_TRUE(Shows("Printer added"));
  // A receipt type stores no label size: the width column holds a real number and prints as 0.0,
  // the DPI as 0.
  EXPECT_EQ(Column("SELECT name || ' ' || label_width_mm || ' ' || dpi || ' ' || default_layout FROM printers"),
            std::vector<std::string>{"Till 0.0 0 column"});
}

// A type chosen redraws the form in the frame that takes the choice, so a
// click on what that frame shows lands on it.
TEST_F(PrintersPanelTest, ATypeChoiceRedrawsTheFormInTheFrameThatTakesIt) {
  Show();
  Click("Add printer");
  Type("Friendly Name", "Till");
  Choose("Label", "Receipt");
  EXPECT_TRUE(Shows("Receipt side margin (mm)"));
  EXPECT_FALSE(Shows("Label Width (mm) *"));
  EXPECT_FALSE(Shows("Default Layout"));
  // Clicks where that one frame drew the button, with no further frame in between. Had the label
  // fields still been laid out, the button would be somewhere else.
  Click("Save");
  Show();
  EXPECT_TRUE(Shows("Printer added"));
  EXPECT_EQ(Column("SELECT name || ' ' || printer_type FROM printers"), std::vector<std::string>{"Till receipt"});
}

TEST_F(PrintersPanelTest, EditShowsTheStoredPrinterAndItsProfile) {
  // The height of 0 is there to be shown as an empty field.
  AddStored("P1", "Shelf", "label", 50.8, 0, 300, "sidebyside");
  AddStored("P2", "Till", "receipt", 0, 0, 0);
  // Fractions, to show that the receipt fields keep them where the label sizes are rounded.
  ASSERT_TRUE(repo_->SaveReceiptConfig(
      ctx_, "P2", {.PaperWidthMM = 80, .PrintableWidthMM = 47.5, .DPI = 203, .MarginMM = 2.5, .LogoMaxHeightMM = 15}));
  Show();
  Click("Edit");
  EXPECT_FALSE(Shows("Edit Printer")) << "the profile is read off the frame";
  Show();
  ASSERT_TRUE(Shows("Edit Printer"));
  // The stored width of 50.8 appears as 51.
  for (std::string_view text : {"51", "300", "Side-by-Side"}) EXPECT_TRUE(Shows(text)) << text;
  EXPECT_FALSE(Shows("Receipt printable width (mm)"));
  Choose("Label", "Both");
  // P1 has no profile of its own, so the receipt fields that the new type reveals hold the
  // defaults.
  for (std::string_view text : {"72", "3"}) EXPECT_TRUE(Shows(text)) << "the default profile: " << text;
  // The height opened empty and is required, so the save would be refused without this.
  Type("Label Height (mm)", "25");
  Click("Save");
  Show();
  EXPECT_TRUE(Shows("Printer updated"));
  EXPECT_FALSE(Shows("Edit Printer"));
  EXPECT_EQ(Column("SELECT printer_type || ' ' || label_width_mm || ' ' || label_height_mm FROM printers WHERE id = 'P1'"),
            std::vector<std::string>{"both 51.0 25.0"});

  // The form has closed, so the cards alone have an "Edit" button, and 1 is Till's.
  Click("Edit", 1);
  Show();
  ASSERT_TRUE(Shows("Edit Printer"));
  for (std::string_view text : {"47.5", "203", "2.5", "Receipt"}) EXPECT_TRUE(Shows(text)) << text;
  EXPECT_FALSE(Shows("Label Width (mm) *")) << "a receipt printer shows no label fields";
  // The label fields were filled on opening though a receipt printer hides them; changing the type
  // brings them into view.
  Choose("Receipt", "Label");
  EXPECT_TRUE(Shows("0")) << "its width of 0";
  Click("Save");
  Show();
  // The stored zeros give different errors: width and DPI show "0", which is invalid, while the
  // height shows nothing and is required.
  EXPECT_TRUE(Shows("Invalid label width"));
  EXPECT_TRUE(Shows("Label height is required"));
  EXPECT_TRUE(Shows("Invalid DPI"));
  EXPECT_TRUE(Shows("Edit Printer")) << "a refused save keeps the form";
}

TEST_F(PrintersPanelTest, AnUnreadableProfileKeepsTheEditFormClosed) {
  AddStored("P1", "Till", "label");
  // A profile that can't be parsed makes the read fail, so a message comes back instead of the
  // form.
  Exec("INSERT INTO settings (key, value) VALUES ('receipt_printer:P1', 'not json')");
  Show();
  Click("Edit");
  Show();
  EXPECT_FALSE(Shows("Edit Printer"));
  EXPECT_THAT(Texts(), Contains(HasSubstr("Receipt settings: ")));
}

TEST_F(PrintersPanelTest, TheHostedStationsBannerFollowsItsCallbacks) {
  Show();
  EXPECT_FALSE(Shows("Station tickets")) << "no banner without the callbacks";
  std::vector<HostedStationInfo> hosted;
  int calls = 0;
  // Held by reference, so the count and the list are the test's own and can be read or changed
  // between frames.
  Panel().SetHostedStations([&] {
    ++calls;
    return hosted;
  }, nullptr);
  // No event and no reload is needed: the next frame sees that the callback is set and adds the
  // banner.
  Frame();
  EXPECT_TRUE(Shows("Every till prints its own orders' station tickets (store setting: not distributed)."))
      << "an absent distributed callback counts as not distributed";
  // The banner comes in addition to the empty list's line and doesn't replace it.
  EXPECT_TRUE(Shows("No printers configured. Click \"Add printer\" to get started."));
  bool distributed = true;
  // A station without a printer name is listed bare, so "Grill" has no "(on ...)" after it.
  hosted = {{"Bar", "Bar printer"}, {"Grill", ""}};
  Panel().SetHostedStations([&] { return hosted; }, [&] { return distributed; });
  Frame();
  EXPECT_TRUE(Shows("This till hosts: Bar (on Bar printer), Grill"));
  EXPECT_TRUE(Shows("Every till sends these stations' tickets here. Keep this till on and its printer stocked."));
  // Only a lower bound, as the number of calls depends on how often the banner is laid out.
  EXPECT_GE(calls, 1);
}

// Against the scheduler: queues of this test that print to files.
class PrintersPanelCUPSTest : public PrintersPanelTest {
 protected:
  void SetUp() override {
    // When there is no scheduler to use, nothing is built; queues_ stays empty and TearDown has
    // nothing to remove.
    if (!scheduler_.Use()) return;
    PrintersPanelTest::SetUp();
    // Must follow the base's set-up, which points the same variable at no scheduler.
    env_.Set("CUPS_SERVER", scheduler_.Server());
    static std::atomic<int> next{0};
    // The process ID separates test runs that share a scheduler, and the counter separates the
    // tests of one run. The second test of process 4242 gets "qbp-4242-1a" to "qbp-4242-1c".
    const std::string prefix = fmt::format("qbp-{}-{}", ::getpid(), next++);
    for (const char* suffix : {"a", "b", "c"}) {
      const std::string queue = prefix + suffix;
      ASSERT_TRUE(print::testing::AddRawQueue(queue));
      // Noted as soon as it exists, so TearDown removes it even if a later step of the set-up
      // fails.
      queues_.push_back(queue);
    }
    // The three queues differ on purpose: the first is plain, the second becomes the default
    // below, and the third is disabled.
    ASSERT_TRUE(print::testing::CUPSTool(print::testing::CUPSAdminTool("cupsdisable"), {queues_[2]}).Success());
    // lpstat names this test's default, leaving the scheduler's alone.
    env_.Set("LPDEST", queues_[1]);
  }
  void TearDown() override {
    PrintersPanelTest::TearDown();
    for (const auto& queue : queues_) print::testing::RemoveQueue(queue);
  }

  print::testing::CUPSScheduler scheduler_;
  std::vector<std::string> queues_;
};

TEST_F(PrintersPanelCUPSTest, DiscoveryOffersTheQueuesAndTheAddKeepsTheChosenOne) {
  Show();
  Click("Add printer");
  EXPECT_TRUE(Shows("Discovering printers..."));
  ASSERT_EQ(tasks_.Held(), 1u);
  tasks_.RunAll();
  Frame();
  ASSERT_TRUE(Shows("OS Printer"));
  // The trigger under its caption shows the first queue.
  const std::vector<std::string> texts = Texts();
  // Texts come in drawing order, so the one after the caption is the dropdown's current choice.
  auto caption = std::ranges::find(texts, "OS Printer");
  ASSERT_NE(caption + 1, texts.end());
  ASSERT_TRUE(service_->DiscoverPrinters(ctx_));
  // The scheduler may have queues besides this test's, so the expected first one is asked of the
  // service.
  EXPECT_EQ(*(caption + 1), service_->DiscoverPrinters(ctx_)->front().Name);
  Click(*(caption + 1));
  std::vector<std::string> offered;
  for (const DrawnItem& row : Items(DrawnItem::Kind::kText)) {
    if (row.deferred) offered.push_back(row.text);
  }
  for (const std::string& queue : queues_) EXPECT_THAT(offered, Contains(queue)) << "also the disabled one";
  for (const DrawnItem& row : Items(DrawnItem::Kind::kText)) {
    // Picks the disabled queue, which is not the preselected first one in this test's naming; the
    // stored address below then shows that the choice was used.
    if (row.deferred && row.text == queues_[2]) ui_->Click(Middle(row.rect));
  }
  Frame();
  auto found = service_->DiscoverPrinters(ctx_);
  ASSERT_TRUE(found) << found.error().Message();
  // Queues that this test didn't create are passed over.
  for (const print::PrinterInfo& queue : *found) {
    if (queue.Name == queues_[0]) {
      EXPECT_TRUE(queue.IsOnline);
      EXPECT_FALSE(queue.IsDefault);
    } else if (queue.Name == queues_[1]) {
      EXPECT_TRUE(queue.IsDefault);
    } else if (queue.Name == queues_[2]) {
      EXPECT_FALSE(queue.IsOnline) << "disabled";
    }
  }
  Type("Friendly Name", "Spare");
  Type("Label Width (mm)", "60");
  Type("Label Height (mm)", "40");
  Type("DPI", "203");
  Click("Save");
  Show();
  ASSERT_TRUE(Shows("Printer added"));
  // The queue's own name is stored as the address, beside its driver; the typed name "Spare" plays
  // no part in it.
  EXPECT_EQ(Column("SELECT driver || ' ' || address FROM printers"),
            std::vector<std::string>{"os_driver " + queues_[2]});

  // Reopened, the form shows the last queues while a new discovery runs.
  Click("Add printer");
  // Opening the form starts a discovery each time, even with queues already known.
  EXPECT_EQ(tasks_.Held(), 1u);
  EXPECT_TRUE(Shows("OS Printer"));
  EXPECT_FALSE(Shows("Discovering printers..."));
  tasks_.RunAll();
}

TEST_F(PrintersPanelCUPSTest, ATestPrintReachesTheQueueAndAMissingQueueFails) {
  Exec("INSERT INTO printers (id, name, address, printer_type) VALUES ('P1', 'Shelf', ?, 'label')", queues_[0]);
  // This address matches no queue, so the scheduler answers but the print can't be delivered.
  Exec("INSERT INTO printers (id, name, address, printer_type) VALUES ('P2', 'Gone', 'qbp-no-such-queue', 'label')");
  Show();
  Click("Test Print", 1);  // Shelf sorts after Gone
  EXPECT_EQ(tasks_.Held(), 1u);
  tasks_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("Test print sent"));
  EXPECT_EQ(TextItem("Test print sent")->color, kGreen);
  // Raw queues print through no filter, so a file: device keeps nothing;
  // the scheduler's record of the finished job tells what it printed.
  EXPECT_TRUE(testsupport::Eventually([&] { return print::testing::QueueJobSizes(queues_[0]).size() == 1; }, 30s));
  // The wait above gives the scheduler time to finish the job. The size is asserted again so that
  // the index below can't run past an empty list.
  ASSERT_EQ(print::testing::QueueJobSizes(queues_[0]).size(), 1u);
  EXPECT_GT(print::testing::QueueJobSizes(queues_[0])[0], 0) << "the page's bytes reached the queue";

  // Gone's card comes first, so this print goes to the missing queue.
  Click("Test Print", 0);
  tasks_.RunAll();
  Frame();
  ASSERT_THAT(Texts(), Contains(HasSubstr("Test print failed: ")));
}

TEST_F(PrintersPanelTest, ADiscoveryFailureShowsItsTextWhileNoQueueIsKnown) {
  Show();
  Click("Add printer");
  tasks_.RunAll();
  Frame();
  EXPECT_THAT(Texts(), Contains(HasSubstr("Discovery failed: ")));
  // The caption belongs to the dropdown, which is drawn only when at least one queue is known;
  // until then the error text stands in its place.
  EXPECT_FALSE(Shows("OS Printer"));
}

}  // namespace
}  // namespace qb::print_panels
