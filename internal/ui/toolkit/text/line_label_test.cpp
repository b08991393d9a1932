/*
 * Lays out line labels in a headless driver and checks the recorded text items against the size
 * the layout returned. Draw runs the frames, stores the last size in the fixture and hands back
 * just the text items, so a test must read size before it draws again.
 */
#include "internal/ui/toolkit/text/line_label.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/toolkit/testing/headless.h"

namespace qb::toolkit {
namespace {

class LineLabelTest : public ::testing::Test {
 protected:
  // The texts drawn by a label `widthPx` wide at most.
  std::vector<DrawnItem> Draw(std::string_view text, int widthPx) {
    for (int frame = 0; frame < 2; ++frame) {  // the first bakes the font
      auto drawn = driver->Frame([&](Context& ctx) {
        ctx.constraints = {{}, {widthPx, 200}};
        size = LayoutLineLabel(ctx, driver->theme(), {.sizeSp = 16, .color = {0, 0, 0, 255}}, text).size;
      });
      EXPECT_TRUE(drawn);
    }
    std::vector<DrawnItem> texts;
    for (const DrawnItem& item : driver->Record().items) {
      if (item.kind == DrawnItem::Kind::kText) texts.push_back(item);
    }
    return texts;
  }
  std::unique_ptr<testing::Headless> driver = testing::Headless::New({.sizeDp = {400, 300}});
  Point size{};
};

TEST_F(LineLabelTest, AFittingTextStandsAsItIs) {
  const std::vector<DrawnItem> texts = Draw("Two lines\nmade one", 400);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Two lines made one");
  EXPECT_EQ(size.x, texts[0].rect.x1 - texts[0].rect.x0);
}

TEST_F(LineLabelTest, ALongTextIsCutToTheWidthOnOneLine) {
  const std::string text = "2 cancels are waiting for your approval  ·  +3 more";
  // The label's rect starts at y 0, so y1 of a short text is the height of one line.
  const int lineHeight = Draw("x", 400).at(0).rect.y1;
  const std::vector<DrawnItem> texts = Draw(text, 120);
  ASSERT_EQ(texts.size(), 1u);
  const std::string& shown = texts[0].text;
  EXPECT_TRUE(shown.ends_with("…")) << shown;
  // Stripping the ellipsis by its byte length must leave an exact start of the source text.
  EXPECT_TRUE(text.starts_with(shown.substr(0, shown.size() - std::string("…").size()))) << shown;
  EXPECT_FALSE(shown.ends_with(" …")) << "no space before the ellipsis";
  EXPECT_LE(texts[0].rect.x1, 120);
  // Alignment is left at kStart, so the rect begins at x 0 and x1 equals the width.
  EXPECT_EQ(size, (Point{texts[0].rect.x1, lineHeight}));

  const std::vector<DrawnItem> roomier = Draw(text, 200);
  ASSERT_EQ(roomier.size(), 1u);
  // Both results are a start of the same text plus the ellipsis, so more bytes means more text
  // kept.
  EXPECT_GT(roomier[0].text.size(), shown.size()) << "more room keeps more of it";
}

}  // namespace
}  // namespace qb::toolkit
