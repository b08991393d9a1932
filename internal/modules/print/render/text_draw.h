#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/print/render/face.h"
#include "internal/modules/print/render/image.h"

namespace qb::print {

// Draws the text character by character with the pen starting at
// (x, baseline) and moving by each drawn glyph's advance, without kerning.
// A character comes from `face` when it has a glyph with an advance above 0
// or when there is no fallback, and from `fallback` otherwise.
void drawTextWithFallback(Canvas canvas, const Face& face, const Face* fallback,
                          std::string_view text, int x, int baseline, Colour colour = kBlack);

// Centres a block of lines in the box (x, y, width, height): the first
// baseline is y + (height − lines × line height) / 2 + ascent, each further
// line one line height lower; each line starts at x + (width − its width
// rounded up) / 2, or at x when it is wider than the box.
void drawCentredText(Canvas canvas, const Face& face, const Face* fallback,
                     const std::vector<std::string>& lines, int x, int y, int width, int height);

}  // namespace qb::print
