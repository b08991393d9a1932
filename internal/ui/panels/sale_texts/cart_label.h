#pragma once

#include <string_view>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::sale_texts {

// A cart text at a size given for the base of 16 sp, scaled with the theme.
toolkit::Dimensions CartLabel(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::FontStack stack,
                              float sizeSp, toolkit::Weight weight, toolkit::Color color, std::string_view text,
                              toolkit::TextAlign align = toolkit::TextAlign::kStart);

// The two texts every cart line starts with, full or compact: its name, and
// below it the chosen options (nothing without any).
toolkit::Dimensions CartLineName(toolkit::Context& ctx, const toolkit::Theme& theme, const checkout::CartItem& line);
toolkit::Dimensions CartLineOptions(toolkit::Context& ctx, const toolkit::Theme& theme,
                                    const checkout::CartItem& line);

// Vertical space in dp.
toolkit::Dimensions CartGap(toolkit::Context& ctx, float dp);

}  // namespace qb::sale_texts
