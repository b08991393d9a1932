#pragma once

#include <string_view>

#include "internal/modules/print/layouts/receipt_fonts.h"
#include "internal/modules/print/render/image.h"

// The block routines every receipt section draws its text with. Text is
// wrapped to the given width with words broken where they are wider than it;
// line i of a block has its baseline at y + ascent + i × line height.
namespace qb::print {

// The block's lines, at least one, times the style's line height; a blank
// text measures one line.
int measureTextBlockHeight(ReceiptFonts& fonts, TextStyle style, std::string_view text, int width);

// Draws each line centred in the column from x, width wide (a line wider
// than the column starts at x), and returns y + lines × line height. A blank
// text draws nothing and returns y.
int drawCentredBlock(Canvas canvas, ReceiptFonts& fonts, TextStyle style, std::string_view text,
                     int x, int y, int width, Colour colour = kBlack);

// Draws each line from x and returns y + lines × line height, counting at
// least one line.
int drawLeftLine(Canvas canvas, ReceiptFonts& fonts, TextStyle style, std::string_view text, int x,
                 int y, int width);

// How far the pen moves when the text is drawn as one line, rounded up to
// whole pixels: each character's advance in the face, or in the fallback for
// the characters the face lacks, without kerning.
int drawnWidth(ReceiptFonts& fonts, TextStyle style, std::string_view text);

// Draws the text as one line from x, unwrapped, and returns y + one line
// height.
int drawSingleLine(Canvas canvas, ReceiptFonts& fonts, TextStyle style, std::string_view text,
                   int x, int y);

// Writes every pixel of the image that is not fully transparent, alpha and
// all, with the image's top left corner at (x, y); no blending, and what
// falls outside the canvas is dropped.
void drawImageOver(Canvas canvas, const Image& image, int x, int y);

}  // namespace qb::print
