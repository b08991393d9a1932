/*
 * Lays out error states with different parts missing and checks which items are drawn, the gaps
 * between them and the width limit. The first test runs in both themes at density 1, so its dp
 * gaps read directly as pixels. Item rectangles include the frame's origin KitFrame::kAt while
 * returned sizes do not, so kAt is subtracted before the two are compared.
 */
#include "internal/ui/components/feedback/error_state.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Clickable;
using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;
using Kind = toolkit::DrawnItem::Kind;
using testing::KitFrame;

TEST(ErrorStateTest, PartsGapsAndButtons) {
  for (bool dark : {false, true}) {
    KitFrame f(1, dark, {800, 600});
    Clickable retry, back;
    // The third case has a list that is not empty but holds no usable entry: one lacks a
    // clickable, the other a label.
    struct Case {
      std::string_view title, message;
      std::vector<ErrorAction> actions;
      // The first case draws four texts: the title, the message and two button labels.
      int texts;    // labels drawn
      // A primary button shows up as a rounded fill and a secondary one as a ring, so the two
      // kinds are added up.
      int buttons;  // filled button backgrounds and rings
    } cases[] = {
        {"Couldn't open this order", "Timed out", {{&retry, "Try Again", true}, {&back, "← Back to Orders", false}}, 4, 2},
        {"", "Timed out", {}, 1, 0},
        {"Gone", "", {{nullptr, "Orphan", true}, {&back, "", false}}, 1, 0},
    };
    for (const Case& c : cases) {
      Dimensions d = f.Frame([&](Context& ctx) { return ErrorState(ctx, f.theme(), c.title, c.message, c.actions); });
      const auto icon = f.Of(Kind::kIcon).at(0);
      EXPECT_EQ(icon.color, Rgb(0xE2566F)) << "the same red in both themes";
      EXPECT_EQ(icon.rect.Height(), 40);
      const auto texts = f.Of(Kind::kText);
      ASSERT_EQ(static_cast<int>(texts.size()), c.texts) << c.title;
      EXPECT_GE(texts[0].rect.y0, icon.rect.y1 + 12 - 1);
      // The 3 px of slack is less than the 6 px gap under a title, so that gap would fail here if
      // it stayed when the title is absent.
      EXPECT_LE(texts[0].rect.y0, icon.rect.y1 + 12 + 3) << "no title gap without a title";
      EXPECT_EQ(static_cast<int>(f.Of(Kind::kRoundedFill).size() + f.Of(Kind::kRing).size()), c.buttons);
      if (c.actions.empty()) {
        EXPECT_LE(d.size.y, texts.back().rect.y1 - KitFrame::kAt.y + 3) << "no 16 dp gap without actions";
      } else if (c.buttons == 0) {
        EXPECT_GE(d.size.y, texts.back().rect.y1 - KitFrame::kAt.y + 16) << "the gap stays with an empty row";
      }
    }
    // Two buttons: primary, 8 dp, secondary, 8 dp, centred as a whole.
    f.Frame([&](Context& ctx) {
      // Raising the minimum to the maximum makes the view fill the 800 px width, which gives the
      // row a known middle.
      ctx.constraints.min = ctx.constraints.max;
      return ErrorState(ctx, f.theme(), "Couldn't open this order", "", cases[0].actions);
    });
    const auto fill = f.Of(Kind::kRoundedFill).at(0).rect;
    const auto ring = f.Of(Kind::kRing).at(0).rect;
    EXPECT_EQ(ring.x0, fill.x1 + 8);
    // The 8 px after the last button count as part of the row, so they are added to the ring's
    // right edge before halving.
    EXPECT_NEAR((fill.x0 + ring.x1 + 8) / 2, KitFrame::kAt.x + 800 / 2, 1);
  }
}

TEST(ErrorStateTest, AtMost480DpWideAndWraps) {
  KitFrame f(1.5f, false, {900, 600});
  std::string message;
  // 30 repeats of 28 characters make 840, far more than one line of 720 px (480 dp at density 1.5)
  // can hold.
  for (int i = 0; i < 30; ++i) message += "the order could not be read ";
  Dimensions d = f.Frame([&](Context& ctx) { return ErrorState(ctx, f.theme(), "Error", message, {}); });
  EXPECT_LE(d.size.x, f.Dp(480));
  // An unwrapped title and message would be two items; more than three shows the message split
  // into lines.
  EXPECT_GT(f.Of(Kind::kText).size(), 3u);
  Dimensions narrow = f.Frame([&](Context& ctx) { return ErrorState(ctx, f.theme(), "Error", message, {}); },
                              Point{200, 600});
  // The 200 px offered are less than the 720 px cap, so the offer is what limits the width.
  EXPECT_LE(narrow.size.x, 200);
}

}  // namespace
}  // namespace qb::components
