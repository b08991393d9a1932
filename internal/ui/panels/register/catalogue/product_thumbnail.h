#pragma once

#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::imagecache {
class Cache;
}

namespace qb::register_panel {

// A product's square thumbnail, `sideDp` on each side: the kit's initials
// tile, with the cached image laid over it once ready, scaled to cover the
// square and centred, cut to a rounded square. A URL not seen yet starts its
// download; an empty one never shows an image.
toolkit::Dimensions LayoutProductThumbnail(toolkit::Context& ctx, const toolkit::Theme& theme,
                                           imagecache::Cache& images, std::string_view name,
                                           std::string_view imageURL, float sideDp);

}  // namespace qb::register_panel
