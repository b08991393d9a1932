/*
 * Checks the initials taken from awkward names, and the light tile's geometry, colours and label.
 * The colours are written as literals, so a change in the palette or in the blending shows up
 * here.
 */
#include "internal/ui/components/layout/product_image.h"

#include <gtest/gtest.h>

#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::DrawnItem;
using toolkit::Point;
using toolkit::Rect;
using Kind = DrawnItem::Kind;
using testing::KitFrame;

TEST(ProductInitialsTest, FirstLetterOrDigitOfTheFirstTwoWords) {
  struct Case {
    const char* name;
    const char* initials;
  };
  // Covers a skipped fraction, a leading digit, accented capitals, names without letters,
  // punctuation before a letter, and ß, which stays single. In the last name a tab and the
  // ideographic space U+3000 both separate words, and the third word is ignored.
  const Case cases[] = {
      {"coca cola zero", "CC"}, {"  \u00BD kilo rice", "KR"}, {"7up", "7"},   {"\u00E9lan", "\u00C9"},
      {"", "P"},                {"- -- -", "P"},              {"(big) mac", "BM"}, {"\u00DFtra\u00DFe", "\u00DF"},
      {"tab\tand\u3000ideographic", "TA"},
  };
  for (const Case& c : cases) EXPECT_EQ(productInitials(c.name), c.initials) << c.name;
}

TEST(ProductImageFallbackTest, LightTileColoursAndAFixedLabelSize) {
  KitFrame f(1);
  auto tile = [&](Context& c) { return ProductImageFallback(c, f.theme(), "coca cola", 64); };
  const toolkit::Dimensions d = f.Frame(tile);
  EXPECT_EQ(d.size, (Point{64, 64}));
  const auto fills = f.Of(Kind::kRoundedFill);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].rect, Rect::FromSize(KitFrame::kAt, {64, 64}));
  EXPECT_EQ(fills[0].radius, 8);
  EXPECT_EQ(fills[0].color, toolkit::Rgb(0xC3B2EF));
  // The frame's origin is at 10, so an inset of 1 gives 11 and 10 + 63 = 73.
  EXPECT_EQ(fills[1].rect, (Rect{11, 11, 73, 73}));
  EXPECT_EQ(fills[1].color, toolkit::Rgb(0xF3EEFE));
  const DrawnItem text = f.Of(Kind::kText).at(0);
  EXPECT_EQ(text.text, "CC");
  EXPECT_EQ(text.color, toolkit::Rgb(0x6D4DD6));
  EXPECT_EQ(text.font.px, 14);
  EXPECT_EQ(text.font.stack, toolkit::FontStack::kHeading);
  // Redraws with a larger theme text size; the label must remain at 14 px.
  f.Driver().theme().textSize = 24;
  f.Frame(tile);
  EXPECT_EQ(f.Of(Kind::kText).at(0).font.px, 14);
}

}  // namespace
}  // namespace qb::components
