#pragma once

#include <array>
#include <span>
#include <string_view>

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/context.h"

namespace qb::toolkit {
class FontRegistry;
class TextureStore;
}

// Named scenes of the widget kit, drawn in either palette, for looking at
// and for screenshot tests.
namespace qb::gallery {

struct Scene {
  std::string_view name;
  toolkit::Point sizeDp;
  void (*draw)(toolkit::Context& ctx, const toolkit::Theme& theme);
  // The scene with its images, where it has any and a window can make
  // textures; `draw` shows it as it looks while they load.
  void (*drawImages)(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::TextureStore& textures) = nullptr;
};

std::span<const Scene> Scenes();
const Scene* FindScene(std::string_view name);

// The toolkit theme as the shell sets it for a mode.
toolkit::Theme ThemeFor(bool dark, toolkit::FontRegistry& fonts);

// Swatch geometry of the "palette" scene, in dp: swatch i of the palette's
// fourteen colours, then the twelve named colours from index 14.
inline constexpr float kSwatch = 56;
inline constexpr float kSwatchGap = 12;
inline constexpr float kSwatchRadius = 10;
inline constexpr int kSwatchColumns = 7;
inline constexpr float kSwatchRow = kSwatch + 28;  // room for the caption
inline constexpr float kMargin = 24;
toolkit::Rect SwatchRect(const toolkit::Context& ctx, int index);

// The colours of the "palette" scene, in swatch order.
std::span<const toolkit::Color> PaletteSwatches(const toolkit::Theme& theme, std::array<toolkit::Color, 26>& out);

}  // namespace qb::gallery
