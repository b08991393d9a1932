/*
 * Holds the table of gallery scenes and draws the palette, tone, icon and type scenes itself. A
 * caller takes scenes from Scenes or FindScene, builds a theme with ThemeFor and passes it to the
 * scene's draw function. Both lookups hand out views of one constant table, so nothing is freed
 * and pointers last for the whole run. SwatchRect and PaletteSwatches supply the palette scene's
 * geometry and colours and can be called from outside, so a check of the picture can use the same
 * numbers.
 */
#include "tests/gallery/scenes.h"

#include <array>
#include <string>

#include <fmt/format.h>

#include "internal/ui/components/icons.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "tests/gallery/widget_scenes.h"

namespace qb::gallery {
namespace {

using namespace qb::components;
using toolkit::Constraints;
using toolkit::Context;
using toolkit::Dimensions;
using toolkit::FontStack;
using toolkit::Point;
using toolkit::Rect;
using toolkit::TextAlign;
using toolkit::VectorIcon;
using toolkit::Weight;
using toolkit::DrawIcon;
using toolkit::Fill;
using toolkit::FillRounded;
using toolkit::LayoutLabel;
using toolkit::Place;
using toolkit::Ring;

// Index i must name the colour PaletteSwatches writes at i. Both lists have 26 entries: fourteen
// from the palette, then the twelve named constants.
constexpr std::array<std::string_view, 26> kSwatchNames = {
    "Background", "Surface", "SurfaceElevated", "SurfaceSubtle", "TextPrimary", "TextSecondary", "TextTertiary",
    "TextDisabled", "Border", "Divider", "SidebarBg", "SidebarActive", "SidebarHover", "ShadowColor",
    "BrandPrimary", "BrandLight", "BrandDark", "AccentPink", "StatusSuccess", "StatusWarning", "StatusDanger",
    "OnAccent", "AccentIndigo", "AccentAmber", "AccentEmerald", "AccentRed"};

void Background(Context& ctx, const Theme& theme) {
  Fill(ctx, Rect::FromSize({}, ctx.constraints.max), P(theme).Background);
}

void Caption(Context& ctx, const Theme& theme, Point at, int width, std::string_view text, float sp = 10) {
  Place(ctx, Constraints::Loose({width, ctx.Dp(40)}), at, [&](Context& c) {
    return LayoutLabel(c, theme, {.sizeSp = sp, .color = P(theme).TextSecondary}, text);
  });
}

void PaletteScene(Context& ctx, const Theme& theme) {
  Background(ctx, theme);
  std::array<Color, 26> colours;
  PaletteSwatches(theme, colours);
  for (int i = 0; i < static_cast<int>(colours.size()); ++i) {
    Rect r = SwatchRect(ctx, i);
    FillRounded(ctx, r, static_cast<float>(ctx.Dp(kSwatchRadius)), colours[static_cast<std::size_t>(i)]);
    // The caption may be 56 + 12 = 68 dp wide, reaching just to the next swatch, and sits in the
    // 28 dp that kSwatchRow leaves under the square.
    Caption(ctx, theme, {r.x0, r.y1 + ctx.Dp(4)}, ctx.Dp(kSwatch + kSwatchGap), kSwatchNames[static_cast<std::size_t>(i)]);
  }
}

void TonesScene(Context& ctx, const Theme& theme) {
  Background(ctx, theme);
  const char* names[] = {"Info", "Success", "Warning", "Danger"};
  for (int tone = 0; tone < 4; ++tone) {
    ToneColors c = semanticFor(theme, tone);
    int y = ctx.Dp(kMargin + tone * 72.0f);
    Rect box{ctx.Dp(kMargin), y, ctx.Dp(kMargin + 360), y + ctx.Dp(56)};
    float radius = static_cast<float>(ctx.Dp(12));
    FillRounded(ctx, box, radius, c.Surface);
    Ring(ctx, box, radius, 1, c.Border);
    int dot = ctx.Dp(10);
    int cy = (box.y0 + box.y1) / 2;
    // The far edges are the near ones plus `dot`, not the centre plus half, so an odd size
    // survives integer division: 15 px spans cy - 7 to cy + 8.
    FillRounded(ctx, {box.x0 + ctx.Dp(16), cy - dot / 2, box.x0 + ctx.Dp(16) + dot, cy - dot / 2 + dot},
                static_cast<float>(dot) / 2, c.Solid);
    Place(ctx, Constraints::Loose({ctx.Dp(300), ctx.Dp(40)}), {box.x0 + ctx.Dp(40), box.y0 + ctx.Dp(17)},
          [&](Context& cc) {
            return LayoutLabel(cc, theme, {.stack = FontStack::kBody, .weight = Weight::kSemiBold, .sizeSp = 15,
                                           .color = ToneForeground(theme, tone)},
                               fmt::format("{} tone: text in its foreground", names[tone]));
          });
  }
}

void IconsScene(Context& ctx, const Theme& theme) {
  Background(ctx, theme);
  const KitIcons& icons = Icons();
  const VectorIcon* all[] = {icons.check, icons.closedList, icons.openList, icons.close,
                             icons.error, icons.unread,     icons.cardReader, icons.bannerHeader};
  // Parallel to `all`: the loop pairs both by index, and its bound of 8 has to change with them.
  const char* names[] = {"check", "closed list", "open list", "close", "error", "unread", "card reader", "banner"};
  for (int i = 0; i < 8; ++i) {
    int x = ctx.Dp(kMargin + i * 84.0f);
    for (int row = 0; row < 2; ++row) {
      float size = row == 0 ? 24 : 48;
      // The small icon spans 24 to 48 dp and the large one 64 to 112, which leaves the caption at
      // 120 clear of both.
      int y = ctx.Dp(kMargin + row * 40.0f);
      Color colour = row == 0 ? P(theme).TextPrimary : BrandPrimary;
      DrawIcon(ctx, all[i], Rect::FromSize({x, y}, {ctx.Dp(size), ctx.Dp(size)}), colour);
    }
    Caption(ctx, theme, {x, ctx.Dp(kMargin + 96)}, ctx.Dp(80), names[i], 11);
  }
}

void TypeScene(Context& ctx, const Theme& theme) {
  Background(ctx, theme);
  struct StackName {
    FontStack stack;
    const char* name;
  } stacks[] = {{FontStack::kDefault, "Default"}, {FontStack::kHeading, "Heading"},
                {FontStack::kBody, "Body"}, {FontStack::kMono, "Mono"}};
  Weight weights[] = {Weight::kNormal, Weight::kMedium, Weight::kSemiBold, Weight::kBold, Weight::kExtraBold};
  // A running position in pixels. It advances by each label's measured height, so a line that
  // wraps or is taller pushes the rest down rather than being drawn over.
  int y = ctx.Dp(kMargin);
  for (const StackName& s : stacks) {
    for (Weight w : weights) {
      // The symbols and accented letters go beyond ASCII, so gaps in a stack's glyph coverage can
      // be seen at each weight.
      std::string text = fmt::format("{} {} — Total 12.50 € ✓ ∑ ★ Ünïcødé", s.name, static_cast<int>(w));
      Dimensions d = Place(ctx, Constraints::Loose({ctx.Dp(760), ctx.Dp(60)}), {ctx.Dp(kMargin), y}, [&](Context& c) {
        return LayoutLabel(c, theme, {.stack = s.stack, .weight = w, .sizeSp = 16, .color = P(theme).TextPrimary}, text);
      });
      y += d.size.y + ctx.Dp(2);
    }
    y += ctx.Dp(8);
  }
  for (float sp : {12.0f, 14.0f, 16.0f, 20.0f, 28.0f, 34.0f}) {
    Dimensions d = Place(ctx, Constraints::Loose({ctx.Dp(760), ctx.Dp(80)}), {ctx.Dp(kMargin), y}, [&](Context& c) {
      return LayoutLabel(c, theme, {.stack = FontStack::kHeading, .weight = Weight::kBold, .sizeSp = sp,
                                    .color = P(theme).TextPrimary},
                         fmt::format("{} sp heading", static_cast<int>(sp)));
    });
    y += d.size.y;
  }
  Place(ctx, Constraints::Loose({ctx.Dp(300), ctx.Dp(200)}), {ctx.Dp(kMargin), y + ctx.Dp(8)}, [&](Context& c) {
    return LayoutLabel(c, theme, {.sizeSp = 14, .color = P(theme).TextSecondary, .align = TextAlign::kMiddle},
                       "A longer text wraps at word boundaries, and every line is centred on its own.");
  });
}

// Table order is the order of drawing when no scene is named. Names serve as lookup keys and file
// names, so they must be unique; only thumbnails sets `drawImages`, and the others keep its null
// default.
constexpr Scene kScenes[] = {
    {"palette", {600, 330}, PaletteScene},
    {"tones", {420, 330}, TonesScene},
    {"icons", {720, 160}, IconsScene},
    {"type", {820, 780}, TypeScene},
    {"buttons", {1010, 950}, ButtonsScene},
    {"cards", {480, 340}, CardsScene},
    {"badges", {420, 190}, BadgesScene},
    {"loading", {480, 260}, LoadingScene},
    {"tooltip", {440, 140}, TooltipScene},
    {"notices", {480, 510}, NoticesScene},
    {"error", {560, 320}, ErrorScene},
    {"dialog", {480, 320}, DialogScene},
    {"page", {760, 560}, PageScene},
    {"inputs", {1000, 820}, InputsScene},
    {"thumbnails", {420, 240}, ThumbnailsScene, ThumbnailsWithImages},
    {"widgets", {1280, 800}, WidgetsPage},
};

}  // namespace

std::span<const Scene> Scenes() { return kScenes; }

// Matches the exact name, case included, and returns null when there is none, which callers must
// check.
const Scene* FindScene(std::string_view name) {
  for (const Scene& s : kScenes) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// The theme keeps a pointer to `fonts`, so the registry must outlive it.
toolkit::Theme ThemeFor(bool dark, toolkit::FontRegistry& fonts) {
  return {.palette = ToolkitPalette(dark ? kDarkPalette : kLightPalette),
          .textSize = 16,
          .fonts = &fonts};
}

// Offsets are summed in dp and converted once, so rounding does not build up along a row. Index 9
// gives column 2, row 1: x = 24 + 2 * 68 = 160 dp, y = 24 + 84 = 108 dp.
toolkit::Rect SwatchRect(const toolkit::Context& ctx, int index) {
  int col = index % kSwatchColumns;
  int row = index / kSwatchColumns;
  int x = ctx.Dp(kMargin + col * (kSwatch + kSwatchGap));
  int y = ctx.Dp(kMargin + row * kSwatchRow);
  return toolkit::Rect::FromSize({x, y}, {ctx.Dp(kSwatch), ctx.Dp(kSwatch)});
}

// The span returned views `out`, so it is valid only while the caller's array lives. Entries from
// BrandPrimary on are not read from the theme's palette.
std::span<const toolkit::Color> PaletteSwatches(const toolkit::Theme& theme, std::array<toolkit::Color, 26>& out) {
  const Palette& p = P(theme);
  out = {p.Background, p.Surface, p.SurfaceElevated, p.SurfaceSubtle, p.TextPrimary, p.TextSecondary,
         p.TextTertiary, p.TextDisabled, p.Border, p.Divider, p.SidebarBg, p.SidebarActive, p.SidebarHover,
         p.ShadowColor, BrandPrimary, BrandLight, BrandDark, AccentPink, StatusSuccess, StatusWarning,
         StatusDanger, OnAccent, AccentIndigo, AccentAmber, AccentEmerald, AccentRed};
  return out;
}

}  // namespace qb::gallery
