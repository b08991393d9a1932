/*
 * Checks the radio group on recorded frames: colours and sizes of what is drawn, the input areas,
 * and the choice made by click or key. Input given to the driver is handled by the next Frame(),
 * whose drawing already shows the outcome. Options are found by their caption, while the group's
 * Value holds the separate value behind it.
 */
#include "internal/ui/components/inputs/radio_group.h"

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

struct RadioFrame {
  KitFrame f;
  RadioGroup group;
  // The captions differ from the values, so a mix-up of the two would show. The first option
  // starts chosen.
  explicit RadioFrame(float density = 1, bool dark = false) : f(density, dark) {
    group.Options = {{"order", "Kitchen order ID"}, {"subscription", "Meal plan ID"}};
    group.Value = "order";
  }
  toolkit::Dimensions Frame(bool disabled = false) {
    return f.Frame([&](Context& c) { return group.Layout(c, f.theme()); }, {}, disabled);
  }
  // The middle of the option's caption, as the last frame drew it.
  Point Caption(std::string_view label) const {
    // Reads the last frame's items, so a frame must have been drawn before a caption can be
    // clicked.
    for (const DrawnItem& item : f.Items()) {
      if (item.kind == Kind::kText && item.text == label) return {(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2};
    }
    // Marks the test as failed but lets it run on, with the origin as the point.
    ADD_FAILURE() << "no caption " << label;
    return {};
  }
  // How many dots the last frame drew inside the rings.
  std::size_t Dots() const { return f.Of(Kind::kRoundedFill).size(); }
  // Whether the kit's focus outline was drawn.
  bool Outlined() const { return f.Of(Kind::kFill).size() == 4; }
};

TEST(RadioGroupTest, RingsDotAndCaptionsInEachPaletteEnabledAndDisabled) {
  for (bool dark : {false, true}) {
    for (bool disabled : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "dark " << dark << " disabled " << disabled);
      // Density 2 turns the default 20 dp ring into the 40 px checked below, which a ring sized in
      // plain pixels would miss.
      RadioFrame d(2, dark);
      d.Frame(disabled);
      const auto rings = d.f.Of(Kind::kRing);
      ASSERT_EQ(rings.size(), 2u);
      const toolkit::Color want = disabled ? P(d.f.theme()).TextDisabled : BrandPrimary;
      for (const auto& ring : rings) {
        EXPECT_EQ(ring.color, want);
        EXPECT_EQ(ring.rect.Size(), (Point{40, 40}));
      }
      const auto dots = d.f.Of(Kind::kRoundedFill);
      ASSERT_EQ(dots.size(), 1u) << "one dot, in the chosen option";
      EXPECT_EQ(dots[0].color, want);
      // The first ring, because "order" is the first option and the chosen one.
      EXPECT_TRUE(rings[0].rect.Contains({dots[0].rect.x0, dots[0].rect.y0}));
      const auto texts = d.f.Of(Kind::kText);
      ASSERT_EQ(texts.size(), 2u);
      EXPECT_EQ(texts[0].color, disabled ? P(d.f.theme()).TextDisabled : P(d.f.theme()).TextSecondary);
      EXPECT_LT(texts[0].rect.x1, rings[1].rect.x0) << "left to right";
    }
  }
}

TEST(RadioGroupTest, CaptionAndIconAtTheCallersSizesAndEachTargetAtLeast44) {
  struct Case {
    float labelSp, iconDp, textSize;
    int wantPx, wantRing;
  };
  // The caption scales with the text size and the ring does not: in the last case 24 * 14 / 16
  // gives 21 px, while the ring stays at 26.
  for (Case c : {Case{14, 20, 16, 14, 20}, Case{14, 26, 16, 14, 26}, Case{14, 26, 24, 21, 26}}) {
    RadioFrame d;
    d.group.LabelSp = c.labelSp;
    d.group.IconDp = c.iconDp;
    d.f.Driver().theme().textSize = c.textSize;
    d.Frame();
    const auto texts = d.f.Of(Kind::kText);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, "Meal plan ID");
    EXPECT_EQ(texts[1].font.px, c.wantPx);
    EXPECT_EQ(d.f.Of(Kind::kRing).at(0).rect.Size(), (Point{c.wantRing, c.wantRing}));
    const auto& areas = d.f.Driver().Record().areas;
    ASSERT_EQ(areas.size(), 2u);
    for (const auto& area : areas) {
      // The rings are only 20 or 26 px wide, so the 44 must come from the clickable around them.
      EXPECT_GE(area.rect.Size().x, 44);
      EXPECT_GE(area.rect.Size().y, 44);
      EXPECT_TRUE(area.focusable);
      EXPECT_EQ(area.role, toolkit::Role::kRadio);
    }
    EXPECT_EQ(areas[0].description, "Kitchen order ID");
    // Measured between the input areas, not the drawn parts, so neighbouring targets do not touch.
    EXPECT_GE(areas[1].rect.x0 - areas[0].rect.x1, 16);
  }
}

TEST(RadioGroupTest, AClickOrAKeyChoosesAndTheChangeLastsOneLayout) {
  RadioFrame d;
  d.Frame();
  d.f.Driver().Click(d.Caption("Meal plan ID"));
  d.Frame();
  EXPECT_EQ(d.group.Value, "subscription");
  EXPECT_TRUE(d.group.Changed());
  d.Frame();
  EXPECT_FALSE(d.group.Changed());

  // The chosen option again: no change.
  d.f.Driver().Click(d.Caption("Meal plan ID"));
  d.Frame();
  EXPECT_FALSE(d.group.Changed());

  // Tab reaches the first option; Space and Enter choose the focused one.
  d.f.Driver().Key(Key::kTab);
  d.Frame();
  for (Key key : {Key::kSpace, Key::kEnter}) {
    SCOPED_TRACE(key == Key::kSpace ? "space" : "enter");
    // Put back before each key: the focus is on "order", and only a different Value lets the key
    // make a change.
    d.group.Value = "subscription";
    d.f.Driver().Key(key);
    d.Frame();
    EXPECT_EQ(d.group.Value, "order");
    EXPECT_TRUE(d.group.Changed());
    // The new choice and the focus outline are both visible in the frame that took the key.
    EXPECT_EQ(d.Dots(), 1u);
    EXPECT_TRUE(d.Outlined());
  }

  // Assigned by the owner, even to no option: shown, not reported.
  d.group.Value = "";
  d.Frame();
  EXPECT_FALSE(d.group.Changed());
  // No option has an empty value, so no dot is drawn, yet the focus stays where it was.
  EXPECT_EQ(d.Dots(), 0u);
  EXPECT_TRUE(d.Outlined());
}

// The click aims at the option that is not chosen, so taking it would show in Value. The absent
// outline shows that Tab found nothing to focus.
TEST(RadioGroupTest, DisabledTakesNoClickNorKey) {
  RadioFrame d;
  d.Frame(true);
  d.f.Driver().Click(d.Caption("Meal plan ID"));
  d.Frame(true);
  d.f.Driver().Key(Key::kTab);
  d.Frame(true);
  d.f.Driver().Key(Key::kSpace);
  d.Frame(true);
  EXPECT_EQ(d.group.Value, "order");
  EXPECT_FALSE(d.group.Changed());
  EXPECT_EQ(d.Dots(), 1u);
  EXPECT_FALSE(d.Outlined());
}

}  // namespace
}  // namespace qb::components
