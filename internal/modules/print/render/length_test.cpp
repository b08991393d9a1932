/*
 * Pins the millimetre conversion to a table at two printer resolutions, and the size and
 * resolution checks to the values on either side of their limits, together with the wording of
 * their errors.
 */
#include "internal/modules/print/render/length.h"

#include <gtest/gtest.h>

#include <climits>

#include "internal/modules/print/render/bounds.h"

namespace qb::print {
namespace {

TEST(PxTest, MillimetresToPixelsAtCommonResolutions) {
  struct Case {
    double mm;
    int at203;
    int at300;
  };
  // 1.5 mm tells truncation from rounding: at 203 dpi it comes to 11.99 pixels and must still give
  // 11.
  const Case cases[] = {{0.8, 6, 9},  {1, 7, 11},   {1.5, 11, 17},  {2, 15, 23},
                        {2.5, 19, 29}, {3, 23, 35}, {4, 31, 47},    {12, 95, 141},
                        {20, 159, 236}, {22, 175, 259}, {0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(px(c.mm, 203), c.at203) << c.mm << " mm";
    EXPECT_EQ(px(c.mm, 300), c.at300) << c.mm << " mm";
  }
}

TEST(BoundsTest, PixelCountAndResolution) {
  // 6000 × 4000 is exactly the limit and passes; one more row makes 24006000 pixels.
  EXPECT_TRUE(checkPixelCount("canvas", 6000, 4000));
  EXPECT_TRUE(checkPixelCount("canvas", 0, 0));
  EXPECT_EQ(checkPixelCount("canvas", 6000, 4001).error().Message(),
            "canvas of 6000x4001 pixels exceeds the limit of 24000000 pixels");
  // Sides whose product overflows 64 bits are refused too.
  EXPECT_FALSE(checkPixelCount("image", INT64_MAX, INT64_MAX));
  EXPECT_EQ(checkPixelCount("canvas", -1, 5).error().Message(), "invalid canvas size -1x5");

  // Both ends of the range are allowed; 71 and 1201 are the nearest values refused.
  EXPECT_TRUE(checkResolution(72));
  EXPECT_TRUE(checkResolution(1200));
  EXPECT_EQ(checkResolution(71).error().Message(), "resolution of 71 dpi is outside 72 to 1200 dpi");
  EXPECT_FALSE(checkResolution(1201));
  EXPECT_FALSE(checkResolution(0));
}

}  // namespace
}  // namespace qb::print
