/*
 * Pins down the kit's colour choices and icon data. The palette tests build a theme, usually from
 * a background alone, and follow it through IsDark and PaletteFor to the colours that rows and
 * status tones receive. The icon test checks that the built-in icons decode into shapes and that
 * malformed descriptions yield no icon.
 */
#include "internal/ui/components/palette.h"

#include <gtest/gtest.h>

#include "internal/ui/components/icons.h"
#include "internal/ui/components/tones.h"

namespace qb::components {
namespace {

// The background is enough to select a palette, because IsDark reads nothing else; the other theme
// colours keep their defaults.
Theme WithBackground(Color bg) {
  Theme t;
  t.palette.bg = bg;
  return t;
}

TEST(PaletteTest, TheBackgroundRedChannelAloneDecidesDark) {
  // The first two cases sit on either side of the limit: red 0x80 is 128 and counts as light,
  // while 0x7F is 127 and counts as dark even with green and blue at full.
  struct Case {
    Color bg;
    bool dark;
  } cases[] = {{{0x80, 0, 0, 255}, false},
               {{0x7F, 0xFF, 0xFF, 255}, true},
               {kLightPalette.Background, false},
               {kDarkPalette.Background, true}};
  for (const Case& c : cases) {
    Theme t = WithBackground(c.bg);
    EXPECT_EQ(IsDark(t), c.dark) << int(c.bg.r);
    EXPECT_EQ(PaletteFor(t).Background, c.dark ? Rgb(0x0B0A13) : Rgb(0xF4F3FA));
    EXPECT_EQ(P(t).TextPrimary, c.dark ? Rgb(0xF3F0F7) : Rgb(0x15121E));
  }
}

TEST(PaletteTest, TheToolkitColoursOverAPaletteLeadBackToIt) {
  for (const Palette* p : {&kLightPalette, &kDarkPalette}) {
    Theme t;
    t.palette = ToolkitPalette(*p);
    // Comparing addresses shows that PaletteFor returns the shared constant itself, not merely a
    // palette with equal colours.
    EXPECT_EQ(&PaletteFor(t), p);
    EXPECT_EQ(t.palette.fg, p->TextPrimary);
    EXPECT_EQ(t.palette.contrastBg, BrandPrimary);
    EXPECT_EQ(t.palette.contrastFg, Rgb(0xFFFFFF));
  }
}

TEST(PaletteTest, RowHoverAndTheSharedDarkSurface) {
  Theme light = WithBackground(kLightPalette.Background);
  Theme dark = WithBackground(kDarkPalette.Background);
  EXPECT_EQ(RowHoverBg(light), Rgb(0xE2DCF3));
  const Palette& l = kLightPalette;
  // The light hover shade must differ from each palette colour, or a hovered row could blend into
  // a surface drawn with that colour.
  for (Color c : {l.Background, l.Surface, l.SurfaceElevated, l.SurfaceSubtle, l.TextPrimary, l.TextSecondary,
                  l.TextTertiary, l.TextDisabled, l.Border, l.Divider, l.SidebarBg, l.SidebarActive, l.SidebarHover,
                  l.ShadowColor}) {
    EXPECT_NE(RowHoverBg(light), c);
  }
  EXPECT_EQ(RowHoverBg(dark), Rgb(0x181522));
  EXPECT_EQ(kDarkPalette.SurfaceElevated, kDarkPalette.SurfaceSubtle);
  EXPECT_NE(kLightPalette.SurfaceElevated, kLightPalette.SurfaceSubtle);
  EXPECT_EQ(RowBg(dark), kDarkPalette.SurfaceSubtle);
  EXPECT_EQ(kDarkPalette.SidebarActive, Rgba(0x8B5CF6, 56));
  EXPECT_EQ(BadgeAccent, BrandPrimary);
}

TEST(PaletteTest, TonesForEachThemeAndOutOfRangeTonesAreInfo) {
  Theme light = WithBackground(kLightPalette.Background);
  Theme dark = WithBackground(kDarkPalette.Background);
  EXPECT_EQ(ToneForeground(light, ToneWarning), Rgb(0x9A6212));
  EXPECT_EQ(ToneForeground(dark, ToneWarning), Rgb(0xF4B65A));
  EXPECT_EQ(semanticFor(light, ToneSuccess).Solid, StatusSuccess);
  EXPECT_EQ(semanticFor(dark, ToneDanger).Surface, Rgba(0xE2566F, 38));
  EXPECT_EQ(semanticFor(dark, ToneInfo).Border, Rgba(0x8B5CF6, 87));
  // A tone is a plain number here, so values such as -1 and 99 can arrive and must give the info
  // colours in both themes.
  for (StatusTone tone : {4, -1, 0, 99}) {
    for (const Theme& t : {light, dark}) {
      ToneColors c = semanticFor(t, tone);
      ToneColors info = InfoColors(t);
      EXPECT_EQ(c.Solid, info.Solid) << tone;
      EXPECT_EQ(c.Foreground, info.Foreground) << tone;
      EXPECT_EQ(c.Surface, info.Surface) << tone;
      EXPECT_EQ(c.Border, info.Border) << tone;
    }
  }
  ToneColors d = DangerColors(dark);
  EXPECT_EQ(d.Solid, d.Foreground);
}

TEST(IconsTest, EveryKitIconDecodesAndBadDataIsAbsent) {
  const KitIcons& icons = Icons();
  for (const toolkit::VectorIcon* icon : {icons.check, icons.closedList, icons.openList, icons.close, icons.error,
                                          icons.unread, icons.cardReader, icons.bannerHeader}) {
    // ASSERT ends the test on a null icon, before the next line would dereference it.
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->Shapes().empty());
  }
  EXPECT_EQ(&Icons(), &icons) << "decoded once";
  for (std::string_view bad : {"", "box 24; F 1 1 2 2", "box 24; F 0 0 10 0 5 5 10 10 0 10", "F 1 1 2 2 3 1",
                               "box 24; F 1 1 30 1 5 5", "box 24; Q 1 2", "box 24; S 2 1 x"}) {
    EXPECT_FALSE(DecodeIcon(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace qb::components
