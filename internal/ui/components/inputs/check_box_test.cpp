/*
 * Runs the check box in a test frame and checks what is drawn, the input areas recorded and the
 * value after input. Input given to the driver takes effect in the next frame, so a step sends an
 * event, lays out again and then looks at the state.
 */
#include "internal/ui/components/inputs/check_box.h"

#include <gtest/gtest.h>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::DrawnItem;
using toolkit::Key;
using toolkit::Point;
using toolkit::Rect;
using Kind = DrawnItem::Kind;
using testing::KitFrame;

// A frame and the box drawn in it, kept together so that focus and click state last across the
// frames of a test.
struct Drawn {
  KitFrame f;
  CheckBox box;
  explicit Drawn(float density = 1, bool dark = false) : f(density, dark) { box.Label = "Remember my selection"; }
  toolkit::Dimensions Frame() {
    return f.Frame([&](Context& c) { return box.Layout(c, f.theme()); });
  }
};

TEST(CheckBoxTest, BoxAndTickInBrandPrimaryInBothPalettes) {
  for (bool dark : {false, true}) {
    for (bool ticked : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "dark " << dark << " ticked " << ticked);
      Drawn d(2, dark);
      d.box.Value = ticked;
      d.Frame();
      const auto rings = d.f.Of(Kind::kRing);
      ASSERT_EQ(rings.size(), 1u);
      EXPECT_EQ(rings[0].color, BrandPrimary);
      // 18 dp at density 2.
      EXPECT_EQ(rings[0].rect.Size(), (Point{36, 36}));
      const auto ticks = d.f.Of(Kind::kStroke);
      ASSERT_EQ(ticks.size(), ticked ? 1u : 0u);
      if (ticked) {
        EXPECT_EQ(ticks[0].color, BrandPrimary);
        EXPECT_TRUE(rings[0].rect.Contains({ticks[0].rect.x0, ticks[0].rect.y0}));
      }
    }
  }
}

TEST(CheckBoxTest, TheLabelTakesTheCallersSizeAndTheTargetIsAtLeast44) {
  struct Case {
    float labelSp;
    float textSize;
    int wantPx;
  };
  // The caption scales with the base text size: 13 * 24 / 16 = 19.5, drawn as 20 px, while at a
  // base of 16 it keeps its own number.
  for (Case c : {Case{13, 16, 13}, Case{14, 16, 14}, Case{13, 24, 20}}) {
    Drawn d;
    d.box.LabelSp = c.labelSp;
    d.f.Driver().theme().textSize = c.textSize;
    const toolkit::Dimensions size = d.Frame();
    const auto texts = d.f.Of(Kind::kText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Remember my selection");
    EXPECT_EQ(texts[0].font.px, c.wantPx);
    EXPECT_EQ(texts[0].color, P(d.f.theme()).TextSecondary);
    EXPECT_GE(size.size.y, 44);
    const auto& areas = d.f.Driver().Record().areas;
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].rect, Rect::FromSize(KitFrame::kAt, size.size));
    EXPECT_TRUE(areas[0].focusable);
    EXPECT_EQ(areas[0].role, toolkit::Role::kCheckbox);
    EXPECT_EQ(areas[0].description, "Remember my selection");
    // Box and caption sit on one middle line.
    const Rect box = d.f.Of(Kind::kRing).at(0).rect;
    // Dividing by 2.0 keeps half pixels; the 1 px allows for rounding in the centring.
    EXPECT_NEAR((box.y0 + box.y1) / 2.0, KitFrame::kAt.y + size.size.y / 2.0, 1);
  }
}

TEST(CheckBoxTest, ClickSpaceAndEnterToggleAndTheChangeLastsOneLayout) {
  Drawn d;
  d.Frame();
  const Rect text = d.f.Of(Kind::kText).at(0).rect;

  // The caption is part of the target.
  d.f.Driver().Click({text.x0 + 2, text.y0 + 2});
  d.Frame();
  EXPECT_TRUE(d.box.Value);
  EXPECT_TRUE(d.box.Changed());
  // No input came in between, so this layout only clears the flag.
  d.Frame();
  EXPECT_FALSE(d.box.Changed());

  // Tab puts the focus on the box, the one focusable area, before the keys are sent.
  d.f.Driver().Key(Key::kTab);
  d.Frame();
  toolkit::Dimensions size;
  for (Key key : {Key::kSpace, Key::kEnter}) {
    // Compared with the value before each key, as the two keys undo each other: the click left
    // true, Space makes it false, Enter true again.
    const bool before = d.box.Value;
    d.f.Driver().Key(key);
    size = d.Frame();
    EXPECT_NE(d.box.Value, before);
    EXPECT_TRUE(d.box.Changed());
  }
  // Focused: the kit's outline in BrandPrimary frames the whole target.
  const auto outline = d.f.Of(Kind::kFill);
  ASSERT_EQ(outline.size(), 4u);
  EXPECT_EQ(outline[0].rect.x0, KitFrame::kAt.x);
  EXPECT_EQ(outline[0].rect.x1, KitFrame::kAt.x + size.size.x);

  // Assigned by the owner: shown, not reported.
  d.box.Value = false;
  d.Frame();
  EXPECT_FALSE(d.box.Changed());
  EXPECT_TRUE(d.f.Of(Kind::kStroke).empty());
}

}  // namespace
}  // namespace qb::components
