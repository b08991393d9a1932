/*
 * Draws sections on a page and checks the result by pixel, by height and by reading codes back.
 * Most tests fill in a section's fields and pass it to drawSection, whose result holds the
 * measured height, the first row, the row where drawing ended and the page itself. Expected
 * heights are added up from lineHeight and px, so they follow the fonts and the resolution, while
 * a few are written as plain pixel counts. Rows and single images are drawn directly on a Canvas
 * over a page made in the test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "internal/modules/print/layouts/receipt_sections.h"
#include "internal/modules/print/layouts/testing/sections.h"
#include "internal/modules/print/layouts/text_blocks.h"
#include "internal/modules/print/render/length.h"
#include "internal/modules/print/render/png.h"

namespace qb::print {
namespace {

using namespace qb::print::testing;

// Gives the height of one text line from a font set of its own, so an expected height does not
// come from the section under test.
int lineHeight(TextStyle style, int dpi = kDpi) {
  ReceiptFonts fonts = *ReceiptFonts::New(testRenderer(), dpi);
  return fonts.Faces(style).face.LineHeight();
}

std::vector<std::uint8_t> png(int width, int height, Colour colour) {
  return *encodePNG(*Image::New(width, height, colour));
}

// The sizes are compared first because std::equal takes its length from a alone and would read
// past the end of a smaller b.
bool samePixels(const Image& a, const Image& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::equal(a.Pixels().begin(), a.Pixels().end(), b.Pixels().begin());
}

// px drops the fraction: at 203 dpi, 2 mm is 15.98 and gives the 15 rows of the block, and 0.8 mm
// is 6.39 and gives the 6 rows above the rule.
TEST(SectionsTest, DividerIsADashedRuleSixRowsDown) {
  dividerSection divider;
  const DrawnSection d = drawSection(divider);
  EXPECT_EQ(d.measured, 15);
  EXPECT_EQ(d.end, d.top + 15);
  const int rule = d.top + 6;
  EXPECT_TRUE(rowsWhite(d.page, 0, rule));
  EXPECT_TRUE(rowsWhite(d.page, rule + 1, d.page.Height()));
  // Dashes of 11 pixels with gaps of 7 from the left margin; the last one is
  // cut at the right margin (529 = 29 × 18 + 7).
  for (int x = 0; x < d.page.Width(); ++x) {
    // A dash and its gap repeat every 11 + 7 = 18 pixels. The position is taken from the left
    // margin, so the remainder tells the two apart: 10 is the last pixel of a dash and 11 the
    // first of a gap.
    const int in = x - kMargin;
    const bool dash = in >= 0 && in < kContent && in % 18 < 11;
    ASSERT_EQ(isBlack(d.page, x, rule), dash) << "x " << x;
  }
}

TEST(SectionsTest, StationOrderBlockHasATwoPixelFrame) {
  for (const char* number : {"42", ""}) {
    SCOPED_TRACE(number);
    stationOrderBlockSection block;
    block.orderNumber = number;
    const DrawnSection d = drawSection(block);
    // The block ends with px(2) of white space, so the frame's lower edge is that much above the
    // measured end.
    const int bottom = d.top + d.measured - px(2, kDpi);
    EXPECT_EQ(d.end, d.top + d.measured);
    EXPECT_EQ(d.measured,
              px(2, kDpi) + lineHeight(Regular(7)) + lineHeight(Bold(22)) + 2 * px(1.5, kDpi));
    const int left = kMargin, right = kMargin + kContent;
    for (int y : {d.top, d.top + 1, bottom - 2, bottom - 1})
      EXPECT_TRUE(rowBlack(d.page, y, left, right)) << y;
    // The rows just inside the top and bottom edges must be clear near both sides, which shows
    // that the edges are two pixels thick and not three.
    for (int y : {d.top + 2, bottom - 3}) {
      EXPECT_FALSE(isBlack(d.page, left + 5, y));
      EXPECT_FALSE(isBlack(d.page, right - 5, y));
    }
    for (int y = d.top; y < bottom; ++y) {
      ASSERT_TRUE(isBlack(d.page, left, y) && isBlack(d.page, left + 1, y) &&
                  isBlack(d.page, right - 1, y) && isBlack(d.page, right - 2, y));
      ASSERT_TRUE(isWhite(d.page, left - 1, y) && isWhite(d.page, right, y));
      // The third column from the left may be black only in the two top and two bottom rows, where
      // the horizontal edges cross it.
      ASSERT_FALSE(isBlack(d.page, left + 2, y) && y > d.top + 1 && y < bottom - 2);
    }
    EXPECT_TRUE(rowsWhite(d.page, bottom, d.page.Height()));
  }
  // An empty number prints as "#—".
  stationOrderBlockSection empty, dash;
  // The section puts the "#" in front itself, so a number given as "—" has to print the same page
  // as an empty one.
  dash.orderNumber = "—";
  EXPECT_TRUE(samePixels(drawSection(empty).page, drawSection(dash).page));
}

TEST(SectionsTest, LogoIsFittedCentredAndChecked) {
  // At 203 dpi, 529 pixels of content and a 15 mm (119 pixel) logo height.
  const int maxHeight = px(15, kDpi);
  ASSERT_EQ(maxHeight, 119);
  // The tighter of two limits sets the scale: half the content, 529 / 2 = 264 pixels, and the
  // height of 119. 500 × 125 is bound by width, giving 264 × 66. 500 × 250 would be 132 high at
  // that width, so height binds it to 238 × 119. A smaller image is not enlarged.
  const struct {
    int width, height, fittedWidth, fittedHeight;
  } cases[] = {
      // Wider than half the content, and higher than the logo height; the
      // shapes of 2000 × 500 and 2000 × 1000, kept small to encode quickly.
      {500, 125, 264, 66},
      {500, 250, 238, 119},
      {100, 40, 100, 40},  // fits: unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    logoSection logo;
    logo.data = png(c.width, c.height, {200, 0, 0, 255});
    logo.maxHeight = maxHeight;
    const DrawnSection d = drawSection(logo);
    // The 15 is px(2) of space below the image.
    EXPECT_EQ(d.measured, c.fittedHeight + 15);
    EXPECT_EQ(d.end, d.top + d.measured);
    const int x0 = kMargin + (kContent - c.fittedWidth) / 2;
    // Two opposite corners in the logo's colour, and white just beside the top row at both ends,
    // fix the position and width of the scaled image.
    EXPECT_EQ(d.page.At(x0, d.top), (Colour{200, 0, 0, 255}));
    EXPECT_EQ(d.page.At(x0 + c.fittedWidth - 1, d.top + c.fittedHeight - 1),
              (Colour{200, 0, 0, 255}));
    EXPECT_TRUE(isWhite(d.page, x0 - 1, d.top));
    EXPECT_TRUE(isWhite(d.page, x0 + c.fittedWidth, d.top));
    EXPECT_TRUE(rowsWhite(d.page, d.top + c.fittedHeight, d.page.Height()));
  }

  // 3000 × 2000 is refused by its header: the pixels are never decoded, so a
  // header alone is enough.
  std::vector<std::uint8_t> header = png(3, 2, kBlack);
  // In a PNG the width and height are big-endian numbers at bytes 16 to 23, after the 8-byte
  // signature and the chunk's length and type. 0x0bb8 is 3000 and 0x07d0 is 2000, so the image
  // claims 6,000,000 pixels, above the limit of 4,000,000.
  const std::uint8_t size[] = {0, 0, 0x0b, 0xb8, 0, 0, 0x07, 0xd0};  // IHDR width, height
  std::copy(std::begin(size), std::end(size), header.begin() + 16);
  std::vector<std::uint8_t> truncated = png(2, 2, kBlack);
  // The IHDR chunk ends at byte 33, so 40 bytes keep a complete header and cut off what follows:
  // the size is acceptable but the pixels do not decode.
  truncated.resize(40);
  for (const std::vector<std::uint8_t>& data :
       {header, std::vector<std::uint8_t>{'h', 'i'}, truncated}) {
    logoSection logo;
    logo.data = data;
    logo.maxHeight = maxHeight;
    const DrawnSection d = drawSection(logo);
    // A logo that is left out takes no room either, not even the space below it.
    EXPECT_EQ(d.measured, 0);
    EXPECT_EQ(d.end, d.top);
    EXPECT_TRUE(rowsWhite(d.page, 0, d.page.Height()));
  }

  EXPECT_EQ(newLogoSection("", maxHeight), nullptr);
  EXPECT_EQ(newLogoSection("data:image/png;base64,", maxHeight), nullptr);
  EXPECT_EQ(newLogoSection("not base64!", maxHeight), nullptr);
  // "aGk=" is base64 for "hi". The section is made although these bytes are no image, because only
  // the base64 is checked here; the image is decoded in Height.
  const std::unique_ptr<logoSection> logo = newLogoSection("data:image/png;base64,aGk=", maxHeight);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->data, (std::vector<std::uint8_t>{'h', 'i'}));
  EXPECT_EQ(logo->maxHeight, maxHeight);
}

TEST(SectionsTest, ImagesAreWrittenOverWithoutBlending) {
  Image page = *Image::New(4, 3, kWhite);
  Image image = *Image::New(3, 2, kTransparent);
  image.Set(0, 0, {10, 20, 30, 128});
  image.Set(1, 1, kBlack);
  image.Set(2, 1, kBlack);  // falls outside the canvas
  // The canvas covers columns 0 to 2 of a page four wide. Image pixel (2, 1) lands on page column
  // 3, which exists but lies outside the canvas, so this tests the canvas's bounds and not the
  // page's.
  drawImageOver(Canvas(page, {0, 0, 3, 3}), image, 1, 1);
  // The half-transparent pixel arrives with its alpha of 128 unchanged; blending with the white
  // page would have given a lighter, opaque colour.
  EXPECT_EQ(page.At(1, 1), (Colour{10, 20, 30, 128}));
  EXPECT_EQ(page.At(2, 2), kBlack);
  EXPECT_EQ(page.At(3, 2), kWhite);
  EXPECT_EQ(page.At(2, 1), kWhite);  // transparent: unchanged
}

TEST(SectionsTest, BarcodesReadBackOrAreLeftOut) {
  // Only the exact type "qr" gets the larger box of 159 pixels. An empty or unknown type falls
  // back to a QR code in the 95-pixel box. A Code 128 symbol may be as wide as three quarters of
  // the content, 529 * 3 / 4 = 396 pixels.
  const struct {
    std::string type, data;
    int measured;  // px(20) or px(12), and px(2)
    ZXing::BarcodeFormat format;
    int largestSide;
  } cases[] = {
      {"qr", "https://example.com/o/A-1042", 159 + 15, ZXing::BarcodeFormat::QRCode, 159},
      {"code128", "A-1042", 95 + 15, ZXing::BarcodeFormat::Code128, kContent * 3 / 4},
      {"", "A-1042", 95 + 15, ZXing::BarcodeFormat::QRCode, 95},
      {"ean13", "A-1042", 95 + 15, ZXing::BarcodeFormat::QRCode, 95},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    receiptBarcodeSection barcode;
    barcode.data = c.data;
    barcode.barcodeType = c.type;
    const DrawnSection d = drawSection(barcode);
    EXPECT_EQ(d.measured, c.measured);
    EXPECT_EQ(d.end, d.top + d.measured);
    EXPECT_EQ(readCodes(d.page, c.format), std::vector<std::string>{c.data});
    // The symbol is centred, no wider than its box.
    int first = -1, last = -1;
    // Finds the outermost black columns of the symbol, going through the columns from left to
    // right.
    for (int x = 0; x < d.page.Width(); ++x) {
      for (int y = d.top; y < d.end; ++y) {
        if (isBlack(d.page, x, y)) {
          if (first < 0) first = x;
          last = x;
        }
      }
    }
    EXPECT_LE(last - first + 1, c.largestSide);
    // The white space on the two sides may differ by one pixel, since an odd remainder cannot be
    // halved.
    EXPECT_LE(std::abs((first - kMargin) - (kMargin + kContent - 1 - last)), 1);
  }

  // Data Code 128 cannot encode: nothing is drawn and no rows are taken, but
  // the measured room stays.
  receiptBarcodeSection unencodable;
  unencodable.data = "\u65e5\u672c";
  unencodable.barcodeType = "code128";
  const DrawnSection d = drawSection(unencodable);
  EXPECT_EQ(d.measured, 95 + 15);
  // Draw returns the row it started from, so whatever follows moves up although 110 rows were
  // measured. The section contract allows this: drawing may use less than Height returned, but not
  // more.
  EXPECT_EQ(d.end, d.top);
  EXPECT_TRUE(rowsWhite(d.page, 0, d.page.Height()));

  receiptBarcodeSection none;
  // Without data there is no code to make room for, unlike the case above.
  EXPECT_EQ(drawSection(none).measured, 0);
}

TEST(SectionsTest, FeedbackAndArtifactCodes) {
  feedbackQRSection feedback;
  feedback.address = "https://example.com/feedback?o=42";
  feedback.caption = "Tell us\nhow we did";
  const DrawnSection d = drawSection(feedback);
  // The caption's line break gives two lines of text, and px(22) for the code is 175 pixels at
  // this resolution.
  EXPECT_EQ(d.measured, px(2, kDpi) + px(1, kDpi) + 2 * lineHeight(Regular(7)) + px(22, kDpi));
  EXPECT_EQ(d.end, d.top + d.measured);
  EXPECT_EQ(readCodes(d.page, ZXing::BarcodeFormat::QRCode),
            std::vector<std::string>{feedback.address});

  feedbackQRSection defaultCaption;
  defaultCaption.address = feedback.address;
  // The default caption fits on one line, so the section is one line shorter than with the
  // two-line caption.
  EXPECT_EQ(drawSection(defaultCaption).measured, d.measured - lineHeight(Regular(7)));

  feedbackQRSection noAddress;
  noAddress.caption = "unused";
  EXPECT_EQ(drawSection(noAddress).measured, 0);

  // An artifact's QR code keeps its px(20) even when it cannot be made.
  digitalArtifactSection artifacts;
  // 8000 characters are more than the largest QR code holds, which is 7089 even for digits alone.
  // The second artifact has no code text or instructions either, so it takes only its label, the
  // px(20) of the code and px(2).
  artifacts.digitalArtifacts = {
      {.Label = "Gift card",
       .CodeText = "GC-1234",
       .QRPayload = "GC-1234-PAYLOAD",
       .Instructions = "Redeem online"},
      {.Label = "Too big", .QRPayload = std::string(8000, 'x')},
  };
  const DrawnSection a = drawSection(artifacts);
  EXPECT_EQ(a.measured, lineHeight(Bold(9)) + lineHeight(Bold(13)) + px(20, kDpi) +
                            lineHeight(Regular(7)) + px(2, kDpi) + lineHeight(Bold(9)) +
                            px(20, kDpi) + px(2, kDpi));
  EXPECT_EQ(a.end, a.top + a.measured);
  // Exactly one code is read back, so the payload that is too long leaves its room blank.
  EXPECT_EQ(readCodes(a.page, ZXing::BarcodeFormat::QRCode),
            std::vector<std::string>{"GC-1234-PAYLOAD"});
}

TEST(SectionsTest, BannersAreBlackBandsWithCapitals) {
  // The station's name is trimmed and put in capitals, "STATION" when blank.
  const std::pair<std::string, std::string> names[] = {
      {" grill ", "GRILL"}, {"", "STATION"}, {"  ", "STATION"}};
  for (const auto& [given, printed] : names) {
    stationBannerSection a, b;
    a.stationName = given;
    b.stationName = printed;
    // Comparing whole pages covers the trimming, the capitals and the fallback name at once,
    // without any reading of letters.
    EXPECT_TRUE(samePixels(drawSection(a).page, drawSection(b).page)) << given;
  }

  stationBannerSection station;
  station.stationName = "Grill";
  const DrawnSection s = drawSection(station);
  EXPECT_EQ(s.measured, lineHeight(Bold(18)) + px(1.5, kDpi) + px(4, kDpi));
  // The last px(2) of the measured height is white space below the band, so the band's final black
  // row is bandEnd - 1.
  const int bandEnd = s.top + s.measured - px(2, kDpi);
  EXPECT_TRUE(rowBlack(s.page, s.top, kMargin, kMargin + kContent));
  EXPECT_TRUE(rowBlack(s.page, bandEnd - 1, kMargin, kMargin + kContent));
  EXPECT_TRUE(isWhite(s.page, kMargin - 1, s.top));
  EXPECT_TRUE(isWhite(s.page, kMargin + kContent, s.top));
  EXPECT_TRUE(rowsWhite(s.page, bandEnd, s.page.Height()));

  const int b = px(2, kDpi);
  invertedBannerSection voided;
  voided.text = " void ";
  voided.size = 22;
  const DrawnSection v = drawSection(voided);
  // Two of the three px(2) are black padding within the band and the third is the white space
  // below it. With b = 15 that makes 45 pixels besides the line of text.
  EXPECT_EQ(v.measured, lineHeight(Bold(22)) + 3 * b);
  EXPECT_EQ(v.end, v.top + v.measured);
  EXPECT_TRUE(rowBlack(v.page, v.top + v.measured - b - 1, kMargin, kMargin + kContent));
  EXPECT_TRUE(rowsWhite(v.page, v.top + v.measured - b, v.page.Height()));
  invertedBannerSection capitals;
  capitals.text = "VOID";
  capitals.size = 22;
  EXPECT_TRUE(samePixels(v.page, drawSection(capitals).page));

  duplicateBannerSection duplicate;
  duplicate.text = "duplicate";
  const DrawnSection dup = drawSection(duplicate);
  EXPECT_EQ(dup.measured, lineHeight(Bold(11)) + 2 * px(1.5, kDpi) + b);
  EXPECT_TRUE(rowBlack(dup.page, dup.top + dup.measured - b - 1, kMargin, kMargin + kContent));
  EXPECT_TRUE(rowsWhite(dup.page, dup.top + dup.measured - b, dup.page.Height()));
}

TEST(SectionsTest, CancelledItemsAreStruckThroughEveryNameLine) {
  stationItemsSection items;
  items.struck = true;
  items.lineItems = {
      {.Name = "Cheeseburger with extra pickles", .Quantity = "2.000", .Options = {"No mustard"}}};
  // Names start px(12), or 95 pixels, right of the margin, beside the quantity column.
  const int quantity = px(12, kDpi), name = kMargin + quantity;
  const int nameLine = lineHeight(Bold(13)), optionLine = lineHeight(Regular(9));
  const DrawnSection d = drawSection(items);
  // The name takes two lines at this width; the quantity column one.
  ASSERT_EQ(d.measured, 2 * nameLine + optionLine + px(1.5, kDpi));
  EXPECT_EQ(d.end, d.top + d.measured);
  std::vector<int> struck;
  for (int y = d.top; y < d.end; ++y) {
    // A row counts as struck only when it is black from the name column's start to the right
    // margin. Letters have gaps between them, so text alone does not fill such a row.
    if (rowBlack(d.page, y, name, kMargin + kContent)) struck.push_back(y);
  }
  // Each line of the name is crossed at half its height by a rule two pixels thick. The option
  // line below adds no row to the list, so it stays unstruck.
  const int s0 = d.top + nameLine / 2, s1 = d.top + nameLine + nameLine / 2;
  EXPECT_EQ(struck, (std::vector<int>{s0, s0 + 1, s1, s1 + 1}));
  // The quantity column is not struck.
  EXPECT_FALSE(rowBlack(d.page, s0, kMargin, name));

  items.struck = false;
  const DrawnSection plain = drawSection(items);
  // Striking only draws over the text, so it must not change the height.
  EXPECT_EQ(plain.measured, d.measured);
  EXPECT_FALSE(rowBlack(plain.page, s0, name, kMargin + kContent));
}

TEST(SectionsTest, RowsStackARightTextWiderThanHalfTheRoom) {
  ReceiptFonts fonts = *ReceiptFonts::New(testRenderer(), kDpi);
  const int line = lineHeight(Regular(9));
  // Sixty wide letters at 9 points need far more than half of the 529 pixels, which is what sends
  // the right text below the left one.
  const receiptRow stacked{.left = "Card", .right = std::string(60, 'W'), .size = 9, .gap = 3};
  const int stackedHeight = stacked.height(kContent, kDpi, fonts);
  // The left text takes one line and the gap 3 pixels, so a height above two lines plus the gap
  // means the right text itself wraps.
  EXPECT_GT(stackedHeight, 2 * line + 3);  // the right text wraps at the full width, below
  Image page = *Image::New(kPageWidth, 300, kWhite);
  EXPECT_EQ(
      stacked.draw(Canvas(page, {kMargin, 0, kMargin + kContent, 300}), 10, kContent, kDpi, fonts),
      10 + stackedHeight);
  bool below = false;
  // The row looked at is the middle of the second line, given a start at 10. Ink in its first 40
  // columns shows that the stacked text begins at the left side and not at the right margin.
  for (int x = kMargin; x < kMargin + 40; ++x) below |= !isWhite(page, x, 10 + line + line / 2);
  EXPECT_TRUE(below);
}

TEST(SectionsTest, AmountsEndAtTheRightMargin) {
  // Grouped French amounts keep their narrow no-break space on one line, and
  // kerned pairs ("7,") do not push the amount past the margin.
  ReceiptFonts fonts = *ReceiptFonts::New(testRenderer(), kDpi);
  // The four rows cover the narrow no-break space, a kerned pair, plain capitals and a right text
  // that shares its line with an indent and a marker.
  for (const receiptRow& row : {
           receiptRow{.left = "TOTAL (EUR)", .right = "1\u202f853,75", .size = 11, .bold = true},
           receiptRow{.left = "Flat white", .right = "7,00", .size = 9, .bold = true},
           receiptRow{.left = "ITEM", .right = "AMOUNT", .size = 7, .bold = true},
           receiptRow{.left = "Oat milk",
           .right = "(0,40/unit included)",
           .prefix = "•",
           .size = 8,
           .inset = 31},
       }) {
    SCOPED_TRACE(row.right);
    const int line = lineHeight({row.bold, row.size});
    // A height of exactly one line rules out both a wrapped amount and one stacked below the left
    // text.
    EXPECT_EQ(row.height(kContent, kDpi, fonts), line);
    // The area runs to the page's edge, so nothing drawn past the margin is cut.
    Image page = *Image::New(kPageWidth, line, kWhite);
    EXPECT_EQ(row.draw(Canvas(page, {kMargin, 0, kPageWidth, line}), 0, kContent, kDpi, fonts),
              line);
    int last = -1;
    for (int x = 0; x < kPageWidth; ++x) {
      for (int y = 0; y < line; ++y) {
        if (!isWhite(page, x, y)) last = x;
      }
    }
    EXPECT_LT(last, kMargin + kContent);
    // The last ink may stop up to 4 pixels short of the margin, because a glyph's advance can
    // include some blank space after its shape.
    EXPECT_GE(last, kMargin + kContent - 4);
  }
}

// Every section draws within what it measured, most of them exactly.
TEST(SectionsTest, DrawingStaysWithinTheMeasuredHeight) {
  // Each entry holds a function that builds its section, since the sections have different types
  // and are needed only through the base class. The name identifies the failing case.
  std::vector<std::pair<std::string, std::function<std::unique_ptr<ReceiptSection>()>>> sections;
  auto add = [&](std::string name, auto build) { sections.emplace_back(std::move(name), build); };
  add("store header", [] {
    auto s = std::make_unique<storeHeaderSection>();
    s->name = "Café Lumen";
    s->address = "12 Rue des Fleurs, 75011 Paris";
    s->phone = "+33 1 23 45 67 89";
    return s;
  });
  add("blank store name", [] { return std::make_unique<storeHeaderSection>(); });
  add("order info", [] {
    auto s = std::make_unique<orderInfoSection>();
    s->orderID = "A-1042";
    s->saleTime = "2024-03-01 12:30";
    s->cashierName = "Mia";
    s->customerName = "Jon";
    return s;
  });
  add("order info without id", [] {
    auto s = std::make_unique<orderInfoSection>();
    s->customerName = "Jon";
    return s;
  });
  add("footer", [] {
    auto s = std::make_unique<footerSection>();
    s->text = "Thanks!\nSee you soon";
    return s;
  });
  add("order type", [] {
    auto s = std::make_unique<orderTypeSection>();
    s->orderType = "Dine in";
    return s;
  });
  add("promo", [] {
    auto s = std::make_unique<promoSection>();
    s->text = "Two for one on Tuesdays";
    return s;
  });
  add("notes", [] {
    auto s = std::make_unique<notesSection>();
    // The blank middle line is skipped and the last one is meant to wrap, so the measured height
    // depends on the text and not on the number of lines given.
    s->lines = {"NOTE:", " ", "No onions please, allergy to everything in the allium family"};
    s->size = 12;
    s->bold = true;
    return s;
  });
  add("station footer", [] { return std::make_unique<stationFooterSection>(); });
  add("line items", [] {
    auto s = std::make_unique<lineItemsSection>();
    // With a unit price, a priced option and a discount, this one item produces each kind of row
    // that lineItemsSection can build.
    s->lineItems = {{.Name = "Flat white",
                     .Quantity = "2",
                     .UnitPrice = "3.50",
                     .Total = "7.00",
                     .Options = {"Oat milk"},
                     .OptionPrices = {"0.40"},
                     .DiscountAmount = "1.00"}};
    return s;
  });
  add("loyalty", [] {
    auto s = std::make_unique<loyaltyPointsSection>();
    s->pointsEarned = "12";
    s->pointsBalance = "340";
    return s;
  });
  for (const auto& [name, build] : sections) {
    SCOPED_TRACE(name);
    std::unique_ptr<ReceiptSection> section = build();
    const DrawnSection d = drawSection(*section);
    EXPECT_GT(d.measured, 0);
    // Not an equality, because some sections end above their measured height; the exact
    // differences are checked below.
    EXPECT_LE(d.end - d.top, d.measured);
    EXPECT_TRUE(rowsWhite(d.page, d.top + d.measured, d.page.Height()));
  }

  // Measured and drawn differ by the documented amounts.
  orderInfoSection info;
  info.orderID = "A-1042";
  const DrawnSection i = drawSection(info);
  // px(2.5) is 19 pixels, while px(1.5) and px(1) are 11 and 7. Because each is cut to whole
  // pixels separately, the section measures one pixel more than it draws.
  EXPECT_EQ(i.measured - (i.end - i.top), px(2.5, kDpi) - px(1.5, kDpi) - px(1, kDpi));
  storeHeaderSection blank;
  const DrawnSection h = drawSection(blank);
  // A blank store name is measured as one line of Bold 11, but drawing does not advance over it.
  EXPECT_EQ(h.measured - (h.end - h.top), lineHeight(Bold(11)));

  notesSection allBlank;
  allBlank.lines = {"", "  ", "\t"};
  allBlank.size = 9;
  // Skipped lines take no height, so only the space after the notes remains.
  EXPECT_EQ(drawSection(allBlank).measured, px(1.5, kDpi));
}

}  // namespace
}  // namespace qb::print
