/*
 * Pins down the width, bounds and decoding rules of the receipt profile without a printer or a
 * database. Paper width, resolution and logo height are tried at their limits and just past them.
 * Bound failures are matched by their exact message, so a change in wording or in the order of the
 * checks shows up here.
 */
#include "internal/modules/print/receipt_config.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qb::print {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kLogo = "invalid receipt logo height";
const std::string kPaper = "invalid receipt paper width, resolution or margins";

TEST(ReceiptConfigTest, EffectiveWidthIsThePrintableWidthWhenSet) {
  EXPECT_EQ((ReceiptConfig{80, 72, 300, 3, 15}).EffectiveWidthMM(), 72);
  EXPECT_EQ((ReceiptConfig{80, 0, 300, 3, 15}).EffectiveWidthMM(), 80);
  EXPECT_EQ((ReceiptConfig{80, -5, 300, 3, 15}).EffectiveWidthMM(), 80);
}

// A row lists paper width, printable width, DPI, margin and logo height. With 72 mm in effect the
// margin limit is 72 / 4 = 18, so 18 passes and 18.5 does not. The document is empty, so an
// expected error can come only from the profile.
TEST(ReceiptConfigTest, ProfileBounds) {
  struct Case {
    ReceiptConfig config;
    std::string error;  // "" when it passes
  } cases[] = {
      {{80, 72, 300, 3, 15}, ""},
      {{80, 0, 300, 20, 15}, ""},  // printable 0 checks the paper width: 20 <= 80/4
      {{80, 72, 300, 18, 15}, ""},
      {{80, 72, 300, 18.5, 15}, kPaper},
      {{80, 72, 300, -0.1, 15}, kPaper},
      {{80, 72, 300, kNaN, 15}, kPaper},
      {{80, 72, 300, 3, 50}, ""},
      {{80, 72, 300, 3, 0}, ""},
      {{80, 72, 300, 3, -4}, ""},
      {{80, 72, 300, 3, 50.5}, kLogo},
      {{80, 72, 300, 3, kNaN}, kLogo},
      {{80, 72, 300, 3, kInf}, kLogo},
      {{0, 0, 100, -1, 99}, kLogo},  // the logo height is checked first
      {{80, 72, 150, 3, 15}, ""},
      {{80, 72, 600, 3, 15}, ""},
      {{80, 72, 149, 3, 15}, kPaper},
      {{80, 72, 601, 3, 15}, kPaper},
      {{30, 0, 203, 3, 15}, ""},
      {{112, 0, 203, 3, 15}, ""},
      {{29.9, 0, 203, 3, 15}, kPaper},
      {{112.1, 0, 203, 3, 15}, kPaper},
      {{80, kInf, 203, 3, 15}, kPaper},
      {{kNaN, 0, 203, 3, 15}, kPaper},
      // A width that is not in effect must still be a number.
      {{kNaN, 72, 203, 3, 15}, kPaper},
      {{-kInf, 72, 203, 3, 15}, kPaper},
      {{80, kNaN, 203, 3, 15}, kPaper},
      {{80, -kInf, 203, 3, 15}, kPaper},
      {{80, 72, 300, kInf, 15}, kPaper},
      {{80, 72, 300, -kInf, 15}, kPaper},
      {{80, 72, 300, 3, -kInf}, kLogo},
  };
  for (const auto& c : cases) {
    Status checked = validateReceiptBounds(c.config, ReceiptPayload{});
    const std::string got = checked ? "" : checked.error().Message();
    // Prints the profile on a mismatch, as the rows have no names.
    EXPECT_EQ(got, c.error) << EncodeReceiptConfig(c.config);
  }
}

TEST(ReceiptConfigTest, DocumentBounds) {
  const ReceiptConfig config{80, 72, 300, 3, 15};
  ReceiptPayload doc;
  ReceiptLineItem tea;
  tea.Name = "Tea";
  tea.Quantity = "1";
  doc.LineItems.resize(1000, tea);
  EXPECT_TRUE(validateReceiptBounds(config, doc));
  doc.LineItems.emplace_back();
  Status too_many = validateReceiptBounds(config, doc);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().Message(), "receipt exceeds 1000 items; split the document");

  ReceiptPayload big;
  // The footer alone is 262144 bytes, exactly the limit; the keys and quotes around it push the
  // JSON over.
  big.FooterText = std::string(256 * 1024, 'x');
  Status too_big = validateReceiptBounds(config, big);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().Message(), "receipt content exceeds 256 KB; split the document");

  // 100 dpi is below 150, so the profile error comes back although the document is too large as
  // well.
  Status profile_first = validateReceiptBounds(ReceiptConfig{80, 72, 100, 3, 15}, big);
  ASSERT_FALSE(profile_first);
  EXPECT_EQ(profile_first.error().Message(), kPaper);
}

TEST(ReceiptConfigTest, DecodingRejectsWhatIsNotAProfile) {
  EXPECT_FALSE(DecodeReceiptConfig("[1]"));
  EXPECT_FALSE(DecodeReceiptConfig(R"({"DPI":"300"})"));
  EXPECT_FALSE(DecodeReceiptConfig(R"({"DPI":300.5})"));
  // null counts as absent, so DPI stays 0, which decoding accepts.
  auto nulls = DecodeReceiptConfig(R"({"DPI":null,"PaperWidthMM":80.25})");
  ASSERT_TRUE(nulls);
  EXPECT_EQ(*nulls, (ReceiptConfig{80.25, 0, 0, 0, 0}));
  // Fractions come back digit for digit, and whole numbers are written without a trailing ".0".
  EXPECT_EQ(EncodeReceiptConfig(*nulls),
            R"({"PaperWidthMM":80.25,"PrintableWidthMM":0,"DPI":0,"MarginMM":0,"LogoMaxHeightMM":0})");
}

}  // namespace
}  // namespace qb::print
