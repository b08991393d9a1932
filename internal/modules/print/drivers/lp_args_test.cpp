/*
 * Compares the media option and the complete lp argument lists with literal expectations. Whole
 * vectors are compared, so a change in the order of arguments fails as well as a missing one.
 */
#include "internal/modules/print/drivers/lp_args.h"

#include <gtest/gtest.h>


namespace qb::print {
namespace {

TEST(MediaOptionTest, SizeFromOptionsOrFromTheImage) {
  struct Case {
    const char* name;
    double width, height;
    int dpi, image_height;
    // Holds no value where the size cannot be worked out and no media option is expected.
    std::optional<std::string> want;
  };
  // The row for halves tells the rounding modes apart: 50.5 goes down to 50 and 51.5 up to 52,
  // where rounding halves up would give 51. Sizes given in full need no dpi.
  const Case cases[] = {
      {"height from image", 50, 0, 300, 600, "media=Custom.50x51mm"},  // 600 × 25.4 ÷ 300 = 50.8
      {"negative height counts as unset", 50, -1, 300, 600, "media=Custom.50x51mm"},
      {"no dpi", 50, 0, 0, 600, std::nullopt},
      {"no width", 0, 0, 300, 600, std::nullopt},
      {"image height unknown", 50, 0, 300, 0, std::nullopt},
      {"both given, image height unused", 62, 29, 0, 600, "media=Custom.62x29mm"},
      {"halves to even", 50.5, 51.5, 0, 0, "media=Custom.50x52mm"},
      {"height without width", 0, 30, 300, 600, std::nullopt},
  };
  for (const auto& c : cases) {
    PrintOpts opts{.LabelWidth = c.width, .LabelHeight = c.height, .DPI = c.dpi, .ImageHeight = c.image_height};
    EXPECT_EQ(mediaOption(opts), c.want) << c.name;
  }
}

TEST(LPArgsTest, ImagePrintInItsOrder) {
  PrintOpts label{.DocumentName = "Quarn-7", .Copies = 3, .LabelWidth = 50, .DPI = 300, .ImageHeight = 600};
  EXPECT_EQ(imagePrintLPArgs("Front_Desk", label, "/tmp/f.png"),
            (std::vector<std::string>{"-d", "Front_Desk", "-n", "3", "-t", "Quarn-7", "-o", "media=Custom.50x51mm",
                                      "-o", "fit-to-page", "/tmp/f.png"}));
  // With no name, no width and zero copies, the title and media options disappear and the count
  // becomes 1.
  PrintOpts receipt{.Copies = 0};
  EXPECT_EQ(imagePrintLPArgs("R", receipt, "/tmp/f.png"),
            (std::vector<std::string>{"-d", "R", "-n", "1", "-o", "fit-to-page", "/tmp/f.png"}));
}

TEST(LPArgsTest, RawAndPDFPrints) {
  // A negative count is also sent as 1.
  EXPECT_EQ(rawPrintLPArgs("Z", -2, "/tmp/f.zpl"),
            (std::vector<std::string>{"-d", "Z", "-n", "1", "-o", "raw", "/tmp/f.zpl"}));
  EXPECT_EQ(pdfPrintLPArgs("Z", 2, "/tmp/f.pdf"), (std::vector<std::string>{"-d", "Z", "-n", "2", "/tmp/f.pdf"}));
}

}  // namespace
}  // namespace qb::print
