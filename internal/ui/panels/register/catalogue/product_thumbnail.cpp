/*
 * Draws the initials tile first and then, once the cache has a ready picture of non-zero size, the
 * picture over it in the same frame. Both are confined to the same square. The size reported is
 * that square whether or not a picture is drawn, so one that arrives late does not shift the
 * layout around it.
 */
#include "internal/ui/panels/register/catalogue/product_thumbnail.h"

#include <algorithm>
#include <cmath>

#include "internal/ui/components/layout/product_image.h"
#include "internal/ui/imagecache/cache.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::register_panel {

toolkit::Dimensions LayoutProductThumbnail(toolkit::Context& ctx, const toolkit::Theme& theme,
                                           imagecache::Cache& images, std::string_view name,
                                           std::string_view imageURL, float sideDp) {
  const int side = ctx.Dp(sideDp);
  toolkit::Context tile = ctx;
  tile.constraints = toolkit::Constraints::Exact({side, side});
  components::ProductImageFallback(tile, theme, name, sideDp);
  if (!imageURL.empty()) {
    const imagecache::Result image = images.Get(imageURL);
    if (image.Ready && image.Size.x > 0 && image.Size.y > 0) {
      // The larger ratio makes both sides reach the square. For 40 x 20 in 48 px it is max(1.2,
      // 2.4) = 2.4, giving 96 x 48 at offset (-24, 0); the clip cuts the overhang.
      const float scale = std::max(static_cast<float>(side) / static_cast<float>(image.Size.x),
                                   static_cast<float>(side) / static_cast<float>(image.Size.y));
      const int w = static_cast<int>(std::lround(static_cast<float>(image.Size.x) * scale));
      const int h = static_cast<int>(std::lround(static_cast<float>(image.Size.y) * scale));
      const toolkit::Point offset{(side - w) / 2, (side - h) / 2};
      toolkit::PushClip(ctx, toolkit::Rect::FromSize({}, {side, side}), static_cast<float>(ctx.Dp(6)));
      toolkit::DrawImage(ctx, image.Op, toolkit::Rect::FromSize(offset, {w, h}), {0, 0, 1, 1});
      toolkit::PopClip(ctx);
    }
  }
  return {.size = {side, side}};
}

}  // namespace qb::register_panel
