#include "internal/modules/print/drivers/lp_args.h"

#include <gtest/gtest.h>

#include "internal/modules/print/drivers/png_header.h"
#include "internal/modules/print/render/png.h"

namespace qb::print {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes PNGOf(int width, int height) { return *encodePNG(*Image::New(width, height, kWhite)); }

// Recomputes the IHDR chunk's CRC after a test changed its fields.
void ResealIHDR(Bytes& png) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= png[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
  }
  crc ^= 0xffffffffu;
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

TEST(PNGHeaderTest, ReadsTheDeclaredSize) {
  auto size = decodePNGHeader(PNGOf(7, 600));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 7);
  EXPECT_EQ(size->height, 600);
}

TEST(PNGHeaderTest, RefusesDamagedHeaders) {
  Bytes png = PNGOf(3, 4);
  ResealIHDR(png);
  ASSERT_TRUE(decodePNGHeader(png));
  struct Case {
    const char* name;
    std::size_t offset;  // the byte changed
    std::uint8_t value;
    bool reseal;  // the CRC is made to fit again, so only the field is wrong
  };
  const Case cases[] = {
      {"signature", 1, 'Q', false},     {"crc", 29, 0x00, false},      {"chunk type", 12, 'X', true},
      {"zero height", 23, 0, true},     {"height top bit", 20, 0x80, true}, {"colour type", 25, 5, true},
      {"bit depth", 24, 3, true},       {"compression", 26, 1, true},  {"interlace", 28, 2, true},
  };
  for (const auto& c : cases) {
    Bytes damaged = png;
    damaged[c.offset] = damaged[c.offset] == c.value ? c.value ^ 1 : c.value;
    if (c.reseal) ResealIHDR(damaged);
    EXPECT_FALSE(decodePNGHeader(damaged)) << c.name;
  }
  EXPECT_FALSE(decodePNGHeader(Bytes(png.begin(), png.begin() + 32)));
  EXPECT_FALSE(decodePNGHeader(Bytes{}));
}

TEST(MediaOptionTest, SizeFromOptionsOrFromTheImage) {
  Bytes tall = PNGOf(10, 600);
  Bytes not_png = {'n', 'o', 't'};
  struct Case {
    const char* name;
    double width, height;
    int dpi;
    const Bytes* data;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"height from image", 50, 0, 300, &tall, "media=Custom.50x51mm"},  // 600 × 25.4 ÷ 300 = 50.8
      {"negative height counts as unset", 50, -1, 300, &tall, "media=Custom.50x51mm"},
      {"no dpi", 50, 0, 0, &tall, std::nullopt},
      {"no width", 0, 0, 300, &tall, std::nullopt},
      {"undecodable image", 50, 0, 300, &not_png, std::nullopt},
      {"both given, image not read", 62, 29, 0, &not_png, "media=Custom.62x29mm"},
      {"halves to even", 50.5, 51.5, 0, &not_png, "media=Custom.50x52mm"},
      {"height without width", 0, 30, 300, &tall, std::nullopt},
  };
  for (const auto& c : cases) {
    PrintOpts opts{.LabelWidth = c.width, .LabelHeight = c.height, .DPI = c.dpi};
    EXPECT_EQ(mediaOption(opts, *c.data), c.want) << c.name;
  }
}

TEST(LPArgsTest, ImagePrintInItsOrder) {
  Bytes tall = PNGOf(10, 600);
  PrintOpts label{.DocumentName = "Quarn-7", .Copies = 3, .LabelWidth = 50, .DPI = 300};
  EXPECT_EQ(imagePrintLPArgs("Front_Desk", label, tall, "/tmp/f.png"),
            (std::vector<std::string>{"-d", "Front_Desk", "-n", "3", "-t", "Quarn-7", "-o", "media=Custom.50x51mm",
                                      "-o", "fit-to-page", "/tmp/f.png"}));
  PrintOpts receipt{.Copies = 0};
  EXPECT_EQ(imagePrintLPArgs("R", receipt, tall, "/tmp/f.png"),
            (std::vector<std::string>{"-d", "R", "-n", "1", "-o", "fit-to-page", "/tmp/f.png"}));
}

TEST(LPArgsTest, RawAndPDFPrints) {
  EXPECT_EQ(rawPrintLPArgs("Z", -2, "/tmp/f.zpl"),
            (std::vector<std::string>{"-d", "Z", "-n", "1", "-o", "raw", "/tmp/f.zpl"}));
  EXPECT_EQ(pdfPrintLPArgs("Z", 2, "/tmp/f.pdf"), (std::vector<std::string>{"-d", "Z", "-n", "2", "/tmp/f.pdf"}));
}

}  // namespace
}  // namespace qb::print
