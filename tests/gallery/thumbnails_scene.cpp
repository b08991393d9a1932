#include <array>
#include <string_view>

#include "internal/modules/print/render/image.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/layout/product_image.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "tests/gallery/scene_layout.h"
#include "tests/gallery/widget_scenes.h"

namespace qb::gallery {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;

namespace {

using namespace qb::components;

// A stand-in product photo: a warm gradient with a pale disc.
print::Image Photo() {
  constexpr int kSide = 96;
  print::Image image = *print::Image::New(kSide, kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int dx = x - 48, dy = y - 44;
      const bool disc = dx * dx + dy * dy < 26 * 26;
      image.Set(x, y, disc ? print::Colour{250, 236, 210, 255}
                           : print::Colour{static_cast<std::uint8_t>(200 + x / 3), static_cast<std::uint8_t>(90 + y),
                                           60, 255});
    }
  }
  return image;
}

// The tiles, and the 96 dp thumbnail's slot with its fallback under it.
void Tiles(Context& ctx, const Theme& theme, toolkit::Widget loaded) {
  FillBackground(ctx, theme);
  const std::array<std::string_view, 3> names = {"coca cola zero", "\u00E9lan espresso", "7up"};
  const std::array<float, 3> sizes = {40, 64, 88};
  int x = 24;
  for (std::size_t i = 0; i < names.size(); ++i) {
    At(ctx, {x, 24}, {100, 100}, [&](Context& c) { return ProductImageFallback(c, theme, names[i], sizes[i]); });
    x += static_cast<int>(sizes[i]) + 24;
  }
  At(ctx, kThumbnailAt, {96, 96}, [&](Context& c) {
    Dimensions d = ProductImageFallback(c, theme, "Cinnamon bun", 96);
    loaded(c);
    return d;
  });
  At(ctx, {kThumbnailAt.x + 120, kThumbnailAt.y}, {96, 96},
     [&](Context& c) { return ProductImageFallback(c, theme, "Cinnamon bun", 96); });
}

}  // namespace

void ThumbnailsScene(Context& ctx, const Theme& theme) {
  Tiles(ctx, theme, [](Context&) { return Dimensions{}; });
}

// The image covers the square, centred and cut to a 6 dp rounded square, as
// the register draws a loaded thumbnail over its tile.
void ThumbnailsWithImages(Context& ctx, const Theme& theme, toolkit::TextureStore& textures) {
  auto texture = textures.Create(Photo());
  Tiles(ctx, theme, [&](Context& c) {
    const int s = c.Dp(96);
    if (!texture) return Dimensions{};
    toolkit::PushClip(c, {0, 0, s, s}, static_cast<float>(c.Dp(6)));
    toolkit::DrawImage(c, *texture, {0, 0, s, s}, {0, 0, 1, 1});
    toolkit::PopClip(c);
    return Dimensions{{s, s}};
  });
  if (texture) textures.Release(*texture);
}

}  // namespace qb::gallery
