/*
 * Checks gallery scenes by their pixels, in the light and the dark palette. Some tests capture a
 * scene offscreen and compare it with an image painted from the palette and the scene's geometry
 * constants, where Free marks what stays unchecked. The input and ring tests first draw the same
 * content in a headless frame, take the positions of boxes and rings from its record, and sample
 * the screenshot there. Both drawings must share size, density and palette, or the recorded rects
 * would point at the wrong pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "internal/testsupport/testsupport.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/inputs/code_input.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/inputs/dropdown.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/window/screenshot.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/ui/toolkit/testing/image_compare.h"
#include "tests/gallery/forced_state.h"
#include "tests/gallery/scene_layout.h"
#include "tests/gallery/scenes.h"
#include "tests/gallery/widget_scenes.h"

namespace qb::gallery {
namespace {

// The parameter picks the palette: true is dark, false is light. Each test gets its own fixture,
// and so its own font registry, which its themes and captures share.
class GalleryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running at all, so no capture is tried
    // without a GUI.
    if (testsupport::GuiSkipped()) GTEST_SKIP() << "QB_SKIP_GUI=1";
  }
  toolkit::FontRegistry fonts{toolkit::EmbeddedFaces()};
};

TEST_P(GalleryTest, SwatchesShowThePaletteColours) {
  const bool dark = GetParam();
  // At a fractional density odd dp sizes fall between pixels, so painted and captured edges agree
  // only if both round the same way.
  const float density = 1.5f;
  toolkit::Theme theme = ThemeFor(dark, fonts);
  const Scene* scene = FindScene("palette");
  ASSERT_NE(scene, nullptr);
  // The swatch rects depend on the frame's context, so they are collected during the capture and
  // used after it. The count 26 appears here, in the loop and in `colours`; a swatch added to the
  // palette scene has to change all three.
  std::array<toolkit::Rect, 26> rects;
  auto shot = toolkit::CaptureOffscreen(scene->sizeDp, density, fonts, [&](toolkit::Context& ctx) {
    scene->draw(ctx, theme);
    for (int i = 0; i < 26; ++i) rects[static_cast<std::size_t>(i)] = SwatchRect(ctx, i);
  });
  ASSERT_TRUE(shot) << shot.error().Message();

  const components::Palette& p = components::P(theme);
  auto want = toolkit::testing::ExpectedImage::New(shot->Width(), shot->Height(), p.Background);
  ASSERT_TRUE(want);
  std::array<toolkit::Color, 26> colours;
  PaletteSwatches(theme, colours);
  toolkit::Metric metric{density, density};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    want->PaintRoundedRect(rects[i], static_cast<float>(metric.Dp(kSwatchRadius)), colours[i]);
    // The caption under the swatch.
    want->Free({rects[i].x0, rects[i].y1, rects[i].x0 + metric.Dp(kSwatch + kSwatchGap), rects[i].y1 + metric.Dp(28)});
  }
  EXPECT_EQ(want->Compare(*shot), "");
  // Compare ignores the freed caption area, so a missing caption would pass there. This looks for
  // ink in the first 24 dp under swatch 0, within the 28 dp freed above.
  EXPECT_TRUE(toolkit::testing::HasInk(*shot, {rects[0].x0, rects[0].y1, rects[0].x1, rects[0].y1 + metric.Dp(24)},
                                       p.Background))
      << "the caption is drawn";
}

// The empty card, the dot and the badge's pill, painted from the palette and
// the widgets' geometry; texts are left free.
TEST_P(GalleryTest, CardsBadgesAndDotsShowTheirShapes) {
  const bool dark = GetParam();
  const float density = 2;
  const toolkit::Metric m{density, density};
  toolkit::Theme theme = ThemeFor(dark, fonts);
  const components::Palette& p = components::P(theme);
  // Scene positions are in dp, the expected image in pixels: at density 2 a point (16, 20) becomes
  // (32, 40).
  auto px = [&](toolkit::Point dp) { return toolkit::Point{m.Dp(static_cast<float>(dp.x)), m.Dp(static_cast<float>(dp.y))}; };

  const Scene* cards = FindScene("cards");
  auto shot = toolkit::CaptureOffscreen(cards->sizeDp, density, fonts, [&](toolkit::Context& ctx) { cards->draw(ctx, theme); });
  ASSERT_TRUE(shot) << shot.error().Message();
  auto want = toolkit::testing::ExpectedImage::New(shot->Width(), shot->Height(), p.Background);
  ASSERT_TRUE(want);
  // The card is 48 dp square, so 96 px at this density; kEmptyCardAt is the scene's own constant
  // and moves both together.
  const toolkit::Rect card = toolkit::Rect::FromSize(px(kEmptyCardAt), {m.Dp(48), m.Dp(48)});
  const float r = static_cast<float>(m.Dp(14));
  // Painting order builds the card: the shadow 3 dp lower, the border shape over it, then the
  // surface inset by 1 px with a radius 1 px smaller. What stays visible of the border shape is a
  // ring of one pixel, whatever the density.
  want->PaintRoundedRect(card.Offset({0, m.Dp(3)}), r, p.ShadowColor);
  want->PaintRoundedRect(card, r, p.Border);
  want->PaintRoundedRect({card.x0 + 1, card.y0 + 1, card.x1 - 1, card.y1 - 1}, r - 1, p.SurfaceElevated);
  // Only the empty card is painted; the rest of the scene is free.
  want->Free({card.x1 + m.Dp(8), 0, shot->Width(), shot->Height()});
  // The freed areas start 8 dp right of and below the card, so the shadow's 3 dp and a margin of
  // plain page are still compared.
  want->Free({0, card.y1 + m.Dp(8), shot->Width(), shot->Height()});
  EXPECT_EQ(want->Compare(*shot), "");

  const Scene* badges = FindScene("badges");
  shot = toolkit::CaptureOffscreen(badges->sizeDp, density, fonts, [&](toolkit::Context& ctx) { badges->draw(ctx, theme); });
  ASSERT_TRUE(shot) << shot.error().Message();
  // Each scene has its own size, so the expected image is made anew from the new shot.
  want = toolkit::testing::ExpectedImage::New(shot->Width(), shot->Height(), p.Background);
  ASSERT_TRUE(want);
  const toolkit::Rect dot = toolkit::Rect::FromSize(px(kDotAt), {m.Dp(12), m.Dp(12)});
  // Half the width as radius makes a circle: 24 px across with a radius of 12 px here.
  want->PaintRoundedRect(dot, static_cast<float>(m.Dp(12) / 2), components::StatusDanger);
  want->Free({dot.x1 + m.Dp(4), 0, shot->Width(), shot->Height()});
  want->Free({0, dot.y1 + m.Dp(8), shot->Width(), shot->Height()});
  EXPECT_EQ(want->Compare(*shot), "");
  // The badge's pill, inside its left inset and beside its text.
  const toolkit::Point pill = px(kBadgeAt) + toolkit::Point{m.Dp(5), m.Dp(10)};
  // One pixel stands for the pill, 10 px right and 20 px down from the badge's origin. A tolerance
  // of 3 per channel allows for rounding in the blend.
  const auto at = shot->At(pill.x, pill.y);
  EXPECT_NEAR(at.r, components::StatusSuccess.r, 3);
  EXPECT_NEAR(at.g, components::StatusSuccess.g, 3);
  EXPECT_NEAR(at.b, components::StatusSuccess.b, 3);
}

// The info tone box whole, the top band of the warning banner and the scrim
// of the dialog scene where no card lies.
TEST_P(GalleryTest, ToneBoxBannerAndScrim) {
  const bool dark = GetParam();
  for (float density : {1.0f, 2.0f}) {
    SCOPED_TRACE(density);
    const toolkit::Metric m{density, density};
    toolkit::Theme theme = ThemeFor(dark, fonts);
    const components::Palette& p = components::P(theme);
    auto px = [&](toolkit::Point dp) { return toolkit::Point{m.Dp(static_cast<float>(dp.x)), m.Dp(static_cast<float>(dp.y))}; };

    const Scene* notices = FindScene("notices");
    auto shot = toolkit::CaptureOffscreen(notices->sizeDp, density, fonts, [&](toolkit::Context& ctx) { notices->draw(ctx, theme); });
    ASSERT_TRUE(shot) << shot.error().Message();
    auto want = toolkit::testing::ExpectedImage::New(shot->Width(), shot->Height(), p.Background);
    ASSERT_TRUE(want);
    const components::ToneColors info = components::semanticFor(theme, components::ToneInfo);
    const toolkit::Rect box = toolkit::Rect::FromSize(px(kToneBoxAt), {m.Dp(300), m.Dp(40)});
    const float r = static_cast<float>(m.Dp(14));
    want->PaintRoundedRect(box, r, info.Border);
    // The surface is laid over the whole border shape, not painted beside it. The order counts:
    // where the surface has alpha, the border's colour shows through it.
    want->PaintRoundedRect({box.x0 + 1, box.y0 + 1, box.x1 - 1, box.y1 - 1}, r - 1, info.Surface);
    const components::ToneColors warning = components::semanticFor(theme, components::ToneWarning);
    const toolkit::Point banner = px(kBannerAt);
    // Only the stretch from 20 to 280 dp of the banner's top edge is checked. Its outline is a
    // single pixel row at either density, and the band below it ends 8 dp under the banner's top.
    const toolkit::Rect outline{banner.x + m.Dp(20), banner.y, banner.x + m.Dp(280), banner.y + 1};
    const toolkit::Rect band{outline.x0, banner.y + 1, outline.x1, banner.y + m.Dp(8)};
    want->PaintRect(outline, warning.Border);
    want->PaintRect(band, warning.Border);
    // As in the tone box, the border colour lies under the surface across the whole band, so both
    // are painted in this order.
    want->PaintRect(band, warning.Surface);
    // What stays compared is the tone box with a small margin and, below it, the strip from one
    // row above the banner to the end of the band. The last four calls cut away the gap between
    // the two, both sides of the banner and everything under the band.
    want->Free({box.x1 + 2, 0, shot->Width(), shot->Height()});
    want->Free({0, box.y1 + m.Dp(3), shot->Width(), banner.y - 1});
    want->Free({0, banner.y - 1, outline.x0, shot->Height()});
    want->Free({outline.x1, banner.y - 1, shot->Width(), shot->Height()});
    want->Free({0, band.y1, shot->Width(), shot->Height()});
    EXPECT_EQ(want->Compare(*shot), "");

    const Scene* dialog = FindScene("dialog");
    shot = toolkit::CaptureOffscreen(dialog->sizeDp, density, fonts, [&](toolkit::Context& ctx) { dialog->draw(ctx, theme); });
    ASSERT_TRUE(shot) << shot.error().Message();
    want = toolkit::testing::ExpectedImage::New(shot->Width(), shot->Height(), p.Background);
    ASSERT_TRUE(want);
    // The scrim's alpha grows with the dialog's progress and is cut to a whole number: a progress
    // of 0.5 would give 84. It is painted over the page background, so the comparison covers the
    // blend of both.
    want->PaintRect({0, 0, shot->Width(), shot->Height()},
                    toolkit::Rgba(0x0B0A13, static_cast<std::uint8_t>(168 * kDialogProgress)));
    // The page's button and text, and the card in the middle.
    want->Free({0, 0, m.Dp(340), m.Dp(120)});
    // With the page's content also freed, two parts remain: the left 70 dp below the first 120 dp,
    // and the bottom 40 dp across the full width.
    want->Free({m.Dp(70), 0, shot->Width(), shot->Height() - m.Dp(40)});
    EXPECT_EQ(want->Compare(*shot), "");
  }
}

// The rings and fills of the text fields in each state, where the draw record
// puts them, and a loaded thumbnail over its tile.
TEST_P(GalleryTest, InputRingsFillsAndALoadedThumbnail) {
  const bool dark = GetParam();
  const float density = 1;
  toolkit::Theme theme = ThemeFor(dark, fonts);
  const components::Palette& p = components::P(theme);
  const Scene* inputs = FindScene("inputs");
  ASSERT_NE(inputs, nullptr);
  // The boxes of the first row, from a headless frame of the same scene.
  auto driver = toolkit::testing::Headless::New({.sizeDp = inputs->sizeDp, .density = density});
  // The headless driver has a font registry of its own, so its frame is drawn with a theme built
  // on that one and not on the fixture's.
  const toolkit::Theme headlessTheme = ThemeFor(dark, driver->Fonts());
  ASSERT_TRUE(driver->Frame([&](toolkit::Context& ctx) { inputs->draw(ctx, headlessTheme); }));
  std::vector<toolkit::DrawnItem> boxes;
  for (const toolkit::DrawnItem& item : driver->Record().items) {
    // At density 1 a box 48 dp high has a ring of 48 px, which sets the field boxes apart from
    // rings of other heights.
    if (item.kind != toolkit::DrawnItem::Kind::kRing || item.rect.Height() != 48) continue;
    // A ring is kept only if it starts further right than the last one kept. Of rings at x 110,
    // 110 and 286 the second is dropped, which leaves one box for each column.
    if (boxes.empty() || item.rect.x0 > boxes.back().rect.x0) boxes.push_back(item);
  }
  // The checks below use the index as the state, so a missing or extra box has to stop the test
  // here.
  ASSERT_EQ(boxes.size(), 5u);  // empty, typed, focused, invalid, disabled

  auto shot = toolkit::CaptureOffscreen(inputs->sizeDp, density, fonts, [&](toolkit::Context& ctx) { inputs->draw(ctx, theme); });
  ASSERT_TRUE(shot) << shot.error().Message();
  // The tolerance of 12 per channel takes in smoothed edges and blending, and is still far below
  // the difference between the ring and fill colours tested.
  auto near = [](print::Colour got, toolkit::Color want) {
    return std::abs(got.r - want.r) <= 12 && std::abs(got.g - want.g) <= 12 && std::abs(got.b - want.b) <= 12;
  };
  // Blends `c` by its alpha over an opaque colour: a channel of 200 at alpha 51 over 100 gives 100
  // + 100 * 51 / 255 = 120.
  auto over = [&](toolkit::Color c, toolkit::Color under) {
    auto mix = [&](int a, int b) { return static_cast<std::uint8_t>(b + (a - b) * c.a / 255); };
    return toolkit::Color{mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b), 255};
  };
  // Indexed like `boxes`. Only the invalid field, index 3, has another fill: a faint tint of the
  // danger colour over the page.
  const toolkit::Color fill[] = {p.SurfaceSubtle, p.SurfaceSubtle, p.SurfaceSubtle,
                                 over(components::MulAlpha(components::StatusDanger, 10), p.Background), p.SurfaceSubtle};
  for (std::size_t s = 0; s < boxes.size(); ++s) {
    SCOPED_TRACE(s);
    const toolkit::Rect r = boxes[s].rect;
    const int mid = (r.y0 + r.y1) / 2;
    // A 1 px ring is smoothed over two pixel columns; the 2 px one has a full one.
    const print::Colour edge = shot->At(r.x0, mid);
    const auto sum = [](auto c) { return c.r + c.g + c.b; };
    // The focused ring is 2 px wide, so its second column is fully covered and can be matched
    // exactly. The invalid ring's smoothed edge is only required to be clearly redder than green,
    // and the others to differ from their fill by more than 8 over the three channels together.
    if (s == 2) EXPECT_TRUE(near(shot->At(r.x0 + 1, mid), components::BrandPrimary));
    else if (s == 3) EXPECT_GT(edge.r - edge.g, 50);
    else EXPECT_GT(std::abs(sum(edge) - sum(fill[s])), 8) << "a ring apart from the fill";
    // Six pixels in from the left and four up from the bottom, the sample is past even the 2 px
    // ring and shows the fill.
    EXPECT_TRUE(near(shot->At(r.x0 + 6, r.y1 - 4), fill[s]));
  }

  const Scene* thumbs = FindScene("thumbnails");
  // Loaded images need a texture store, so this scene is drawn through drawImages, which not every
  // scene has to set.
  ASSERT_NE(thumbs->drawImages, nullptr);
  shot = toolkit::CaptureOffscreen(thumbs->sizeDp, density, fonts, [&](toolkit::Context& ctx, toolkit::TextureStore& t) {
    thumbs->drawImages(ctx, theme, t);
  });
  ASSERT_TRUE(shot) << shot.error().Message();
  // Scene positions are used as pixels without conversion, which holds only because the density is
  // 1.
  const toolkit::Point loaded{kThumbnailAt.x + 48, kThumbnailAt.y + 44};
  EXPECT_TRUE(near(shot->At(loaded.x, loaded.y), toolkit::Rgb(0xFAECD2))) << "the photo's disc";
  const toolkit::Color tile = dark ? components::MixColor(p.SurfaceElevated, components::BrandPrimary, 0.18f)
                                   : components::MixColor(p.Surface, components::BrandPrimary, 0.10f);
  EXPECT_TRUE(near(shot->At(loaded.x + 120, loaded.y + 30), tile)) << "the fallback beside it";
}

// One widget of the kit, alone on the page at (16, 16) dp, in one state.
struct RingCase {
  std::string_view name;
  State state;
  // A plain function pointer, so the lambdas in the table capture nothing and build their widget
  // anew on each call. The headless frame and the screenshot thus start from the same fresh state.
  void (*draw)(toolkit::Context& ctx, const toolkit::Theme& theme, State state);
};

void WithState(toolkit::Context& ctx, State state, toolkit::Widget draw) {
  // The room of 320 by 200 dp, placed at 16 dp, ends at 336 by 216 and so stays within the 360 by
  // 240 dp page the ring test uses.
  LayoutInState(ctx, state, {ctx.Dp(16), ctx.Dp(16)}, toolkit::Constraints::Loose({ctx.Dp(320), ctx.Dp(200)}), draw);
}

void DrawField(toolkit::Context& ctx, const toolkit::Theme& theme, State state, bool invalid) {
  // The field lives on this stack frame through every layout WithState makes, so a change made by
  // forced input is still there when the field is drawn.
  components::TextField field;
  field.Label = "E-mail";
  field.Editor.SetText("ada@brenk.shop");
  if (invalid) field.Error = "Not an address";
  WithState(ctx, state, [&](toolkit::Context& c) { return field.Layout(c, theme); });
}

void DrawButton(toolkit::Context& ctx, State state,
                toolkit::FunctionRef<toolkit::Dimensions(toolkit::Context&, toolkit::Clickable&)> button) {
  // The clickable is declared outside the layout callback because LayoutInState runs it more than
  // once and finds the area by its owner. A new one on each run would not match the owner found in
  // the dry layout.
  toolkit::Clickable click;
  WithState(ctx, state, [&](toolkit::Context& c) { return button(c, click); });
}

// The cases cover rings at rest and in the states that may change them. Forced states reach the
// widget through its input, while the invalid one is set on the field itself.
const RingCase kRingCases[] = {
    {"text field", State::kNormal,
     [](toolkit::Context& c, const toolkit::Theme& t, State s) { DrawField(c, t, s, false); }},
    {"focused text field", State::kFocused,
     [](toolkit::Context& c, const toolkit::Theme& t, State s) { DrawField(c, t, s, false); }},
    {"invalid text field", State::kNormal,
     [](toolkit::Context& c, const toolkit::Theme& t, State s) { DrawField(c, t, s, true); }},
    {"code input", State::kNormal,
     [](toolkit::Context& c, const toolkit::Theme& t, State s) {
       components::CodeInput code;
       code.Length = 4;
       // Two characters for a length of four, so filled and empty places are both on show.
       code.Editor.SetText("a7");
       WithState(c, s, [&](toolkit::Context& lc) { return code.Layout(lc, t); });
     }},
    {"open dropdown", State::kClicked,
     [](toolkit::Context& c, const toolkit::Theme& t, State s) {
       // A click opens the dropdown in the undrawn layout, and the same object is then drawn open.
       // It has to outlive both layouts.
       components::Dropdown dropdown;
       dropdown.Items = {"Kitchen", "Bar"};
       dropdown.Selected = 0;
       WithState(c, s, [&](toolkit::Context& lc) { return dropdown.Layout(lc, t); });
     }},
    {"secondary button", State::kNormal,
     [](toolkit::Context& c, const toolkit::Theme& t, State s) {
       DrawButton(c, s, [&](toolkit::Context& bc, toolkit::Clickable& k) {
         return components::SecondaryButton(bc, t, k, "Cancel");
       });
     }},
    {"hovered small secondary button", State::kHovered,
     [](toolkit::Context& c, const toolkit::Theme& t, State s) {
       DrawButton(c, s, [&](toolkit::Context& bc, toolkit::Clickable& k) {
         return components::SmallSecondaryButton(bc, t, k, "Edit");
       });
     }},
    {"small outline button", State::kNormal,
     [](toolkit::Context& c, const toolkit::Theme& t, State s) {
       DrawButton(c, s, [&](toolkit::Context& bc, toolkit::Clickable& k) {
         return components::SmallOutlineButton(bc, t, k, "Void", components::StatusDanger);
       });
     }},
    {"hovered small outline button", State::kHovered,
     [](toolkit::Context& c, const toolkit::Theme& t, State s) {
       DrawButton(c, s, [&](toolkit::Context& bc, toolkit::Clickable& k) {
         return components::SmallOutlineButton(bc, t, k, "Void", components::StatusDanger);
       });
     }},
};

// What the record says a pixel shows: the fills, rounded fills and rings
// over it composited in drawing order, or none where anything else lies
// over it or it falls in a rounded corner.
std::optional<toolkit::Color> ComposedAt(const toolkit::DrawRecord& record, toolkit::Color page, toolkit::Point p) {
  using Kind = toolkit::DrawnItem::Kind;
  auto inCorner = [&](const toolkit::Rect& r, float radius) {
    // The radius is rounded up, so partly covered pixels count as corner too: 13.5 makes a 14 by
    // 14 square at each corner. A point is in one only if it is near an edge on both axes.
    const int rr = static_cast<int>(std::ceil(radius));
    const bool nearX = p.x < r.x0 + rr || p.x >= r.x1 - rr;
    const bool nearY = p.y < r.y0 + rr || p.y >= r.y1 - rr;
    return nearX && nearY;
  };
  toolkit::Color out = page;
  for (const toolkit::DrawnItem& item : record.items) {
    // The clip counts as well as the rect: an item cut off at this point adds nothing and must not
    // spoil the result.
    if (!item.rect.Contains(p) || !item.clip.Contains(p)) continue;
    // Text, images and other kinds have no single colour the record could tell, so a point under
    // one of them is given up, even if a plain fill covers it later.
    if (item.kind != Kind::kFill && item.kind != Kind::kRoundedFill && item.kind != Kind::kRing) return std::nullopt;
    if (item.kind != Kind::kFill && inCorner(item.rect, item.radius)) return std::nullopt;
    if (item.kind == Kind::kRing) {
      // A ring colours only its band. With x from 10 to 20 and a width of 2, the hole runs from 12
      // to 18, and a point in the hole keeps the colour below.
      const int w = static_cast<int>(item.width);
      const toolkit::Rect inside{item.rect.x0 + w, item.rect.y0 + w, item.rect.x1 - w, item.rect.y1 - w};
      if (inside.Contains(p)) continue;
    }
    auto mix = [&](int under, int over) {
      // Adding 127 rounds to the nearest value: 10 at alpha 200 over 0 is 2000 / 255 = 7.84 and
      // gives 8, where plain division would give 7.
      return static_cast<std::uint8_t>((over * item.color.a + under * (255 - item.color.a) + 127) / 255);
    };
    out = {mix(out.r, item.color.r), mix(out.g, item.color.g), mix(out.b, item.color.b), 255};
  }
  return out;
}

// Across the middle of each side of every ring, from the pixel outside it to
// the one inside it, the screenshot shows what the record composes: the
// ring's own colour at full strength on its width, and nothing of it beside.
TEST_P(GalleryTest, EveryRingCoversItsPixelsAtFullStrength) {
  const bool dark = GetParam();
  for (float density : {1.0f, 2.0f}) {
    for (const RingCase& ring : kRingCases) {
      SCOPED_TRACE(::testing::Message() << ring.name << " at density " << density);
      const toolkit::Point sizeDp{360, 240};
      auto driver = toolkit::testing::Headless::New({.sizeDp = sizeDp, .density = density});
      const toolkit::Theme headlessTheme = ThemeFor(dark, driver->Fonts());
      // Drawn again once the fonts the first frame asked for are baked.
      for (int attempt = 0; attempt < 4 && (attempt == 0 || driver->Fonts().Pending()); ++attempt) {
        // The first frame is always drawn and up to three more follow while fonts are pending. The
        // record read below belongs to the last of them.
        ASSERT_TRUE(driver->Frame([&](toolkit::Context& ctx) {
          FillBackground(ctx, headlessTheme);
          ring.draw(ctx, headlessTheme, ring.state);
        }));
      }
      // This refers to the driver's own record, so the driver must stay alive and draw no further
      // frame while the loops below read it.
      const toolkit::DrawRecord& record = driver->Record();
      const toolkit::Theme theme = ThemeFor(dark, fonts);
      auto shot = toolkit::CaptureOffscreen(sizeDp, density, fonts, [&](toolkit::Context& ctx) {
        FillBackground(ctx, theme);
        ring.draw(ctx, theme, ring.state);
      });
      ASSERT_TRUE(shot) << shot.error().Message();

      const toolkit::Color page = components::P(theme).Background;
      // These two counts keep the test from passing on nothing: one for the rings found, one for
      // the samples that could be compared.
      int rings = 0;
      int checked = 0;
      for (const toolkit::DrawnItem& item : record.items) {
        if (item.kind != toolkit::DrawnItem::Kind::kRing) continue;
        ++rings;
        const toolkit::Rect r = item.rect;
        const int w = static_cast<int>(item.width);
        const int midX = (r.x0 + r.x1) / 2;
        const int midY = (r.y0 + r.y1) / 2;
        // For a width of 2, d runs over -1, 0, 1 and 2: the pixel outside, the two on the ring and
        // the first one inside.
        for (int d = -1; d <= w; ++d) {
          // The right and bottom edges are exclusive, hence the extra 1: with y1 at 64 the ring's
          // last row is 63, and d = -1 gives row 64, just outside.
          for (toolkit::Point p : {toolkit::Point{midX, r.y0 + d}, toolkit::Point{midX, r.y1 - 1 - d},
                                   toolkit::Point{r.x0 + d, midY}, toolkit::Point{r.x1 - 1 - d, midY}}) {
            const std::optional<toolkit::Color> want = ComposedAt(record, page, p);
            if (!want) continue;
            const print::Colour got = shot->At(p.x, p.y);
            ++checked;
            // The largest channel difference may be 2, enough for rounding in the blend but not
            // for a ring smeared over two pixels.
            EXPECT_LE(std::max({std::abs(got.r - want->r), std::abs(got.g - want->g), std::abs(got.b - want->b)}), 2)
                << "ring " << rings << " at (" << p.x << ", " << p.y << "), " << d << " px in: got " << int(got.r)
                << "," << int(got.g) << "," << int(got.b) << " want " << int(want->r) << "," << int(want->g) << ","
                << int(want->b);
          }
        }
      }
      EXPECT_GT(rings, 0);
      // A ring of width 1 has 4 sides * 3 steps = 12 samples, one of width 2 has 16. On average 8
      // of them must have a known colour.
      EXPECT_GE(checked, rings * 8) << "most samples lie on plain fills";
    }
  }
}

// Runs every test of the fixture twice; the name generator ends the test names in Light or Dark
// instead of an index.
INSTANTIATE_TEST_SUITE_P(BothPalettes, GalleryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace qb::gallery
