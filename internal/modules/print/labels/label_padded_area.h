#pragma once

#include <optional>

#include "internal/modules/print/labels/label_layout.h"

namespace qb::print::layouts {

// The part of the canvas inside the padding that both layouts start from:
// the metadata strip at its bottom and the height left above it.
struct PaddedArea {
  int px = 0;  // horizontal margin
  int py = 0;  // vertical margin
  int innerWidth = 0;
  int innerHeight = 0;
  int metadataHeight = 0;  // 0 without metadata
  int available = 0;       // innerHeight − metadataHeight

  // The strip at the bottom of the padded area; absent without metadata.
  std::optional<Zone> MetadataZone() const;
};

PaddedArea padArea(int width, int height, double padding_pct, bool has_metadata);

}  // namespace qb::print::layouts
