// Tests labels from the outside: each case renders through RenderLabel, decodes the PNG and looks
// at pixels, or compares the encoded bytes of two renders. Expected zones come from running the
// column layout with the renderer's padding, or are written out as numbers for a 60 x 40 mm label
// at 203 dpi, so a change to the layout percentages must be made here too. Barcodes are checked by
// reading them back with ZXing. The tests share one renderer, built on first use.
#define ZX_USE_UTF8 1
#include "internal/modules/print/labels/label_render.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "internal/modules/print/labels/label_layout.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/modules/print/render/png.h"
#include "internal/modules/print/render/testing/pixel_digest.h"

namespace qb::print {
namespace {

using layouts::Zone;

// The dot colour as it appears on the finished canvas. Its channels lie well above the ink
// threshold in inkIn, so dots are not taken for text.
constexpr Colour kGrid{232, 232, 232, 255};
// Comes out at 479 x 319 pixels, the size that columnZone and the literal zones in the tests
// depend on.
const LabelSpec kSixtyByForty{.WidthMM = 60, .HeightMM = 40, .DPI = 203, .Layout = "column"};

const Renderer& renderer() {
  static const std::shared_ptr<Renderer> shared = *NewRenderer();
  return *shared;
}

// A failed render is recorded and a 1 x 1 image returned, so the calling test goes on to its own
// checks instead of reading an empty result.
Image render(const LabelPayload& payload, const LabelSpec& spec) {
  Result<PNGPage> png = RenderLabel(renderer(), payload, spec);
  if (!png) {
    ADD_FAILURE() << png.error().Message();
    return *Image::New(1, 1);
  }
  Image image = *decodeImage(png->Data);
  EXPECT_EQ(png->Height, image.Height());
  return image;
}

// Gives the encoded bytes for whole-file comparison. Equal bytes mean equal pixels and equal
// encoding; a failed render gives an empty vector along with a recorded failure.
std::vector<std::uint8_t> renderPNG(const LabelPayload& payload, const LabelSpec& spec) {
  Result<PNGPage> png = RenderLabel(renderer(), payload, spec);
  if (!png) ADD_FAILURE() << png.error().Message();
  return png ? png->Data : std::vector<std::uint8_t>{};
}

// The member pointer selects which optional zone to return. `opts` must switch that part on,
// because the optional is dereferenced without a test. The 0.05 has to match the padding used by
// the renderer.
Zone columnZone(const layouts::LayoutOpts& opts, std::optional<Zone> layouts::LayoutResult::*zone) {
  return *(layouts::ColumnLayout(0.05).Calculate(479, 319, opts).*zone);
}

// The bounding box of dark pixels (text and bars) inside a zone.
std::optional<Rect> inkIn(const Image& image, const Zone& zone) {
  std::optional<Rect> box;
  for (int y = zone.Y; y < zone.Y + zone.Height; ++y) {
    for (int x = zone.X; x < zone.X + zone.Width; ++x) {
      // Only the red channel is looked at: white (255), grid dots (232) and the red test logo
      // (200) all count as background, while black text and bars count as ink.
      if (image.At(x, y).r >= 160) continue;
      // The right and bottom edges are exclusive: a single dark pixel at (5, 7) gives the box {5,
      // 7, 6, 8}.
      if (!box) box = Rect{x, y, x + 1, y + 1};
      box->x0 = std::min(box->x0, x);
      box->y0 = std::min(box->y0, y);
      box->x1 = std::max(box->x1, x + 1);
      box->y1 = std::max(box->y1, y + 1);
    }
  }
  return box;
}

// Demands exact colours, so one blended edge pixel is enough to fail it. A zone with no width or
// height passes.
bool allPixelsIn(const Image& image, const Zone& zone, std::initializer_list<Colour> allowed) {
  for (int y = zone.Y; y < zone.Y + zone.Height; ++y) {
    for (int x = zone.X; x < zone.X + zone.Width; ++x) {
      if (std::find(allowed.begin(), allowed.end(), image.At(x, y)) == allowed.end()) return false;
    }
  }
  return true;
}

// Reads a zone back as a scanner would, on white paper with a margin.
std::string readBack(const Image& image, const Zone& zone, ZXing::BarcodeFormat format) {
  // Barcode readers need a blank quiet area around the symbol. The buffer starts out white and the
  // zone is copied 40 pixels in from each side, which keeps neighbouring parts of the label out of
  // the picture.
  const int margin = 40;
  const int width = zone.Width + 2 * margin, height = zone.Height + 2 * margin;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height, 255);
  for (int y = 0; y < zone.Height; ++y) {
    for (int x = 0; x < zone.Width; ++x) {
      grey[static_cast<std::size_t>(y + margin) * width + x + margin] =
          image.At(zone.X + x, zone.Y + y).r;
    }
  }
  // The view refers to the buffer without owning it, so `grey` must live until the read is done.
  const ZXing::ImageView view(grey.data(), width, height, ZXing::ImageFormat::Lum);
  // Limiting the reader to one format makes a symbol of the wrong kind come back as unreadable.
  const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(format));
  return result.isValid() ? result.text() : "<unreadable>";
}

// Fills every drawn field, so all optional zones exist in either layout. The opaque red logo makes
// the label a colour image.
LabelPayload everyPart() {
  return {
      .ProductName = "Oat Flat White",
      .Price = "₦2,500.00",
      .Description = "Double shot, oat milk",
      .LogoImage = *encodePNG(*Image::New(60, 40, Colour{200, 0, 0, 255})),
      .BarcodeType = "code128",
      .BarcodeData = "ORDER-1042",
      .BatchNumber = "B-0042",
      .PrintDate = "2024-05-01",
  };
}

TEST(LabelRenderTest, CanvasSizeAndDotGrid) {
  struct Case {
    int dpi, width, height, spacing;
  };
  // The spacing follows max(6, dpi × 6 / 203): 1800 / 203 is cut to 8 at 300 dpi. Resolutions of 0
  // and -1 must give the same canvas as 203.
  for (const Case& c : {Case{0, 479, 319, 6}, Case{-1, 479, 319, 6}, Case{203, 479, 319, 6},
                        Case{300, 708, 472, 8}}) {
    SCOPED_TRACE(c.dpi);
    // An empty payload draws no part at all, which leaves the bare grid to compare.
    const Image image = render({}, {.WidthMM = 60, .HeightMM = 40, .DPI = c.dpi});
    ASSERT_EQ(image.Width(), c.width);
    ASSERT_EQ(image.Height(), c.height);
    // Nothing but the grid: 2 × 2 dots whose top left corners lie on
    // multiples of the spacing, short of the last row and column.
    auto onGrid = [&](int v, int limit) {
      // Maps a coordinate to the start of its dot, or to -1 between dots. With spacing 6, both 12
      // and 13 map to 12 and 14 maps to -1. No dot starts at 0, and on a height of 319 the
      // multiple 318 is dropped because a dot there would lose its second row.
      const int base = v % c.spacing <= 1 ? v - v % c.spacing : -1;
      return base >= c.spacing && base < limit - 1;
    };
    int mismatches = 0;
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) {
        const Colour want = onGrid(x, c.width) && onGrid(y, c.height) ? kGrid : kWhite;
        if (image.At(x, y) != want) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(LabelRenderTest, OnlyExactSideBySideChoosesThatLayout) {
  LabelSpec spec = kSixtyByForty;
  const std::vector<std::uint8_t> column = renderPNG(everyPart(), spec);
  spec.Layout = "sidebyside";
  const std::vector<std::uint8_t> side_by_side = renderPNG(everyPart(), spec);
  // Shows that the two layouts really differ for this payload; without it the equalities below
  // could hold for any layout text.
  EXPECT_NE(column, side_by_side);
  for (const char* layout : {"", "side-by-side", "SideBySide", "sideBySide", "SIDEBYSIDE",
                             " sidebyside", "Column"}) {
    SCOPED_TRACE(layout);
    spec.Layout = layout;
    EXPECT_EQ(renderPNG(everyPart(), spec), column);
  }
}

TEST(LabelRenderTest, SideBySideBarcodeZoneIsClearedAndDrawn) {
  LabelSpec spec = kSixtyByForty;
  spec.Layout = "sidebyside";
  const Image image = render(everyPart(), spec);
  // The zone (262, 161, 194, 120) less its 24-pixel text strip: bars only,
  // the grid cleared away.
  const Zone symbol{262, 161, 194, 96};
  // Exact black and white also shows that the bars have no blended edges and that no text from
  // other parts reaches into the symbol.
  EXPECT_TRUE(allPixelsIn(image, symbol, {kWhite, kBlack}));
  EXPECT_EQ(readBack(image, symbol, ZXing::BarcodeFormat::Code128), "ORDER-1042");
  EXPECT_TRUE(inkIn(image, {262, 257, 194, 24})) << "the data is printed under the bars";
  // The gutter between the price zone and the barcode zone keeps the grid.
  EXPECT_TRUE(allPixelsIn(image, {239, 161, 23, 120}, {kWhite, kGrid}));
}

TEST(LabelRenderTest, BarcodesReadBack) {
  struct Case {
    std::string type, data;
    ZXing::BarcodeFormat format;
    std::string read;
  };
  // The EAN-13 case passes twelve digits and reads back thirteen: the last one, 7, is the check
  // digit added when the symbol is made.
  const Case cases[] = {
      {"code128", "ORDER-1042", ZXing::BarcodeFormat::Code128, "ORDER-1042"},
      {"ean13", "590123412345", ZXing::BarcodeFormat::EAN13, "5901234123457"},
      {"qr", "https://example.com/p/42", ZXing::BarcodeFormat::QRCode, "https://example.com/p/42"},
  };
  // The product name has no flag in LayoutOpts, so the barcode flag alone gives the same zone as
  // the payloads rendered below.
  const Zone zone = columnZone({.HasBarcode = true}, &layouts::LayoutResult::Barcode);
  // Repeats the drawing code's strip height, a fifth of the zone but at least 10 pixels; the two
  // must be changed together.
  const int strip = std::max(10, zone.Height * 20 / 100);
  const Zone strip_zone{zone.X, zone.Y + zone.Height - strip, zone.Width, strip};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const Image image =
        render({.ProductName = "Oat milk", .BarcodeType = c.type, .BarcodeData = c.data},
               kSixtyByForty);
    EXPECT_EQ(readBack(image, zone, c.format), c.read);
    const std::optional<Rect> ink = inkIn(image, zone);
    ASSERT_TRUE(ink);
    if (c.type == "qr") {
      // The square takes the whole zone: centred with no strip below it.
      const int above = ink->y0 - zone.Y, below = zone.Y + zone.Height - ink->y1;
      // One pixel of difference is allowed because an odd remainder cannot be split evenly when
      // centring.
      EXPECT_LE(std::abs(above - below), 1);
    } else {
      EXPECT_TRUE(inkIn(image, strip_zone)) << "the data is printed under the bars";
    }
  }
}

TEST(LabelRenderTest, BarcodeThatCannotBeMadeLeavesItsZoneWhite) {
  const Zone zone = columnZone({.HasBarcode = true}, &layouts::LayoutResult::Barcode);
  struct Case {
    std::string type, data;
  };
  // Type names are matched by exact case, so "QR" is as unknown as "pdf417"; "ean13" is known but
  // cannot encode letters.
  for (const Case& c : {Case{"QR", "hello"}, Case{"pdf417", "hello"}, Case{"ean13", "ABC"}}) {
    SCOPED_TRACE(c.type + " " + c.data);
    const Image image =
        render({.ProductName = "Oat milk", .BarcodeType = c.type, .BarcodeData = c.data},
               kSixtyByForty);
    EXPECT_TRUE(allPixelsIn(image, zone, {kWhite}));
  }

  // Half a barcode reserves no zone at all.
  const std::vector<std::uint8_t> without = renderPNG({.ProductName = "Oat milk"}, kSixtyByForty);
  EXPECT_EQ(renderPNG({.ProductName = "Oat milk", .BarcodeType = "qr"}, kSixtyByForty), without);
  EXPECT_EQ(renderPNG({.ProductName = "Oat milk", .BarcodeData = "hello"}, kSixtyByForty), without);
}

TEST(LabelRenderTest, MetadataAlignment) {
  // Either field alone switches the metadata zone on, so this zone serves both renders below.
  const Zone zone = columnZone({.HasMetadata = true}, &layouts::LayoutResult::Metadata);
  const int right = zone.X + zone.Width, middle = zone.X + zone.Width / 2;

  const std::optional<Rect> date = inkIn(render({.PrintDate = "2024-05-01"}, kSixtyByForty), zone);
  ASSERT_TRUE(date);
  EXPECT_GT(date->x0, middle);
  EXPECT_LE(date->x1, right);
  // Up to 3 pixels of slack, since the ink of a glyph need not reach the edge of the space it
  // takes up.
  EXPECT_GE(date->x1, right - 3);

  const std::optional<Rect> batch = inkIn(render({.BatchNumber = "B-0042"}, kSixtyByForty), zone);
  ASSERT_TRUE(batch);
  EXPECT_GE(batch->x0, zone.X);
  EXPECT_LE(batch->x0, zone.X + 3);
  EXPECT_LT(batch->x1, middle);
}

TEST(LabelRenderTest, Logo) {
  const layouts::LayoutOpts opts{.HasLogo = true};
  const Zone logo = columnZone(opts, &layouts::LayoutResult::Logo);  // (23, 15, 433, 86)
  const Colour red{200, 0, 0, 255};
  LabelPayload payload{.ProductName = "Oat milk",
                       .LogoImage = *encodePNG(*Image::New(100, 50, red))};

  // Small enough to stay unscaled, and centred in its zone.
  const Image drawn = render(payload, kSixtyByForty);
  // Works out to (189, 33): 23 + 333 / 2 and 15 + 36 / 2, with integer division. The checks take
  // two opposite corners of the logo and pixels just outside them, which catches a shift or a
  // scaling by a single pixel.
  const int left = logo.X + (logo.Width - 100) / 2, top = logo.Y + (logo.Height - 50) / 2;
  EXPECT_EQ(drawn.At(left, top), red);
  EXPECT_EQ(drawn.At(left + 99, top + 49), red);
  EXPECT_NE(drawn.At(left - 1, top), red);
  EXPECT_NE(drawn.At(left + 100, top + 49), red);
  EXPECT_NE(drawn.At(left, top + 50), red);

  // An undecodable logo is left out: its zone keeps the grid and the name
  // keeps the place it has beside a logo.
  payload.LogoImage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  const Image skipped = render(payload, kSixtyByForty);
  EXPECT_TRUE(allPixelsIn(skipped, logo, {kWhite, kGrid}));
  const Zone below_logo{0, logo.Y + logo.Height, 479, 319 - logo.Y - logo.Height};
  EXPECT_TRUE(inkIn(skipped, below_logo));
  // Compares everything under the logo zone across the full width, so text that overflows its own
  // zone is covered too.
  for (int y = below_logo.Y; y < 319; ++y) {
    for (int x = 0; x < 479; ++x) ASSERT_EQ(skipped.At(x, y), drawn.At(x, y)) << x << "," << y;
  }
}

TEST(LabelRenderTest, PrintFileKeepsItsPixelsAndColourType) {
  // Every part, with a logo that is scaled down and has soft, translucent
  // edges; pinned from the renderer that drew pixel by pixel.
  Image logo = *Image::New(240, 120, kTransparent);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 240; ++x) {
      // Distance to the nearest border, from 0 at the rim. Alpha is 16 times that, capped: 0 at
      // the rim, 240 at distance 15 and opaque from 16 inwards. The other channels fit a byte
      // without a cap, as x ends at 239 and y * 2 at 238.
      const int edge = std::min({x, y, 239 - x, 119 - y});
      logo.Set(x, y, {static_cast<std::uint8_t>(x), 40, static_cast<std::uint8_t>(y * 2),
                      static_cast<std::uint8_t>(std::min(255, edge * 16))});
    }
  }
  LabelPayload coloured = everyPart();
  coloured.LogoImage = *encodePNG(logo);
  // With a grey logo no pixel of the label has colour, so the PNG is expected as greyscale (colour
  // type 0) instead of truecolour (2).
  LabelPayload grey_qr = everyPart();
  grey_qr.LogoImage = *encodePNG(*Image::New(60, 40, Colour{90, 90, 90, 255}));
  grey_qr.BarcodeType = "qr";
  const struct {
    const char* name;
    LabelPayload payload;
    const char* layout;
    int colour_type;
    std::uint64_t digest;
  } cases[] = {
      {"column", coloured, "column", 2, 228126055051687094u},
      {"side by side", coloured, "sidebyside", 2, 5132507236693057962u},
      {"grey with a QR code", grey_qr, "column", 0, 5965853535734721988u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LabelSpec spec = kSixtyByForty;
    spec.Layout = c.layout;
    const std::vector<std::uint8_t> png = renderPNG(c.payload, spec);
    EXPECT_EQ(testing::pngFormatOf(png), (testing::PNGFormat{8, c.colour_type}));
    // Taken over the decoded pixels, so a different compression of the same picture still passes,
    // while a change to any drawing step that alters these labels shows up here.
    EXPECT_EQ(testing::pixelDigest(*decodeImage(png)), c.digest);
  }
}

TEST(LabelRenderTest, SizeOutOfRange) {
  struct Case {
    double width_mm, height_mm;
    int dpi;
    std::string error;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each case stops at a different point: the resolution check, the pixel count, the range check
  // on doubles, or the encoder. A width of -10 mm becomes -79.9 and is cut to -79; a height of 0.1
  // mm becomes 0.8 and is cut to 0, which skips drawing and fails in the encoder.
  const Case cases[] = {
      {60, 40, 50, "label size out of range: resolution of 50 dpi is outside 72 to 1200 dpi"},
      {60, 40, 1201, "label size out of range: resolution of 1201 dpi is outside 72 to 1200 dpi"},
      {1000, 1000, 1200,
       "label size out of range: canvas of 47244x47244 pixels exceeds the limit of 24000000 pixels"},
      {-10, 40, 203, "label size out of range: invalid canvas size -79x319"},
      {nan, 40, 203, "label size out of range: nanx40 mm at 203 dpi"},
      {60, 1e300, 203, "label size out of range: 60x1e+300 mm at 203 dpi"},
      {0, 40, 0, "encode PNG: invalid image size 0x319"},
      {60, 0.1, 203, "encode PNG: invalid image size 479x0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Result<PNGPage> png = RenderLabel(
        renderer(), everyPart(), {.WidthMM = c.width_mm, .HeightMM = c.height_mm, .DPI = c.dpi});
    ASSERT_FALSE(png);
    EXPECT_EQ(png.error().Message(), c.error);
  }

  // Too small for its parts, so that zones come out empty or negative: still
  // a label, with the text overflowing and no barcode.
  for (int dpi : {72, 203}) {
    SCOPED_TRACE(dpi);
    const Image tiny = render(everyPart(), {.WidthMM = 2, .HeightMM = 2, .DPI = dpi});
    // Integer form of mm / 25.4 × dpi: 1440 / 254 gives 5 pixels at 72 dpi and 4060 / 254 gives 15
    // at 203.
    EXPECT_EQ(tiny.Width(), 2 * dpi * 10 / 254);
  }
}

}  // namespace
}  // namespace qb::print
