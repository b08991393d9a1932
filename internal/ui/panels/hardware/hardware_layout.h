#pragma once

#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// Layout pieces both hardware screens share.
namespace qb::hardware {

// A row: the label in `labelShare` (0 to 1) of the width and the control in
// the rest, centred on each other, 6 dp above and below.
toolkit::Dimensions layoutSplitRow(toolkit::Context& ctx, float labelShare, toolkit::Widget label,
                                   toolkit::Widget control);

// What a screen shows alone when its service was not built: the text inset
// 12 dp.
toolkit::Dimensions layoutMissingService(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text);

}  // namespace qb::hardware
