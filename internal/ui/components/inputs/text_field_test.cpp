#include "internal/ui/components/inputs/text_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::DrawnItem;
using toolkit::Point;
using toolkit::Key;
using toolkit::Rect;
using Kind = DrawnItem::Kind;
using testing::KitFrame;

// A field 300 px wide at KitFrame::kAt.
struct FieldFrame {
  explicit FieldFrame(float density = 1) : f(density) {}
  Dimensions Frame(bool disabled = false) {
    return size = f.Frame([&](Context& c) { return field.Layout(c, f.theme()); }, Point{f.Dp(300), f.Dp(300)},
                          disabled);
  }
  // Clicks into the box (just below its top edge plus the editor's inset).
  void Focus() {
    Frame();
    f.Driver().Click({KitFrame::kAt.x + 40, box().y0 + f.Dp(20)});
    Frame();
  }
  Rect box() const { return f.Of(Kind::kRing).at(0).rect; }
  DrawnItem fill() const { return f.Of(Kind::kRoundedFill).at(0); }
  std::vector<DrawnItem> texts() const { return f.Of(Kind::kText); }

  KitFrame f;
  TextField field;
  Dimensions size{};
};

TEST(TextFieldTest, RingAndFillFollowFocusValidityAndInput) {
  struct Case {
    const char* name;
    bool focused;
    bool invalid;
    bool disabled;
    int ring;
    Color ringColor;
    Color fillColor;
  };
  const Palette& p = kLightPalette;
  const Case cases[] = {
      {"plain", false, false, false, 1, p.Border, p.SurfaceSubtle},
      {"focused", true, false, false, 2, BrandPrimary, p.SurfaceSubtle},
      {"invalid", false, true, false, 1, StatusDanger, MulAlpha(StatusDanger, 10)},
      {"invalid focused", true, true, false, 2, StatusDanger, MulAlpha(StatusDanger, 10)},
      {"focused, input off", true, false, true, 1, p.Border, p.SurfaceSubtle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldFrame ff;
    ff.field.Editor.SetText("ada@example.com");
    if (c.invalid) ff.field.Error = "Enter an e-mail address";
    if (c.focused) ff.Focus();
    ff.Frame(c.disabled);
    const DrawnItem ring = ff.f.Of(Kind::kRing).at(0);
    EXPECT_EQ(ring.width, static_cast<float>(c.ring));
    EXPECT_EQ(ring.color, c.ringColor);
    EXPECT_EQ(ring.radius, 10);
    EXPECT_EQ(ff.fill().color, c.fillColor);
    EXPECT_EQ(ff.fill().rect, (Rect{ring.rect.x0 + c.ring, ring.rect.y0 + c.ring, ring.rect.x1 - c.ring, ring.rect.y1 - c.ring}));
    EXPECT_EQ(ff.texts().at(0).color, c.invalid ? StatusDanger : p.TextPrimary);
  }
}

TEST(TextFieldTest, CaptionBoxAndErrorLineStackWithTheirGaps) {
  for (float density : {1.0f, 2.0f}) {
    SCOPED_TRACE(density);
    FieldFrame ff(density);
    ff.field.Required = true;
    ff.Frame();
    // No label: no caption, no mark, no gap; the box is 48 dp and spans the width.
    EXPECT_EQ(ff.box(), Rect::FromSize(KitFrame::kAt, {ff.f.Dp(300), ff.f.Dp(48)}));
    EXPECT_EQ(ff.size.size.y, ff.f.Dp(48));

    ff.field.Label = "E-mail";
    ff.field.Error = "Required";
    ff.field.Editor.SetText("  padded  ");
    ff.Frame();
    const auto texts = ff.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "E-mail *");
    EXPECT_EQ(texts[0].font.px, ff.f.Dp(13));
    EXPECT_EQ(texts[0].color, kLightPalette.TextSecondary);
    EXPECT_EQ(ff.box().y0, texts[0].rect.y1 + ff.f.Dp(8));
    // The editor sits at the top of the box, 13 dp down and 14 dp in.
    EXPECT_EQ(texts[1].rect.y0, ff.box().y0 + ff.f.Dp(13));
    EXPECT_EQ(texts[1].rect.x0, ff.box().x0 + ff.f.Dp(14));
    EXPECT_EQ(texts[1].font.stack, toolkit::FontStack::kBody);
    EXPECT_EQ(texts[2].text, "Required");
    EXPECT_EQ(texts[2].rect.y0, ff.box().y1 + ff.f.Dp(4));
    EXPECT_EQ(ff.field.Text(), "  padded  ");
  }
}

TEST(TextFieldTest, EnterSubmitsOncePerPressOnlyWhereItShould) {
  FieldFrame ff;
  int submits = 0;
  ff.field.OnSubmit = [&] { ++submits; };
  ff.Focus();
  ff.f.Driver().Text("4");
  ff.f.Driver().Key(Key::kEnter);
  ff.Frame();
  ff.f.Driver().Key(Key::kEnter);
  ff.Frame();
  EXPECT_EQ(submits, 2);
  EXPECT_EQ(ff.field.Text(), "4");

  ff.field.OnSubmit = nullptr;
  ff.f.Driver().Key(Key::kEnter);
  ff.Frame();  // nothing to call

  // A multi-line field breaks the line, unless its owner asks for submits.
  ff.field.OnSubmit = [&] { ++submits; };
  ff.field.Editor.SetSingleLine(false);
  ff.field.Editor.SetSubmitOnEnter(false);
  ff.f.Driver().Key(Key::kEnter);
  ff.Frame();
  EXPECT_EQ(ff.field.Text(), "4\n");
  EXPECT_EQ(submits, 2);
  ff.field.Editor.SetSubmitOnEnter(true);
  ff.f.Driver().Key(Key::kEnter);
  ff.Frame();
  EXPECT_EQ(submits, 3);
}

TEST(TextFieldTest, LeadingAndTrailingWidgetsSitInsideTheRing) {
  FieldFrame ff;
  ff.field.Editor.SetText("x");
  const int w = 20;
  ff.field.Trailing = [&](Context&) { return Dimensions{{w, w}}; };
  ff.Frame();
  const Rect box = ff.box();
  const DrawnItem text = ff.texts().at(0);
  EXPECT_EQ(text.rect.x0, box.x0 + 14);
  // The editor ends 4 dp before the widget, which ends 4 dp before the ring;
  // the editor takes taps on that 4 dp as well, up to the widget.
  const auto areas = ff.f.Driver().Record().areas;
  const auto editor = std::find_if(areas.begin(), areas.end(), [](const auto& a) { return a.focusable; });
  ASSERT_NE(editor, areas.end());
  EXPECT_EQ(editor->rect.x1, box.x1 - 4 - w);

  ff.field.Leading = [&](Context&) { return Dimensions{{w, w}}; };
  ff.Frame();
  EXPECT_EQ(ff.texts().at(0).rect.x0, box.x0 + 4 + w + 8);
}

// A tap on the box above the text puts the caret where it would go on the
// text itself, between the characters beneath the tap.
TEST(TextFieldTest, ATapOnTheBoxAboveTheTextPlacesTheCaretBelowIt) {
  FieldFrame ff;
  ff.field.Editor.SetText("aaaaaa");
  ff.Frame();
  const Rect text = ff.texts().at(0).rect;
  const int between2And3 = text.x0 + text.Width() * 2 / 6;
  ff.f.Driver().Click({between2And3, ff.box().y0 + 2});
  ff.Frame();
  ff.f.Driver().Text("X");
  ff.Frame();
  EXPECT_EQ(ff.field.Text(), "aaXaaaa");
}

// The field's declared kind of text reaches the platform's text input
// while, and only while, the field has the focus.
TEST(TextFieldTest, AFocusedFieldAsksForTextInputOfItsKind) {
  const toolkit::InputKind kinds[] = {toolkit::InputKind::kText, toolkit::InputKind::kEmail,
                                      toolkit::InputKind::kTelephone, toolkit::InputKind::kNumber};
  for (toolkit::InputKind kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    FieldFrame ff;
    ff.field.Editor.SetInputKind(kind);
    ff.Frame();
    EXPECT_FALSE(ff.f.Driver().Record().textInput) << "not before the focus";
    ff.Focus();
    const std::optional<toolkit::TextInputRequest> asked = ff.f.Driver().Record().textInput;
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->kind, kind);
    const Rect box = ff.box();
    EXPECT_EQ(asked->rect, (Rect{box.x0 + 14, box.y0 + 13, box.x1 - 14, box.y1 - 13})) << "over the text";
    ff.Frame(true);
    EXPECT_FALSE(ff.f.Driver().Record().textInput) << "not while input is off";
  }
}

TEST(BorderedEditorTest, AStyleWithoutEditorDrawsThePlainRing) {
  KitFrame f(1);
  f.Frame([&](Context& c) { return BorderedEditor(c, f.theme(), false, toolkit::DefaultEditorStyle(f.theme(), nullptr)); });
  const DrawnItem ring = f.Of(Kind::kRing).at(0);
  EXPECT_EQ(ring.width, 1);
  EXPECT_EQ(ring.color, kLightPalette.Border);
  EXPECT_EQ(ring.rect.Height(), 48);
}

}  // namespace
}  // namespace qb::components
