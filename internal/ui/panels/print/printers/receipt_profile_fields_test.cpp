/*
 * Checks the path from typed text to a receipt profile and back. The first two tests hand
 * receiptFormConfig texts at, inside and beyond each bound and compare either the refusal message
 * or the whole resulting config. The last goes the other way: Fill puts a config into the fields
 * and Texts reads back what staff would see.
 */
#include "internal/ui/panels/print/printers/receipt_profile_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::print_panels {
namespace {

constexpr std::string_view kWidthMsg = "receipt printable width must be 30\u2013112 mm";
// The resolution is read as an integer, so "300.0" is refused with this message although its value
// lies in range.
constexpr std::string_view kDPIMsg = "receipt resolution must be 150\u2013600 DPI";
// The upper bound moves with the width: at 48 mm a quarter is 12, so "12" passes and "12.1" fails.
constexpr std::string_view kMarginMsg = "receipt margin must be 0.5 mm to one quarter of printable width";

TEST(ReceiptFormConfigTest, EachFieldAtAndBeyondItsBounds) {
  struct Case {
    std::string width, dpi, margin;
    std::string_view error;  // empty: accepted
  };
  const Case cases[] = {
      {"30", "203", "3", ""},
      {"112", "203", "3", ""},
      {" 72 ", " 300 ", " 3 ", ""},
      {"+72", "+300", "3", ""},
      {"29.9", "203", "3", kWidthMsg},
      {"112.1", "203", "3", kWidthMsg},
      {"NaN", "203", "3", kWidthMsg},
      {"Inf", "203", "3", kWidthMsg},
      {"-inf", "203", "3", kWidthMsg},
      {"", "203", "3", kWidthMsg},
      {"wide", "203", "3", kWidthMsg},
      {"72mm", "203", "3", kWidthMsg},
      {"72", "150", "3", ""},
      {"72", "600", "3", ""},
      {"72", "149", "3", kDPIMsg},
      {"72", "601", "3", kDPIMsg},
      {"72", "300.0", "3", kDPIMsg},
      {"72", "", "3", kDPIMsg},
      {"72", "NaN", "3", kDPIMsg},
      {"48", "203", "0.5", ""},
      {"48", "203", "12", ""},
      {"48", "203", "0.4", kMarginMsg},
      {"48", "203", "12.1", kMarginMsg},
      {"48", "203", "", kMarginMsg},
      {"48", "203", "NaN", kMarginMsg},
      {"48", "203", "inf", kMarginMsg},
      // The first failing check wins.
      {"10", "1", "0", kWidthMsg},
      {"72", "1", "0", kDPIMsg},
  };
  for (const Case& c : cases) {
    auto config = receiptFormConfig(c.width, c.dpi, c.margin);
    if (c.error.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on an accepted config.
      EXPECT_TRUE(config) << c.width << "/" << c.dpi << "/" << c.margin << ": " << config.error().Message();
    } else {
      // ASSERT rather than EXPECT, because the next line reads error(), which needs a failed
      // result.
      ASSERT_FALSE(config) << c.width << "/" << c.dpi << "/" << c.margin;
      EXPECT_EQ(config.error().Message(), c.error) << c.width << "/" << c.dpi << "/" << c.margin;
    }
  }
}

TEST(ReceiptFormConfigTest, AFiftyEightMillimetreRollKeepsTheFixedPaperAndLogo) {
  auto config = receiptFormConfig("48", "203", "3");
  ASSERT_TRUE(config) << config.error().Message();
  EXPECT_EQ(*config, (print::ReceiptConfig{.PaperWidthMM = 80,
                                           .PrintableWidthMM = 48,
                                           .DPI = 203,
                                           .MarginMM = 3,
                                           .LogoMaxHeightMM = 15}));
}

TEST(ReceiptProfileFieldsTest, FillShowsTheShortestDecimalsAndThePaperWhenNoPrintableWidth) {
  ReceiptProfileFields fields;
  EXPECT_EQ(fields.width.Label, "Receipt printable width (mm)");
  EXPECT_EQ(fields.dpi.Hint, "203 or 300 \u2014 match printer");
  EXPECT_FALSE(fields.width.Required);

  fields.Fill({.PaperWidthMM = 80, .PrintableWidthMM = 47.5, .DPI = 203, .MarginMM = 3, .LogoMaxHeightMM = 15});
  EXPECT_EQ(fields.Texts().width, "47.5");
  EXPECT_EQ(fields.Texts().dpi, "203");
  EXPECT_EQ(fields.Texts().margin, "3");

  // With a printable width of 0 the effective width is the paper's, so the field shows 80, not 0.
  fields.Fill({.PaperWidthMM = 80, .PrintableWidthMM = 0, .DPI = 300, .MarginMM = 2.25, .LogoMaxHeightMM = 15});
  EXPECT_EQ(fields.Texts().width, "80");
  EXPECT_EQ(fields.Texts().margin, "2.25");
  // The sum is a different double from 0.3, so the short text "0.3" would not read back as the
  // same number.
  EXPECT_EQ(ShortestDecimal(0.1 + 0.2), "0.30000000000000004") << "the shortest text that reads back the same";
}

}  // namespace
}  // namespace qb::print_panels
