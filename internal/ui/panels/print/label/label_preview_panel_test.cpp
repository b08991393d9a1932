/*
 * Drives the Print Label screen through typed text, clicks, a hand-moved clock and a task queue
 * that runs when told to, then checks the textures made, the items drawn, the logo state and the
 * log. Screen tests first queue printers, config and chooser answers, then open the screen, act,
 * and let time pass before looking. Two plain tests at the end cover the input text and the label
 * spec without a screen.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "internal/modules/print/render/png.h"
#include "internal/modules/print/render/testing/image_files.h"
#include "internal/ui/panels/print/label/label_logo.h"
#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/label/label_preview.h"
#include "internal/ui/panels/print/label/testing/label_screen.h"

namespace qb::print_panels {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;
using Size = std::pair<int, int>;

// 60 × 40 mm and 100 × 50 mm at 150 dpi, in whole pixels.
constexpr Size kDefaultLabel{354, 236};
// Fractions are cut, not rounded: 100 mm / 25.4 * 150 is 590.55, which gives 590.
constexpr Size kWideLabel{590, 295};

// Advancing the clock can only queue a preview; settling runs the queue and draws the result.
// Tests that look at the moment between the two advance the clock themselves instead of calling
// Rest.
class LabelPreviewScreenTest : public testing::LabelScreenTest {
 protected:
  // The screen with its printers loaded.
  void Open() {
    Make();
    Settle();
  }
  // Lets `wait` pass, runs what it started and draws the outcome.
  void Rest(std::chrono::milliseconds wait = kPreviewDelay) {
    Wall().Advance(wait);
    Settle();
  }
  // The sizes of the previews made textures, in order.
  std::vector<Size> Made() const {
    std::vector<Size> sizes;
    // Textures already released still count here, so the list is a history of uploads and not of
    // what is alive.
    for (const auto& [id, image] : textures_.images) sizes.emplace_back(image.Width(), image.Height());
    return sizes;
  }
  // The textures the last frame drew.
  std::vector<std::uint64_t> Drawn() const {
    std::vector<std::uint64_t> drawn;
    for (const auto& item : ui_->Record().items) {
      // The shadow and the box are filled shapes, so they do not appear among the images.
      if (item.kind == toolkit::DrawnItem::Kind::kImage) drawn.push_back(item.texture);
    }
    return drawn;
  }
  // Must run before Open, which loads the printers. Shelf has the same size as the default label,
  // so a size of 590 by 295 can only come from Wide.
  void AddTwoPrinters() {
    AddLabelPrinter("P1", "Shelf", "label", 60, 40);
    AddLabelPrinter("P2", "Wide", "label", 100, 50);
  }
  // Writes `bytes` to a file of the test's folder and returns its path.
  std::string File(const std::string& name, const Bytes& bytes) {
    const std::string path = (dir_.path() / name).string();
    EXPECT_TRUE(fsx::WriteFileAtomic(path, std::string(bytes.begin(), bytes.end()), 0644));
    return path;
  }
  // Different reds give different file bytes, which lets tests tell one logo from another by
  // comparing bytes.
  static Bytes Png(std::uint8_t red) { return *print::encodePNG(*print::Image::New(8, 4, {red, 0, 0, 255})); }
  static Bytes Jpeg() { return print::testing::jpegOf(*print::Image::New(8, 4, {0, 0, 200, 255})); }
};

TEST_F(LabelPreviewScreenTest, TypingDrawsOnePreviewOnceTheFormRestsAtTheDefaultSizeWithoutAPrinter) {
  Open();
  EXPECT_TRUE(Shows("Preview will appear here"));
  EXPECT_TRUE(Shows("Preview is approximate. Actual print may vary slightly."));
  Type("Product Name", "Honey");
  Wall().Advance(100ms);
  Type("Price", "1250");
  // This is 399 ms after the name was typed but 299 ms after the price. A timer left over from the
  // name would have fired at 300 ms and queued a task.
  Wall().Advance(kPreviewDelay - 1ms);
  EXPECT_EQ(Tasks().Held(), 0u) << "each change restarts the delay";
  Wall().Advance(1ms);
  EXPECT_EQ(Tasks().Held(), 1u);
  Settle();
  EXPECT_EQ(Made(), (std::vector<Size>{kDefaultLabel}));
  EXPECT_THAT(Drawn(), ElementsAre(Panel().preview().id));
  EXPECT_FALSE(Shows("Preview will appear here"));
  // Well past the delay, so a preview that rescheduled itself without a change would show up as a
  // second texture.
  Rest(1s);
  EXPECT_EQ(Made().size(), 1u) << "an unchanged form is not drawn again";
}

// The printer is not part of the compared inputs, yet its size is read when a preview is
// scheduled. The choice therefore stays pending until the price changes.
TEST_F(LabelPreviewScreenTest, APrinterChoiceAloneDrawsNothingAndTheNextChangeDrawsAtItsSize) {
  AddTwoPrinters();
  Open();
  Type("Product Name", "Honey");
  Rest();
  EXPECT_EQ(Made(), (std::vector<Size>{kDefaultLabel}));
  const std::uint64_t first = Panel().preview().id;

  Choose("Shelf", "Wide");
  // More than three times the delay passes, so an empty queue means no timer was started.
  Wall().Advance(1s);
  EXPECT_EQ(Tasks().Held(), 0u);
  Type("Price", "5");
  Rest();
  EXPECT_EQ(Made(), (std::vector<Size>{kDefaultLabel, kWideLabel}));
  EXPECT_THAT(Drawn(), ElementsAre(Panel().preview().id));
  Frame();
  EXPECT_THAT(textures_.destroyed, ElementsAre(first)) << "the old preview is let go";
}

// A form without a product name yields no payload, so scheduling stops early and nothing replaces
// the texture.
TEST_F(LabelPreviewScreenTest, AClearedFormKeepsTheLastPreview) {
  Open();
  Type("Product Name", "Honey");
  Rest();
  const std::uint64_t shown = Panel().preview().id;
  // Zero would mean that no texture was ever shown, and the comparison at the end would prove
  // nothing.
  ASSERT_NE(shown, 0u);
  Click("Clear Form");
  EXPECT_EQ(Panel().form().productName, "");
  Rest(1s);
  EXPECT_EQ(Tasks().Held(), 0u);
  EXPECT_EQ(Made().size(), 1u);
  EXPECT_THAT(Drawn(), ElementsAre(shown));
}

// The first preview is queued but not run when the second one is asked for. The two differ in
// size, so the texture made tells which of them reached the screen.
TEST_F(LabelPreviewScreenTest, OfTwoOverlappingPreviewsOnlyTheNewerIsShown) {
  AddTwoPrinters();
  Open();
  Type("Product Name", "Honey");
  Wall().Advance(kPreviewDelay);
  // The queue is left unrun on purpose: settling here would finish the first preview and there
  // would be no overlap.
  ASSERT_EQ(Tasks().Held(), 1u);
  Choose("Shelf", "Wide");
  Type("Price", "5");
  Wall().Advance(kPreviewDelay);
  EXPECT_EQ(Tasks().Held(), 1u) << "the newer preview waits for the one under way";
  Settle();
  EXPECT_EQ(Made(), (std::vector<Size>{kWideLabel})) << "the older form is never shown";
  EXPECT_EQ(Tasks().Held(), 0u);
}

// The label is drawn once without a logo first, so the second texture can be put down to the
// upload.
TEST_F(LabelPreviewScreenTest, AnUploadedImageBecomesTheLogoAndAnythingElseKeepsIt) {
  const Bytes png = Png(200), jpeg = Jpeg();
  // Answers are used up in order, one for each click on the upload button, so this order must
  // match the clicks below: a PNG, a text file, a cancel, a failure, a JPEG.
  chooser_.Answer(File("logo.png", png));
  chooser_.Answer(File("notes.txt", {'h', 'i'}));
  chooser_.Answer(std::string());  // cancelled
  chooser_.Answer(Fail("zenity: exit status 3"));
  chooser_.Answer(File("photo.jpg", jpeg));
  Open();
  Type("Product Name", "Honey");
  Rest();
  EXPECT_TRUE(Shows("Logo (optional)"));
  EXPECT_FALSE(Shows("Remove logo"));

  Click("Upload Logo");
  Settle();
  ASSERT_EQ(chooser_.Openings().size(), 1u);
  EXPECT_EQ(chooser_.Openings()[0].prompt, "Select Logo Image");
  EXPECT_THAT(chooser_.Openings()[0].types, ElementsAre("png", "jpg", "jpeg"));
  EXPECT_EQ(Panel().logo(), png) << "the file's bytes as read";
  EXPECT_TRUE(Panel().usingCustomLogo());
  EXPECT_TRUE(Shows("logo.png"));
  EXPECT_TRUE(Shows("Remove logo"));
  EXPECT_FALSE(Shows("Use Default Logo")) << "no default logo is configured";
  Rest();
  EXPECT_EQ(Made().size(), 2u) << "the label is drawn again with its logo";

  struct Kept {
    std::string_view what;
    std::string_view logged;  // empty: nothing
  };
  // The PNG must survive each of these three answers, with its file name. Each message is expected
  // once in the log; for the cancel no log check is made.
  for (const Kept& c : {Kept{"a text file", "invalid image file"}, Kept{"a cancel", ""},
                        Kept{"a failed chooser", "file picker error"}}) {
    Click("Upload Logo");
    Settle();
    EXPECT_EQ(Panel().logo(), png) << c.what;
    EXPECT_EQ(Panel().logoFilename(), "logo.png") << c.what;
    if (!c.logged.empty()) EXPECT_EQ(Log().WithMessage(c.logged).size(), 1u) << c.what;
  }

  Click("Upload Logo");
  Settle();
  EXPECT_EQ(Panel().logo(), jpeg);
  EXPECT_TRUE(Shows("photo.jpg"));

  Click("Remove logo");
  // Checked before settling: the click itself empties the logo, while the texts on screen need
  // another frame.
  EXPECT_TRUE(Panel().logo().empty());
  EXPECT_FALSE(Panel().usingCustomLogo());
  Settle();
  EXPECT_FALSE(Shows("photo.jpg"));
  EXPECT_FALSE(Shows("Remove logo"));
}

// With a default logo configured there are two ways back from an upload, the button for the
// default and plain removal. Both must end with the preset bytes and the default name.
TEST_F(LabelPreviewScreenTest, TheDefaultLogoReturnsThroughItsButtonAndAfterRemovingAnUpload) {
  const Bytes preset = Png(10), upload = Png(250);
  WriteConfig(fmt::format("[print]\ndefault_logo = \"{}\"\n", File("default.png", preset)));
  // Queued twice because the upload button is clicked twice, once for each way back.
  chooser_.Answer(File("upload.png", upload));
  chooser_.Answer(File("upload.png", upload));
  Open();
  EXPECT_EQ(Panel().logo(), preset);
  EXPECT_TRUE(Shows(kDefaultLogoName));
  EXPECT_TRUE(Shows("Remove logo"));
  EXPECT_FALSE(Shows("Use Default Logo")) << "offered only while an upload is in use";

  Click("Upload Logo");
  Settle();
  EXPECT_EQ(Panel().logo(), upload);
  EXPECT_TRUE(Shows("upload.png"));
  EXPECT_TRUE(Shows("Use Default Logo"));
  Click("Use Default Logo");
  Settle();
  EXPECT_EQ(Panel().logo(), preset);
  EXPECT_FALSE(Panel().usingCustomLogo());
  EXPECT_TRUE(Shows(kDefaultLogoName));

  Click("Upload Logo");
  Settle();
  EXPECT_EQ(Panel().logo(), upload);
  Click("Remove logo");
  Settle();
  EXPECT_EQ(Panel().logo(), preset) << "removing an upload brings the default logo back";
  EXPECT_EQ(Panel().logoFilename(), kDefaultLogoName);
}

// Both cases share one log, but each looks for a message of its own, so the count of one holds for
// the second case too.
TEST_F(LabelPreviewScreenTest, ADefaultLogoThatCannotBeUsedIsLoggedOnceAndLeavesNoLogo) {
  struct Case {
    std::string_view what;
    std::string file;  // the configured path, under the test's folder
    std::string_view logged;
  };
  const std::string text = File("notes.txt", {'h', 'i'});
  for (const Case& c : {Case{"a missing file", (dir_.path() / "missing.png").string(), "default logo file not found"},
                        Case{"a file that is no image", text, "default logo invalid image"}}) {
    // Written before Open, which builds the screen anew for each case and so reads the path again.
    WriteConfig(fmt::format("[print]\ndefault_logo = \"{}\"\n", c.file));
    Open();
    // Extra rounds give a repeated load the chance to log a second time.
    Settle();
    Settle();
    EXPECT_EQ(Log().WithMessage(c.logged).size(), 1u) << c.what;
    EXPECT_TRUE(Panel().logo().empty()) << c.what;
    EXPECT_EQ(Panel().logoFilename(), "") << c.what;
    EXPECT_FALSE(Shows(kDefaultLogoName)) << c.what;
    EXPECT_FALSE(Shows("Remove logo")) << c.what;
  }
}

// Pins the text exactly, so adding, dropping or moving an input has to be matched here.
TEST(LabelPreviewTest, TheInputHashJoinsEveryInputInItsOrder) {
  const PreviewInputs filled{.productName = "Honey ",
                             .price = "1250",
                             .currency = 1,
                             .title = "Wild",
                             .description = "Raw",
                             .barcode = 2,
                             .layout = 1,
                             .barcodeValue = "6151234567890",
                             .logoBytes = 512,
                             .batch = 0,
                             .includePrintDate = false,
                             .batchMode = BatchMode::kNew,
                             .showPrice = true,
                             .dateMode = DateMode::kCustom,
                             .day = 5,
                             .month = 3,
                             .year = 2027};
  // The space after Honey is kept, since the inputs are untrimmed. Modes appear as their numbers,
  // here 2 for the batch and 1 for the date, and flags as true or false.
  EXPECT_EQ(inputHash(filled), "Honey |1250|1|Wild|Raw|2|1|6151234567890|512|0|false|2|true|1|5|3|2027");
  // Empty texts leave their separators behind, so the later values keep their places; the -1 is a
  // batch dropdown with nothing selected.
  EXPECT_EQ(inputHash({}), "||0|||0|0||0|-1|true|0|true|0|1|1|2000");
}

// The printer is set to 300 dpi so that a spec copying its resolution would fail against the
// expected 150.
TEST(LabelPreviewTest, ThePreviewIsDrawnOnTheChosenPrintersLabelElseOnTheDefaultOne) {
  const std::vector<print::Printer> printers{{.LabelWidthMM = 100, .LabelHeightMM = 50, .DPI = 300}};
  struct Case {
    int printer;
    bool sideBySide;
    print::LabelSpec want;
  };
  // With one printer in the list, 0 is the valid index, -1 means none chosen, and 1 is just past
  // the end.
  for (const Case& c : {Case{0, false, {100, 50, kPreviewDpi, "column"}},
                        Case{0, true, {100, 50, kPreviewDpi, "sidebyside"}},
                        Case{-1, false, {60, 40, kPreviewDpi, "column"}},
                        Case{1, true, {60, 40, kPreviewDpi, "sidebyside"}}}) {
    EXPECT_EQ(previewSpec(printers, c.printer, c.sideBySide), c.want) << c.printer << " " << c.sideBySide;
  }
}

}  // namespace
}  // namespace qb::print_panels
