/*
 * Draws the card helpers through KitFrame and compares what was recorded with expected pixels and
 * palette colours. Lengths are expected through the frame's own Dp conversion, so the same checks
 * hold at densities 1, 1.5 and 2. Recorded rectangles include the frame's origin KitFrame::kAt,
 * whereas returned sizes do not, so a comparison of the two has to add or subtract it.
 */
#include "internal/ui/components/layout/cards.h"

#include <gtest/gtest.h>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;
using toolkit::Rect;
using Kind = toolkit::DrawnItem::Kind;
using testing::KitFrame;

TEST(CardTest, GeometryAndColoursInBothThemes) {
  for (bool dark : {false, true}) {
    for (float density : {1.0f, 1.5f, 2.0f}) {
      SCOPED_TRACE(::testing::Message() << "dark " << dark << " density " << density);
      KitFrame f(density, dark);
      const Palette& p = dark ? kDarkPalette : kLightPalette;
      Dimensions d = f.Frame([&](Context& c) { return Card(c, f.theme(), [](Context&) { return Dimensions{}; }); });
      // The content is empty, so the size is padding alone: 24 dp on both sides, 48 px at density
      // 1 and 72 px at 1.5.
      const int side = f.Dp(48);
      ASSERT_EQ(d.size, (Point{side, side}));
      auto fills = f.Of(Kind::kRoundedFill);
      ASSERT_EQ(fills.size(), 3u);
      const Rect all = Rect::FromSize(KitFrame::kAt, d.size);
      const float r = static_cast<float>(f.Dp(14));
      // The fills are indexed in paint order: shadow, outline, then surface, the later ones
      // covering the earlier.
      EXPECT_EQ(fills[0].rect, all.Offset({0, f.Dp(3)})) << "the shadow reaches below the returned size";
      EXPECT_EQ(fills[0].color, p.ShadowColor);
      EXPECT_EQ(fills[1].rect, all);
      EXPECT_EQ(fills[1].color, p.Border);
      // The outline is one physical pixel at these densities, not Dp(1), and the inner radius
      // shrinks by that same pixel.
      EXPECT_EQ(fills[2].rect, (Rect{all.x0 + 1, all.y0 + 1, all.x1 - 1, all.y1 - 1}));
      EXPECT_EQ(fills[2].radius, r - 1);
      EXPECT_EQ(fills[2].color, p.SurfaceElevated);
    }
  }
  // A literal, because the comparison with the palette above would follow a changed alpha
  // unnoticed.
  EXPECT_EQ(kDarkPalette.ShadowColor, Rgba(0x000000, 64));
}

TEST(CardTest, RulesHeadersMarksAndStatistics) {
  for (float density : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(density);
    KitFrame f(density);
    // The rule takes the whole maximum width, whatever the minimum.
    Dimensions rule = f.Frame([&](Context& c) {
      // A rule that obeyed this minimum would be 5 px high instead of 1 dp.
      c.constraints.min = {5, 5};
      return Divider(c, f.theme());
    }, Point{f.Dp(200), f.Dp(100)});
    EXPECT_EQ(rule.size, (Point{f.Dp(200), f.Dp(1)}));
    EXPECT_EQ(f.Of(Kind::kFill).at(0).color, kLightPalette.Divider);

    for (std::string_view title : {"", "Payment"}) {
      Dimensions header = f.Frame([&](Context& c) { return SectionHeader(c, f.theme(), title); });
      const auto texts = f.Of(Kind::kText);
      // With no text recorded, the rule is measured from the top of the header.
      const int textBottom = texts.empty() ? KitFrame::kAt.y : texts[0].rect.y1;
      const Rect bar = f.Of(Kind::kFill).at(0).rect;
      EXPECT_EQ(header.size.y, bar.y1 + f.Dp(8) - KitFrame::kAt.y) << "8 dp below the rule";
      // One pixel of slack for rounding dp to pixels.
      EXPECT_GE(bar.y0, textBottom + f.Dp(4) - 1);
      if (!texts.empty()) EXPECT_EQ(texts[0].font.px, f.Dp(12));
    }

    // The 10 dp offered is less than the 24 dp disc, so a mark that obeyed its constraints would
    // fail.
    Dimensions mark = f.Frame([&](Context& c) { return SelectionMark(c); }, Point{f.Dp(10), f.Dp(10)});
    EXPECT_EQ(mark.size, (Point{f.Dp(24), f.Dp(24)}));
    EXPECT_EQ(f.Of(Kind::kRoundedFill).at(0).color, BrandPrimary);
    EXPECT_EQ(f.Of(Kind::kIcon).at(0).rect.Width(), f.Dp(16));
    EXPECT_EQ(f.Of(Kind::kIcon).at(0).color, OnAccent);

    Dimensions stat = f.Frame([&](Context& c) { return StatCard(c, f.theme(), "42", "Orders today"); });
    const auto texts = f.Of(Kind::kText);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].font.px, f.Dp(48));
    EXPECT_EQ(texts[0].font.stack, toolkit::FontStack::kHeading);
    EXPECT_EQ(texts[0].color, BrandPrimary);
    EXPECT_EQ(texts[1].rect.y0, texts[0].rect.y1 + f.Dp(4));
    // The height ends with the 24 dp padding under the caption; the shadow is not counted.
    EXPECT_EQ(stat.size.y, texts[1].rect.y1 + f.Dp(24) - KitFrame::kAt.y);
  }
}

}  // namespace
}  // namespace qb::components
