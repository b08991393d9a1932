#pragma once

#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/font_key.h"
#include "internal/ui/toolkit/theme.h"

// What the kit's inputs share: the caption above them, the error line below
// and the ringed box they are drawn in.
namespace qb::components {

// The caption at a fixed 13 sp in TextSecondary with 8 dp below it, " *"
// after a required one; nothing at all for an empty label.
toolkit::Dimensions FieldCaption(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label,
                                 bool required, toolkit::Weight weight);

// 4 dp of space, then the error at 12/16 of the text size, Medium, in
// StatusDanger; nothing at all for an empty error.
toolkit::Dimensions FieldError(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view error);

// Caption, body and error line in a column from the top.
toolkit::Dimensions FieldColumn(toolkit::Context& ctx, toolkit::Widget caption, toolkit::Widget body,
                                toolkit::Widget error);

// A ring `ringPx` wide between the rounded rectangle of `size` (radius
// `radiusPx`) and the one inset by the ring, and that inner one filled.
void PaintRingedBox(toolkit::Context& ctx, toolkit::Point size, int radiusPx, int ringPx, toolkit::Color ring,
                    toolkit::Color fill);

}  // namespace qb::components
