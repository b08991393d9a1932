/*
 * Renders small receipts and tickets and checks the page's size, its black and white rows, the
 * codes read back from it, the colour type of the PNG and the error messages. Some tests go
 * through the public render calls with a whole document; others hand sections of a fixed size to
 * composeReceiptPage, so that limits and heights can be checked to the row. A font set keeps the
 * first failure it meets, so a test that provokes one needs another set for its next page.
 */
#include "internal/modules/print/layouts/receipt_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/base64/base64.h"
#include "internal/modules/print/layouts/receipt_page.h"
#include "internal/modules/print/layouts/receipt_sections.h"
#include "internal/modules/print/layouts/testing/sections.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/modules/print/render/length.h"
#include "internal/modules/print/render/png.h"
#include "internal/modules/print/render/testing/pixel_digest.h"

namespace qb::print {
namespace {

using namespace qb::print::testing;

// A section of a given size that records whether it was drawn.
struct FixedSection final : ReceiptSection {
  // The measured and the drawn height are given apart, so that a test can make a section overrun
  // its measure or take up no rows.
  FixedSection(int height, int drawn) : height(height), drawn(drawn) {}
  int height, drawn;
  bool wasDrawn = false;

  int Draw(Canvas, int y, int, int, ReceiptFonts&) override {
    wasDrawn = true;
    return y + drawn;
  }
  int Height(int, int, ReceiptFonts&) override { return height; }
};

// Subtotal, total and payment stay at 7 for any number of lines, so with more than one line the
// sums do not add up; the tests look at layout, not arithmetic.
ReceiptPayload customerReceipt(int lines) {
  ReceiptPayload d;
  d.Currency = "EUR";
  d.Locale = "fr-FR";
  d.StoreName = "Café Lumen";
  d.StoreAddress = "12 Rue des Fleurs, Paris";
  d.OrderID = "A-1042";
  d.OrderDate = "01/03/2024 12:30";
  d.CashierName = "Mia";
  for (int i = 0; i < lines; ++i) {
    d.LineItems.push_back({.Name = "Flat white " + std::to_string(i),
                           .Quantity = "2",
                           .UnitPrice = "3.5",
                           .Total = "7",
                           .Options = {"Oat milk"}});
  }
  d.Subtotal = "7";
  d.Total = "7";
  d.Payments = {{.Method = "Card", .Amount = "7"}};
  return d;
}

ReceiptPayload burgerTicket() {
  ReceiptPayload d;
  d.IsStationTicket = true;
  d.StationName = "Grill";
  d.OrderNumber = "42";
  d.LineItems = {{.Name = "Burger", .Quantity = "1"}};
  return d;
}

// The first and last black column of row y.
std::pair<int, int> blackSpan(const Image& page, int y) {
  // Both stay -1 for a row without black. White gaps between the two ends do not show in the
  // result.
  int first = -1, last = -1;
  for (int x = 0; x < page.Width(); ++x) {
    if (isBlack(page, x, y)) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return {first, last};
}

TEST(ReceiptRendererTest, PageWidthComesFromTheProfile) {
  // Fractions of a pixel are dropped: 80 mm at 203 dpi is 639.4 and gives 639, 3 mm is 23.98 and
  // gives 23, and 2 mm at 300 dpi is 23.6 and gives 23 as well. In the second case the printable
  // width of 72 mm wins over the paper's 80.
  const struct {
    ReceiptConfig options;
    int width, margin;
  } cases[] = {
      {{}, 639, 23},  // every field 0: 80 mm at 203 dpi with 3 mm margins
      {{.PaperWidthMM = 80, .PrintableWidthMM = 72, .DPI = 203, .MarginMM = 3}, 575, 23},
      {{.PaperWidthMM = 58, .DPI = 300, .MarginMM = 2}, 685, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    Result<Image> page = RenderReceiptImage(testRenderer(), burgerTicket(), c.options);
    ASSERT_TRUE(page) << page.error().Message();
    EXPECT_EQ(page->Width(), c.width);
    // The station banner is black across the content width, from the top margin.
    EXPECT_TRUE(rowsWhite(*page, 0, c.margin));
    // On the 639-pixel page the banner runs from column 23 to 639 - 23 - 1 = 615.
    EXPECT_EQ(blackSpan(*page, c.margin), (std::pair(c.margin, c.width - c.margin - 1)));
  }
}

TEST(ReceiptRendererTest, PageIsAtLeastTwentyMillimetresLong) {
  ReceiptFonts fonts = *ReceiptFonts::New(testRenderer(), 203);
  // 20 mm is 159.8 pixels at 203 dpi and 236.2 at 300; with no sections the two margins make only
  // 46 rows, so the minimum decides.
  for (const auto& [dpi, height] : {std::pair(203, 159), std::pair(300, 236)}) {
    ReceiptFonts fontsAt = *ReceiptFonts::New(testRenderer(), dpi);
    Result<Image> empty = composeReceiptPage({}, {575, 23, dpi}, fontsAt);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Height(), height);
    EXPECT_TRUE(rowsWhite(*empty, 0, empty->Height()));
  }
  ReceiptSections sections;
  sections.push_back(std::make_unique<FixedSection>(200, 200));
  EXPECT_EQ(composeReceiptPage(sections, {575, 23, 203}, fonts)->Height(), 23 + 200 + 23);
}

TEST(ReceiptRendererTest, PageLengthIsBounded) {
  // At 575 pixels the measured part may be 24,000,000 / 575 = 41,739 rows.
  ReceiptFonts fonts = *ReceiptFonts::New(testRenderer(), 203);
  const ReceiptPage page{575, 23, 203};
  const std::string tooLong = "receipt exceeds supported page length; split the document";
  // The tallest page that fits has 41,716 rows of sections and 46 of margins; its 41,762 rows hold
  // 24,013,150 pixels, which is above 24 million only because of the bottom margin.
  const struct {
    int height;
    bool fits;
  } cases[] = {
      {2000, true},
      {41739 - 23, true},       // measures within the limit; the bottom margin may pass the canvas bound
      {41739 - 23 + 1, false},  // measures more than the limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    ReceiptSections sections;
    // The height is split in two so that neither section passes the limit alone and the sum has to
    // be checked. A drawn height of 0 keeps the drawing pass within its measure.
    sections.push_back(std::make_unique<FixedSection>(c.height / 2, 0));
    sections.push_back(std::make_unique<FixedSection>(c.height - c.height / 2, 0));
    auto* first = static_cast<FixedSection*>(sections.front().get());
    Result<Image> image = composeReceiptPage(sections, page, fonts);
    if (c.fits) {
      ASSERT_TRUE(image) << image.error().Message();
      EXPECT_EQ(image->Height(), c.height + 2 * 23);
    } else {
      ASSERT_FALSE(image);
      EXPECT_EQ(image.error().Message(), tooLong);
    }
    EXPECT_EQ(first->wasDrawn, c.fits);  // nothing is drawn on a page that is too long
  }

  // A whole document that measures more fails without an image.
  ReceiptPayload d = customerReceipt(1);
  d.VoidBanner = "VOID";
  // The limit is 41,739 rows, so 2000 notes of 21 rows each are enough to pass it.
  d.VoidNotes.assign(2000, "Voided line");
  Result<PNGPage> png = RenderReceipt(testRenderer(), d, {.PrintableWidthMM = 72, .DPI = 203});
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().Message(), tooLong);
}

TEST(ReceiptRendererTest, SectionsMayNotDrawBelowTheirMeasure) {
  ReceiptFonts fonts = *ReceiptFonts::New(testRenderer(), 203);
  ReceiptSections sections;
  // The page is 246 rows high and the section ends at 23 + 201 = 224, one row past 246 - 23 = 223.
  sections.push_back(std::make_unique<FixedSection>(200, 201));
  Result<Image> image = composeReceiptPage(sections, {575, 23, 203}, fonts);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().Message(), "receipt layout exceeded measured height");
}

TEST(ReceiptRendererTest, AFaceThatCannotBeOpenedFailsTheRender) {
  ReceiptFonts fonts = *ReceiptFonts::New(testRenderer(), 203);
  // This is the first face of the set, which Get returns in place of one it cannot open; an equal
  // line height below shows that the replacement took place.
  const int regular8 = fonts.Get(Font::kInterRegular, 8).LineHeight();
  // The layout goes on with a stand-in face; the page is refused.
  EXPECT_EQ(fonts.Get(Font::kInterBold, 1e6).LineHeight(), regular8);
  EXPECT_EQ(fonts.Get(Font::kInterBold, std::numeric_limits<double>::quiet_NaN()).LineHeight(),
            regular8);
  EXPECT_FALSE(fonts.Error());

  // The first set already holds an error and would fail any page, so the banner needs a set
  // without one.
  ReceiptFonts fresh = *ReceiptFonts::New(testRenderer(), 203);
  auto banner = std::make_unique<invertedBannerSection>();
  banner->text = "VOID";
  banner->size = 1e6;
  ReceiptSections sections;
  sections.push_back(std::move(banner));
  Result<Image> image = composeReceiptPage(sections, {575, 23, 203}, fresh);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), fresh.Error().error());
}

TEST(ReceiptRendererTest, TheProfileWithItsDefaultsMustMeetTheReceiptBounds) {
  // Fields of 0 are defaults (see PageWidthComesFromTheProfile); what is out
  // of bounds, or could not be drawn, is refused before anything is measured.
  const struct {
    // The defaults replace only values of 0 or less. Not-a-number compares false with 0 and
    // infinity is above it, so both reach the bounds check, as does a low value such as 100 dpi.
    // Margins of 11 mm on 40 mm paper leave 18 mm between them.
    ReceiptConfig profile;
    const char* error;
  } cases[] = {
      {{.DPI = 100}, "invalid receipt paper width, resolution or margins"},
      {{.DPI = 5000}, "invalid receipt paper width, resolution or margins"},
      {{.PaperWidthMM = std::numeric_limits<double>::quiet_NaN()},
       "invalid receipt paper width, resolution or margins"},
      {{.PaperWidthMM = 1e12}, "invalid receipt paper width, resolution or margins"},
      {{.PaperWidthMM = 40, .MarginMM = 11}, "invalid receipt paper width, resolution or margins"},
      {{.LogoMaxHeightMM = std::numeric_limits<double>::infinity()}, "invalid receipt logo height"},
  };
  for (const auto& c : cases) {
    Result<Image> page = RenderReceiptImage(testRenderer(), burgerTicket(), c.profile);
    ASSERT_FALSE(page) << c.error;
    EXPECT_EQ(page.error().Message(), c.error);
  }
  ReceiptPayload big = customerReceipt(1);
  big.LineItems.resize(1001, big.LineItems.front());
  Result<PNGPage> png = RenderReceipt(testRenderer(), big, {.PrintableWidthMM = 72});
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().Message(), "receipt exceeds 1000 items; split the document");
}

TEST(ReceiptRendererTest, RendersPNGAndReadableCodes) {
  ReceiptPayload d = customerReceipt(3);
  d.BarcodeData = "A-1042";
  d.BarcodeType = "code128";
  d.FeedbackURL = "https://example.com/feedback?o=A-1042";
  d.DigitalArtifacts = {
      {.Label = "Gift card", .CodeText = "GC-77", .QRPayload = "https://example.com/gc/77"}};
  const ReceiptPayload original = d;
  const ReceiptConfig options{.PrintableWidthMM = 72, .DPI = 203};

  Result<PNGPage> png = RenderReceipt(testRenderer(), d, options);
  ASSERT_TRUE(png) << png.error().Message();
  EXPECT_EQ(d, original);
  Result<Image> page = RenderReceiptImage(testRenderer(), d, options);
  ASSERT_TRUE(page);
  Result<ImageSize> size = decodeImageHeader(png->Data);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 575);
  EXPECT_EQ(size->height, page->Height());
  EXPECT_EQ(png->Height, page->Height());
  EXPECT_TRUE(rowsWhite(*page, page->Height() - 23, page->Height()));

  EXPECT_EQ(readCodes(*page, ZXing::BarcodeFormat::Code128), std::vector<std::string>{"A-1042"});
  // The order counts: the gift card's code is expected before the feedback code.
  EXPECT_EQ(readCodes(*page, ZXing::BarcodeFormat::QRCode),
            (std::vector<std::string>{"https://example.com/gc/77",
                                      "https://example.com/feedback?o=A-1042"}));

  // The partner brand adds its app's code before the last line.
  d.CustomerBrand = "Vokari";
  Result<Image> branded = RenderReceiptImage(testRenderer(), d, options);
  ASSERT_TRUE(branded);
  EXPECT_GT(branded->Height(), page->Height());
  EXPECT_EQ(readCodes(*branded, ZXing::BarcodeFormat::QRCode).back(),
            "https://vokari.app/download");
}

// A 120 × 60 logo: a band of the colour on a white field with a transparent
// frame, the band's middle third at the given alpha.
Image bandedLogo(Colour band, std::uint8_t middle_alpha) {
  // The frame is 6 pixels wide, the white field covers 108 × 48, the band takes rows 20 to 39 and
  // its middle part columns 40 to 79.
  Image logo = *Image::New(120, 60, kTransparent);
  for (int y = 6; y < 54; ++y) {
    for (int x = 6; x < 114; ++x) {
      const bool in_band = y >= 20 && y < 40;
      Colour pixel = in_band ? band : kWhite;
      if (in_band && x >= 40 && x < 80) pixel.a = middle_alpha;
      logo.Set(x, y, pixel);
    }
  }
  return logo;
}

TEST(ReceiptRendererTest, PrintFileKeepsItsPixelsAndColourType) {
  // Text, a logo, a linear code and QR codes; pinned from the renderer that
  // drew every page in RGBA and chose the file's colour type from its pixels.
  ReceiptPayload receipt = customerReceipt(3);
  receipt.BarcodeData = "A-1042";
  receipt.BarcodeType = "code128";
  receipt.FeedbackURL = "https://example.com/feedback?o=A-1042";
  receipt.DigitalArtifacts = {{.Label = "Gift card", .CodeText = "GC-77", .QRPayload = "https://example.com/gc/77"}};
  auto withLogo = [&](const Image& logo) {
    ReceiptPayload d = receipt;
    d.LogoImageBase64 = base64::Encode(*encodePNG(logo));
    return d;
  };
  // PNG colour type 0 is grey, 2 is RGB and 6 is RGBA. The opaque logos also have a transparent
  // frame, yet their pages are expected without alpha; a grey pixel at alpha 128 is not opaque
  // grey and so needs the RGBA page.
  const struct {
    const char* name;
    ReceiptPayload document;
    int colour_type;
    std::uint64_t digest;
  } cases[] = {
      {"grey logo", withLogo(bandedLogo({90, 90, 90, 255}, 255)), 0, 9726618212443812509u},
      {"colour logo", withLogo(bandedLogo({200, 0, 0, 255}, 255)), 2, 17808949297524315805u},
      {"translucent logo", withLogo(bandedLogo({90, 90, 90, 255}, 128)), 6, 3447291247152404125u},
      {"station ticket", burgerTicket(), 0, 6238636891901955756u},
  };
  const ReceiptConfig options{.PrintableWidthMM = 72, .DPI = 203};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<PNGPage> png = RenderReceipt(testRenderer(), c.document, options);
    ASSERT_TRUE(png) << png.error().Message();
    EXPECT_EQ(pngFormatOf(png->Data), (PNGFormat{8, c.colour_type}));
    EXPECT_EQ(pixelDigest(*decodeImage(png->Data)), c.digest);
    // The same file as the RGBA page encoded.
    Result<Image> page = RenderReceiptImage(testRenderer(), c.document, options);
    ASSERT_TRUE(page);
    // Byte equality shows that drawing in grey changes the memory used but not the file.
    EXPECT_EQ(png->Data, encodePNGPage(*page)->Data);
  }
}

TEST(ReceiptRendererTest, LogoHeightFollowsTheProfile) {
  // A logo twice as wide as high is limited by the logo height: 15 mm (119
  // rows) by default, 10 mm (79 rows) when the profile says so.
  ReceiptPayload d = customerReceipt(1);
  // The logo comes as a data URL here and as bare base64 in the test above, and both must load.
  // Its black fill lets its height be counted as black rows.
  d.LogoImageBase64 = "data:image/png;base64," + base64::Encode(*encodePNG(*Image::New(500, 250, kBlack)));
  for (const auto& [logoMM, rows] : {std::pair(0.0, 119), std::pair(10.0, 79)}) {
    Result<Image> page = RenderReceiptImage(
        testRenderer(), d, {.PrintableWidthMM = 72, .DPI = 203, .LogoMaxHeightMM = logoMM});
    ASSERT_TRUE(page) << page.error().Message();
    int logoRows = 0;
    // Column 287 is the middle of the 575-pixel page, and the count starts at row 23, right below
    // the top margin.
    for (int y = 23; y < page->Height() && isBlack(*page, 287, y); ++y) ++logoRows;
    EXPECT_EQ(logoRows, rows) << logoMM;
    EXPECT_TRUE(rowsWhite(*page, 0, 23));
  }
}

}  // namespace
}  // namespace qb::print
