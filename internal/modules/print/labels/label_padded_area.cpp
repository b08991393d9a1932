/*
 * Works out the margins, the inner size and the split between metadata strip and content.
 */
#include "internal/modules/print/labels/label_padded_area.h"

#include <algorithm>

namespace qb::print::layouts {

PaddedArea padArea(int width, int height, double padding_pct, bool has_metadata) {
  PaddedArea area;
  // Margins are cut to whole pixels first and the inner size takes the rest: 0.05 × 479 gives 23,
  // leaving 433.
  area.px = static_cast<int>(padding_pct * width);
  area.py = static_cast<int>(padding_pct * height);
  area.innerWidth = width - 2 * area.px;
  area.innerHeight = height - 2 * area.py;
  // A floor keeps the 7-point metadata line legible on small labels.
  area.metadataHeight = has_metadata ? std::max(12, static_cast<int>(0.08 * area.innerHeight)) : 0;
  area.available = area.innerHeight - area.metadataHeight;
  return area;
}

std::optional<Zone> PaddedArea::MetadataZone() const {
  if (metadataHeight == 0) return std::nullopt;
  return Zone{px, py + available, innerWidth, metadataHeight};
}

}  // namespace qb::print::layouts
