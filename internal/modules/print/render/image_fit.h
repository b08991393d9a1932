#pragma once

#include "internal/modules/print/render/image.h"

namespace qb::print {

// The image unchanged when it is neither wider nor higher than the bounds;
// otherwise scaled by min(largest width / width, largest height / height) to
// round(width × factor) × round(height × factor) pixels (each at least 1),
// resampled with the Catmull-Rom kernel onto a transparent image.
Image fitWithinBounds(const Image& image, int largest_width, int largest_height);

// The whole image resampled to width × height (each at least 1) with the
// Catmull-Rom kernel onto a transparent image; colour is weighted by alpha,
// so transparent pixels do not darken their neighbours.
[[nodiscard]] Result<Image> resampleImage(const Image& image, int width, int height);

}  // namespace qb::print
