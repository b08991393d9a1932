/*
 * Pins the exact pixel zones of both layouts, first with every part present and then for chosen
 * combinations of parts. Whole results are compared, so a zone that appears for an absent part
 * fails a case just as a wrong size does.
 */
#include "internal/modules/print/labels/label_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::print::layouts {
namespace {

const LayoutOpts kEveryPart{.HasLogo = true, .HasDesc = true, .HasBarcode = true,
                            .HasPrice = true, .HasMetadata = true};

// 60 × 40 mm at 203 dpi, every part present: px 23, py 15, inner 433 × 289,
// metadata strip 23, available height 266.
TEST(LabelLayoutTest, SixtyByFortyWithEveryPart) {
  // The heights are 0.25, 0.3 and three times 0.15 of 266, each cut to whole pixels: 66, 79, 39,
  // 39, 39. They add up to 262, so the barcode ends at 277 and 4 px stay free above the metadata
  // strip at 281.
  const LayoutResult column = ColumnLayout(0.05).Calculate(479, 319, kEveryPart);
  EXPECT_EQ(column, (LayoutResult{
                        .Logo = Zone{23, 15, 433, 66},
                        .ProductName = {23, 81, 433, 79},
                        .Description = Zone{23, 160, 433, 39},
                        .Price = Zone{23, 199, 433, 39},
                        .Barcode = Zone{23, 238, 433, 39},
                        .Metadata = Zone{23, 281, 433, 23},
                    }));

  // The top band is 0.55 × 266 = 146 and the bottom band takes the remaining 120, so here nothing
  // is left over above the strip. The logo gets 0.30 × 433 = 129, and the name starts a further 23
  // px to its right, at 175.
  const LayoutResult side = SideBySideLayout(0.05, 0.55, 0.30).Calculate(479, 319, kEveryPart);
  EXPECT_EQ(side, (LayoutResult{
                      .Logo = Zone{23, 15, 129, 146},
                      .ProductName = {175, 15, 281, 87},
                      .Description = Zone{175, 102, 281, 59},
                      .Price = Zone{23, 161, 216, 120},
                      .Barcode = Zone{262, 161, 194, 120},
                      .Metadata = Zone{23, 281, 433, 23},
                  }));
}

TEST(LabelLayoutTest, ZonesFollowThePartsPresent) {
  struct Case {
    std::string name;
    bool side_by_side;
    int width, height;
    LayoutOpts opts;
    LayoutResult want;
  };
  // Without metadata all 289 px are shared out, so price and barcode in a column give 130, 86 and
  // 72. On the 100 px canvas 0.08 × 90 is only 7, so the strip is raised to 12 and 78 remain.
  const Case cases[] = {
      {"name only takes the padded area", false, 479, 319, {},
       {.ProductName = {23, 15, 433, 289}}},
      {"metadata strip is at least 12 px", false, 100, 100, {.HasMetadata = true},
       {.ProductName = {5, 5, 90, 78}, .Metadata = Zone{5, 83, 90, 12}}},
      {"column price and barcode", false, 479, 319, {.HasBarcode = true, .HasPrice = true},
       {.ProductName = {23, 15, 433, 130},
        .Price = Zone{23, 145, 433, 86},
        .Barcode = Zone{23, 231, 433, 72}}},
      {"column logo and description", false, 479, 319, {.HasLogo = true, .HasDesc = true},
       {.Logo = Zone{23, 15, 433, 72},
        .ProductName = {23, 87, 433, 158},
        .Description = Zone{23, 245, 433, 57}}},
      {"side by side without logo uses the full width", true, 479, 319, {.HasDesc = true},
       {.ProductName = {23, 15, 433, 94}, .Description = Zone{23, 109, 433, 64}}},
      {"side by side price alone spans the bottom band", true, 479, 319, {.HasPrice = true},
       {.ProductName = {23, 15, 433, 158}, .Price = Zone{23, 173, 433, 131}}},
      {"side by side barcode alone spans the bottom band", true, 479, 319,
       {.HasBarcode = true, .HasMetadata = true},
       {.ProductName = {23, 15, 433, 146},
        .Barcode = Zone{23, 161, 433, 120},
        .Metadata = Zone{23, 281, 433, 23}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutResult got = c.side_by_side
                                 ? SideBySideLayout(0.05, 0.55, 0.30).Calculate(c.width, c.height, c.opts)
                                 : ColumnLayout(0.05).Calculate(c.width, c.height, c.opts);
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace qb::print::layouts
