#pragma once

#include <string_view>

#include "internal/ui/components/clickables.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// Underlined BrandPrimary text at the top of a 44 dp target.
Dimensions LinkButton(Context& ctx, const toolkit::Theme& theme, Clickable& click, std::string_view text);
// The link followed by " →".
Dimensions LinkButtonWithArrow(Context& ctx, const toolkit::Theme& theme, Clickable& click, std::string_view text);
// A plain prefix and the underlined link in one centred row.
Dimensions LinkButtonDual(Context& ctx, const toolkit::Theme& theme, Clickable& click, std::string_view prefix,
                          std::string_view link);

}  // namespace qb::components
