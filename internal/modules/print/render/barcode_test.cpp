// Draws barcodes with generateBarcode and reads them back with ZXing, an independent decoder, so
// the checks cover the pixels and not just the absence of an error. The scan helper pads an image
// with white and decodes it, and readBack reduces the result to text. Other tests compare exact
// error messages and probe single pixels where modules begin and end. ZX_USE_UTF8 has to be
// defined before the ZXing header is included, because it makes text() return a UTF-8 std::string.
#define ZX_USE_UTF8 1
#include "internal/modules/print/render/barcode.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qb::print {
namespace {

// Reads the symbol the way a scanner would: on paper with a margin.
ZXing::Result scan(const Image& image, ZXing::BarcodeFormat format) {
  // The symbol may touch the image's edges, as EAN-13's 95 modules do at 190 pixels, and decoders
  // need a quiet zone around it.
  const int margin = 40;
  const int width = image.Width() + 2 * margin, height = image.Height() + 2 * margin;
  // Starting at 255 makes the margin white; the loops below overwrite only the inner area.
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height, 255);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      // One channel is enough as the grey value because the image holds only black and white.
      grey[static_cast<std::size_t>(y + margin) * width + x + margin] = image.At(x, y).r;
    }
  }
  const ZXing::ImageView view(grey.data(), width, height, ZXing::ImageFormat::Lum);
  return ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(format));
}

std::string readBack(const Image& image, ZXing::BarcodeFormat format) {
  const ZXing::Result result = scan(image, format);
  // The placeholder differs from every expected text, so a failed decode shows up as a plain
  // mismatch.
  return result.isValid() ? result.text() : "<unreadable>";
}

TEST(BarcodeTest, DrawnCodesReadBack) {
  struct Case {
    std::string type, data;
    int width, height;
    ZXing::BarcodeFormat format;
    std::string read;
  };
  // The QR sizes are deliberately not all square, so 300x200 must come out as 200x200. The first
  // EAN-13 case passes 12 digits and expects the added check digit: 17 + 3 × 22 = 83, which needs
  // 7 to reach 90.
  const Case cases[] = {
      {"qr", "https://example.com/feedback?order=A-1042", 300, 200, ZXing::BarcodeFormat::QRCode,
       "https://example.com/feedback?order=A-1042"},
      {"qr", "0123456789", 120, 400, ZXing::BarcodeFormat::QRCode, "0123456789"},
      {"qr", "Grüße aus Köln \U0001F600", 200, 200, ZXing::BarcodeFormat::QRCode,
       "Grüße aus Köln \U0001F600"},
      {"code128", "ORDER-1042/b", 433, 80, ZXing::BarcodeFormat::Code128, "ORDER-1042/b"},
      {"code128", "4006381333931", 300, 60, ZXing::BarcodeFormat::Code128, "4006381333931"},
      {"ean13", "590123412345", 250, 80, ZXing::BarcodeFormat::EAN13, "5901234123457"},
      {"ean13", "4006381333931", 190, 50, ZXing::BarcodeFormat::EAN13, "4006381333931"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.data);
    Result<Image> image = generateBarcode(c.type, c.data, c.width, c.height);
    // Stops the test here, since the lines below dereference the image.
    ASSERT_TRUE(image) << image.error().Message();
    const int side = std::min(c.width, c.height);
    EXPECT_EQ(image->Width(), c.type == "qr" ? side : c.width);
    EXPECT_EQ(image->Height(), c.type == "qr" ? side : c.height);
    EXPECT_EQ(readBack(*image, c.format), c.read);
    // Modules scaled by a fraction or smoothed at their edges would leave values between 0 and
    // 255.
    for (std::uint8_t v : image->Pixels()) ASSERT_TRUE(v == 0 || v == 255);
  }
}

TEST(BarcodeTest, QRCodesCarryTheErrorCorrectionAskedFor) {
  const std::string link = "https://pay.quarn.test/t/3f2b8c1e";
  struct Case {
    std::optional<QRErrorCorrection> level;
    std::string read;
  };
  const Case cases[] = {{std::nullopt, "M"}, {QRErrorCorrection::kL, "L"}, {QRErrorCorrection::kH, "H"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    // The empty case omits the argument altogether, so it exercises the default in the header's
    // declaration.
    Result<Image> image = c.level ? generateBarcode("qr", link, 320, 320, *c.level) : generateBarcode("qr", link, 320, 320);
    ASSERT_TRUE(image) << image.error().Message();
    const ZXing::Result result = scan(*image, ZXing::BarcodeFormat::QRCode);
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(result.text(), link);
    EXPECT_EQ(result.ecLevel(), c.read);
  }
}

TEST(BarcodeTest, Failures) {
  struct Case {
    std::string type, data;
    int width, height;
    std::string error;  // exact, or the prefix before zint's own text when it ends in "): "
  };
  // Some cases also pin the order of the checks. 6000x6000 is 36000000 pixels and is refused
  // before encoding, whereas 300x0 passes the pixel count and fails only in scaling, where a
  // linear symbol needs a height of at least 1. The 300x20 QR code reports 20x20 because the sides
  // are made equal first.
  const Case cases[] = {
      {"QR", "x", 100, 100, "unsupported barcode type: QR"},
      {"pdf417", "x", 100, 100, "unsupported barcode type: pdf417"},
      {"", "x", 100, 100, "unsupported barcode type: "},
      {"code128", "\u65e5\u672c", 300, 80, "encode barcode (code128): "},
      {"code128", "", 300, 80, "encode barcode (code128): "},
      {"ean13", "12345", 300, 80, "encode barcode (ean13): EAN-13 data must be 12 or 13 digits"},
      {"ean13", "590123412345+12", 300, 80, "encode barcode (ean13): EAN-13 data must be 12 or 13 digits"},
      {"ean13", "5901234123458", 300, 80, "encode barcode (ean13): "},  // wrong check digit
      {"qr", std::string(8000, 'x'), 1000, 1000, "encode barcode (qr): "},
      {"code128", "ORDER-1042", 20, 80, "scale barcode: 20x80 pixels is smaller than the symbol's 134x1 modules"},
      {"code128", "ORDER-1042", 300, 0, "scale barcode: 300x0 pixels is smaller than the symbol's 134x1 modules"},
      {"qr", "hello", 300, 20, "scale barcode: 20x20 pixels is smaller than the symbol's 21x21 modules"},
      {"qr", "hello", 6000, 6000, "scale barcode: barcode of 6000x6000 pixels exceeds the limit of 24000000 pixels"},
      {"code128", "x", -5, 80, "scale barcode: invalid barcode size -5x80"},
  };
  for (const Case& c : cases) {
    Result<Image> image = generateBarcode(c.type, c.data, c.width, c.height);
    ASSERT_FALSE(image) << c.type << " " << c.data;
    // The empty type's message ends in ": " without the bracket, so it is still compared exactly.
    if (c.error.ends_with("): ")) {
      EXPECT_TRUE(image.error().Message().starts_with(c.error)) << image.error().Message();
      EXPECT_GT(image.error().Message().size(), c.error.size()) << "no cause given";
    } else {
      EXPECT_EQ(image.error().Message(), c.error);
    }
  }
}

TEST(BarcodeTest, ModulesScaleByWholeFactorsCentred) {
  // "hello" is a 21 × 21 symbol: at 100 pixels each module is 4 pixels wide,
  // leaving 16 pixels of white split evenly around it.
  Image qr = *generateBarcode("qr", "hello", 100, 100);
  EXPECT_EQ(qr.At(7, 7), kWhite);
  EXPECT_EQ(qr.At(8, 8), kBlack);  // the finder pattern's corner
  // 21 modules of 4 pixels cover 84 pixels, from 8 to 91, so 92 is the first white column on the
  // right.
  EXPECT_EQ(qr.At(91, 8), kBlack);
  EXPECT_EQ(qr.At(92, 8), kWhite);

  // A linear symbol's bars run the full height.
  Image bars = *generateBarcode("code128", "ORDER-1042", 268, 30);
  // Each column is compared with its own top pixel, which holds for bars and gaps alike.
  for (int x = 0; x < 268; ++x) {
    for (int y = 1; y < 30; ++y) ASSERT_EQ(bars.At(x, y), bars.At(x, 0));
  }
  EXPECT_EQ(bars.At(0, 0), kBlack);  // 134 modules × 2 fill the width exactly
  EXPECT_EQ(bars.At(267, 0), kBlack);
}

}  // namespace
}  // namespace qb::print
