/*
 * Builds logos on a headless host and checks the embedded pictures, the size worked out for a
 * width, and what happens with bytes that do not decode. Drawing is judged by the items the host
 * records for a frame.
 */
#include "internal/ui/brand/logo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "internal/ui/toolkit/testing/headless.h"

namespace qb::brand {
namespace {

using toolkit::Context;
using toolkit::DrawnItem;
using toolkit::Point;

TEST(LogoTest, TheEmbeddedImagesAreTheLogosAndTheSquareMarkWithAlpha) {
  struct Case {
    const char* name;
    std::span<const std::uint8_t> png;
    Point size;
  };
  auto host = toolkit::testing::Headless::New({});
  for (const Case& c : {Case{"logo", LogoPNG(), {669, 269}}, Case{"mark", LogoMarkPNG(), {180, 180}},
                        Case{"partner", PartnerLogoPNG(), {360, 104}}}) {
    SCOPED_TRACE(c.name);
    Logo logo(*host, c.png);
    EXPECT_EQ(logo.Size(), c.size);
    // Byte 25 of a PNG is the colour type in its header, so the length is checked before indexing.
    ASSERT_GT(c.png.size(), 26u);
    EXPECT_EQ(c.png[25], 6) << "colour type RGBA";
  }
}

TEST(LogoTest, DrawnAtTheGivenWidthOrTheOfferedOneInProportion) {
  struct Case {
    float widthDp;
    float density;
    int offered;
    Point want;
  };
  // Heights are cut, not rounded: 200 dp at density 2 is 400 px, and 400 * 269 / 669 = 160.8 gives
  // 160. In the last case the offered 120 px win over 200.
  for (Case c : {Case{136, 1, 800, {136, 54}}, Case{200, 2, 800, {400, 160}}, Case{200, 1, 120, {120, 48}}}) {
    auto host = toolkit::testing::Headless::New({.density = c.density});
    Logo logo(*host);
    toolkit::Dimensions drawn;
    ASSERT_TRUE(host->Frame([&](Context& ctx) {
      ctx.constraints = toolkit::Constraints::Loose({c.offered, 600});
      drawn = logo.Layout(ctx, c.widthDp);
    }));
    EXPECT_EQ(drawn.size, c.want);
    const auto& items = host->Record().items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, DrawnItem::Kind::kImage);
    EXPECT_EQ(items[0].rect.Size(), c.want);
  }
}

TEST(LogoTest, AnImageThatDoesNotDecodeDrawsNothingAndTakesNoSpace) {
  auto host = toolkit::testing::Headless::New({});
  const std::vector<std::uint8_t> broken = {0x89, 'P', 'N', 'G', 0, 1, 2};
  Logo logo(*host, broken);
  EXPECT_EQ(logo.Size().x, 0);
  // Starts at a size other than zero, so the zero below must come from Layout.
  toolkit::Dimensions drawn{{1, 1}};
  ASSERT_TRUE(host->Frame([&](Context& ctx) { drawn = logo.Layout(ctx, 136); }));
  EXPECT_EQ(drawn.size, (Point{}));
  EXPECT_TRUE(host->Record().items.empty());
}

}  // namespace
}  // namespace qb::brand
