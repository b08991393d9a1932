/*
 * Checks through drawn labels when a font counts as exact, how lines wrap, and which faces fill in
 * characters. Most cases draw the same label twice: the first frame notes what is missing, and the
 * bake before the second supplies it. The background case steps through the frames one by one
 * instead.
 */
#include "internal/ui/toolkit/text/font_registry.h"

#include <gtest/gtest.h>

#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::toolkit {
namespace {

class LabelTest : public ::testing::Test {
 protected:
  // Returns a reference into the driver, so the tests check one frame before they draw the next.
  const DrawRecord& Draw(const LabelStyle& style, std::string_view text, int width = 300) {
    auto drawn = driver->Frame([&](Context& ctx) {
      ctx.constraints = Constraints::Loose({width, 200});
      LayoutLabel(ctx, driver->theme(), style, text);
    });
    EXPECT_TRUE(drawn);
    return driver->Record();
  }
  std::unique_ptr<testing::Headless> driver = testing::Headless::New({.sizeDp = {300, 200}});
};

TEST_F(LabelTest, ANewSizeOrCharacterIsExactFromTheNextFrame) {
  LabelStyle style{.stack = FontStack::kHeading, .weight = Weight::kBold, .sizeSp = 22};
  const DrawRecord& first = Draw(style, "Total");
  ASSERT_EQ(first.items.size(), 1u);
  EXPECT_FALSE(first.items[0].exactFont);
  EXPECT_TRUE(driver->NextFrame().has_value()) << "the frame that lacked a font asks for another";
  const DrawRecord& second = Draw(style, "Total");
  ASSERT_EQ(second.items.size(), 1u);
  EXPECT_TRUE(second.items[0].exactFont);
  EXPECT_EQ(second.items[0].font, (FontKey{FontStack::kHeading, Weight::kBold, 22}));

  // Size and face are baked by now; the euro sign alone, outside the ASCII the registry starts
  // with, makes this inexact.
  EXPECT_FALSE(Draw(style, "Total €").items[0].exactFont);
  EXPECT_TRUE(Draw(style, "Total €").items[0].exactFont);
}

// In the background a missing character is baked while frames go on with
// what exists; the finished bake asks for the frame that draws it.
TEST(FontBakingTest, InTheBackgroundFramesDrawOnUntilTheBakeAsksForOne) {
  auto driver = testing::Headless::New({.sizeDp = {300, 200}, .fontBaking = FontBaking::kInBackground});
  std::string text = "Total";
  auto frame = [&] {
    auto drawn = driver->Frame([&](Context& ctx) { LayoutLabel(ctx, driver->theme(), {}, text); });
    EXPECT_TRUE(drawn);
    return driver->Record().items.at(0).exactFont;
  };
  // Exact at once, since the registry's starting set covers the default style and plain ASCII.
  EXPECT_TRUE(frame()) << "the first bake runs between frames";
  text = "Total \u0436";
  EXPECT_FALSE(frame());
  EXPECT_TRUE(driver->NextFrame().has_value()) << "the next frame starts the bake";
  // Holds however fast the thread is: this frame's Rebuild only starts the bake, and a later one
  // puts it in place.
  EXPECT_FALSE(frame());
  // Still true if the thread has already finished, because the result has not been collected.
  EXPECT_TRUE(driver->Fonts().Baking());
  driver->Fonts().AwaitBake();
  EXPECT_TRUE(driver->NextFrame().has_value()) << "the finished bake asks for a frame";
  EXPECT_TRUE(frame());
  EXPECT_FALSE(driver->Fonts().Pending());
}

TEST_F(LabelTest, ACharacterAboveTheBasicPlaneDrawsTheFallback) {
  LabelStyle style{};
  Draw(style, "a\U0001F600b");
  const DrawRecord& rec = Draw(style, "a\U0001F600b");
  ASSERT_EQ(rec.items.size(), 1u);
  EXPECT_EQ(rec.items[0].text, "a\uFFFDb");
  // U+FFFD is in the registry's starting set, so the replaced text lacks nothing.
  EXPECT_TRUE(rec.items[0].exactFont);
}

TEST_F(LabelTest, WrapsAtWordsAndAlignsEachLine) {
  LabelStyle style{.align = TextAlign::kEnd};
  Draw(style, "wide words wrap here", 90);
  const DrawRecord& rec = Draw(style, "wide words wrap here", 90);
  ASSERT_GE(rec.items.size(), 2u);
  int right = rec.items[0].rect.x1;
  for (const DrawnItem& line : rec.items) {
    EXPECT_LE(line.rect.Width(), 90) << line.text;
    EXPECT_EQ(line.rect.x1, right) << "each line ends at the same edge";
    // The space at a break does not move to the start of the next line.
    EXPECT_NE(line.text.front(), ' ');
  }
  EXPECT_GT(rec.items[1].rect.y0, rec.items[0].rect.y0);
}

TEST_F(LabelTest, EveryStackAndWeightBakes) {
  for (FontStack stack : {FontStack::kDefault, FontStack::kHeading, FontStack::kBody, FontStack::kMono}) {
    for (Weight w : {Weight::kNormal, Weight::kMedium, Weight::kSemiBold, Weight::kBold, Weight::kExtraBold}) {
      Draw({.stack = stack, .weight = w, .sizeSp = 14}, "Aa ∑ ★");
      const DrawRecord& rec = Draw({.stack = stack, .weight = w, .sizeSp = 14}, "Aa ∑ ★");
      ASSERT_EQ(rec.items.size(), 1u);
      // Exact means that the characters were part of the bake, not that a face had a glyph for
      // them.
      EXPECT_TRUE(rec.items[0].exactFont);
      EXPECT_GT(rec.items[0].rect.Width(), 0);
    }
  }
}

// Public Sans has no arrows: body text takes them from the heading face in
// its own weight, not from a symbol face drawn in one weight for all.
TEST_F(LabelTest, ArrowsInBodyTextComeFromAFaceOfTheSameWeight) {
  // Equal widths stand in for the same face here; the large size makes a difference between faces
  // span more whole pixels.
  for (Weight w : {Weight::kNormal, Weight::kSemiBold, Weight::kExtraBold}) {
    auto width = [&](FontStack stack) {
      LabelStyle style{.stack = stack, .weight = w, .sizeSp = 40};
      Draw(style, "\u2190\u2192");
      return Draw(style, "\u2190\u2192").items.at(0).rect.Width();
    };
    EXPECT_EQ(width(FontStack::kBody), width(FontStack::kHeading)) << static_cast<int>(w);
  }
}

}  // namespace
}  // namespace qb::toolkit
