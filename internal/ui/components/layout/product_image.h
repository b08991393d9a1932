#pragma once

#include <string>
#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// The tile shown where a product has no image (yet): a rounded square of
// `sizeDp` with up to two initials of the name. Returns its size.
toolkit::Dimensions ProductImageFallback(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view name,
                                         float sizeDp);

// The first letter or decimal digit of each of the first words that have
// one, upper-cased, at most two; "P" when there is none.
std::string productInitials(std::string_view name);

}  // namespace qb::components
