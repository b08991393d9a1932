#pragma once

#include <string_view>

#include "internal/modules/print/render/image.h"

namespace qb::print::testprint {

// Writes `text` in black in a 5 × 7 block font with its top left corner at
// (x, y), each font pixel a square of `scale` pixels and each character 6
// font pixels wide. Every byte is one character; a character the font lacks
// (most lower-case letters, anything outside ASCII) prints as a solid block.
void drawBlockText(Canvas canvas, int x, int y, std::string_view text, int scale);

}  // namespace qb::print::testprint
