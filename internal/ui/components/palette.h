#pragma once

#include "internal/ui/toolkit/geometry.h"
#include "internal/ui/toolkit/theme.h"

// The kit's single source of colour: the light and dark palettes, the one
// test that tells them apart, and the named brand, status and accent colours.
namespace qb::components {

using toolkit::Color;
using toolkit::Rgb;
using toolkit::Rgba;
using toolkit::Theme;

struct Palette {
  Color Background{};
  Color Surface{};
  Color SurfaceElevated{};
  Color SurfaceSubtle{};
  Color TextPrimary{};
  Color TextSecondary{};
  Color TextTertiary{};
  Color TextDisabled{};
  Color Border{};
  Color Divider{};
  Color SidebarBg{};
  Color SidebarActive{};
  Color SidebarHover{};
  Color ShadowColor{};
};

inline constexpr Color BrandPrimary = Rgb(0x8B5CF6);
inline constexpr Color BrandLight = Rgb(0xA78BFA);
inline constexpr Color BrandDark = Rgb(0x6D4DD6);
inline constexpr Color AccentPink = Rgb(0xC2459A);
inline constexpr Color StatusSuccess = Rgb(0x22C58B);
inline constexpr Color StatusWarning = Rgb(0xF0A93B);
inline constexpr Color StatusDanger = Rgb(0xE2566F);
inline constexpr Color OnAccent = Rgb(0xFFFFFF);
inline constexpr Color AccentIndigo = Rgb(0x6366F1);
inline constexpr Color AccentAmber = Rgb(0xF59E0B);
inline constexpr Color AccentEmerald = Rgb(0x10B981);
inline constexpr Color AccentRed = Rgb(0xEF4444);
// The unread badge's fill and the default colour of fulfilment states; it
// is the brand colour and is never changed.
inline constexpr Color BadgeAccent = BrandPrimary;

inline constexpr Palette kLightPalette{
    Rgb(0xF4F3FA), Rgb(0xFFFFFF), Rgb(0xFBFAFE), Rgb(0xECEAF6), Rgb(0x15121E), Rgb(0x534D63), Rgb(0x8E8AA0),
    Rgb(0xB4AFC4), Rgb(0xDCD8EC), Rgb(0xE6E3F0), Rgb(0xFFFFFF), Rgba(0x8B5CF6, 38), Rgba(0x8B5CF6, 16),
    Rgba(0x15121E, 20)};

inline constexpr Palette kDarkPalette{
    Rgb(0x0B0A13), Rgb(0x13111C), Rgb(0x181522), Rgb(0x181522), Rgb(0xF3F0F7), Rgb(0xADA6BC), Rgb(0x7B7490),
    Rgb(0x564F68), Rgb(0x2E2A3C), Rgb(0x272335), Rgb(0x100E18), Rgba(0x8B5CF6, 56), Rgba(0x8B5CF6, 31),
    Rgba(0x000000, 64)};

constexpr Palette LightPalette() { return kLightPalette; }
constexpr Palette DarkPalette() { return kDarkPalette; }

// The only light-or-dark test of the kit: the theme's background red below 128.
constexpr bool IsDark(const Theme& theme) { return theme.palette.bg.r < 128; }

constexpr const Palette& PaletteFor(const Theme& theme) { return IsDark(theme) ? kDarkPalette : kLightPalette; }
constexpr const Palette& P(const Theme& theme) { return PaletteFor(theme); }

// The toolkit theme's colours over a palette: its background and primary
// text, with the brand as the contrast colour. PaletteFor of a theme with
// these colours gives the palette back.
constexpr toolkit::ThemePalette ToolkitPalette(const Palette& p) {
  return {.bg = p.Background, .fg = p.TextPrimary, .contrastBg = BrandPrimary, .contrastFg = OnAccent};
}

constexpr Color RowBg(const Theme& t) { return P(t).SurfaceSubtle; }
constexpr Color TextSec(const Theme& t) { return P(t).TextSecondary; }
constexpr Color TextTer(const Theme& t) { return P(t).TextTertiary; }
constexpr Color BorderColor(const Theme& t) { return P(t).Border; }
constexpr Color DividerColor(const Theme& t) { return P(t).Divider; }
constexpr Color SurfaceColor(const Theme& t) { return P(t).Surface; }

// A hovered row: a light shade of its own in the light theme.
constexpr Color RowHoverBg(const Theme& t) { return IsDark(t) ? kDarkPalette.SurfaceElevated : Rgb(0xE2DCF3); }

}  // namespace qb::components
