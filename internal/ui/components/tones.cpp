/*
 * Picks the four colours of a status tone for the current theme. Constant light and dark pairs
 * feed one chooser, the per-tone functions each bind it to a pair, and the lookup by tone number
 * goes through those functions, so both ways of asking give the same colours.
 */
#include "internal/ui/components/tones.h"

namespace qb::components {
namespace {

struct TonePair {
  ToneColors light;
  ToneColors dark;
};

// In the dark theme Solid and Foreground are one lighter shade, and Surface
// and Border the light Solid made translucent.
constexpr TonePair kSuccess{{StatusSuccess, Rgb(0x15875A), Rgb(0xE4F6EE), Rgb(0xB7E7D2)},
                            {Rgb(0x3DD9A0), Rgb(0x3DD9A0), Rgba(0x22C58B, 33), Rgba(0x22C58B, 77)}};
constexpr TonePair kWarning{{StatusWarning, Rgb(0x9A6212), Rgb(0xFCF0DC), Rgb(0xF4D6A4)},
                            {Rgb(0xF4B65A), Rgb(0xF4B65A), Rgba(0xF0A93B, 33), Rgba(0xF0A93B, 77)}};
constexpr TonePair kDanger{{StatusDanger, Rgb(0xC2304B), Rgb(0xFCE7EC), Rgb(0xF5C0CD)},
                           {Rgb(0xF2738D), Rgb(0xF2738D), Rgba(0xE2566F, 38), Rgba(0xE2566F, 82)}};
// Info takes the brand colour as its light Solid where the other pairs take a status colour, so a
// change of brand colour changes this tone too.
constexpr TonePair kInfo{{BrandPrimary, Rgb(0x6A3FD6), Rgb(0xEEE8FE), Rgb(0xDACDFB)},
                         {Rgb(0xB9A3F7), Rgb(0xB9A3F7), Rgba(0x8B5CF6, 46), Rgba(0x8B5CF6, 87)}};

ToneColors For(const Theme& theme, const TonePair& pair) { return IsDark(theme) ? pair.dark : pair.light; }

}  // namespace

ToneColors SuccessColors(const Theme& theme) { return For(theme, kSuccess); }
ToneColors WarningColors(const Theme& theme) { return For(theme, kWarning); }
ToneColors DangerColors(const Theme& theme) { return For(theme, kDanger); }
ToneColors InfoColors(const Theme& theme) { return For(theme, kInfo); }

// StatusTone is a plain int, so the compiler reports no missing case: a new tone without a line
// here is drawn as info.
ToneColors semanticFor(const Theme& theme, StatusTone tone) {
  switch (tone) {
    case ToneSuccess: return SuccessColors(theme);
    case ToneWarning: return WarningColors(theme);
    case ToneDanger: return DangerColors(theme);
    default: return InfoColors(theme);
  }
}

Color ToneForeground(const Theme& theme, StatusTone tone) { return semanticFor(theme, tone).Foreground; }

}  // namespace qb::components
