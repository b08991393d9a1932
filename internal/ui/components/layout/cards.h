#pragma once

#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// The kit's raised box, its section caption and rule, the statistic card and
// the selection check.
namespace qb::components {

toolkit::Color CardBg(const toolkit::Theme& theme);
toolkit::Color CardBorderColor(const toolkit::Theme& theme);
toolkit::Color cardShadow(const toolkit::Theme& theme);

// The content padded by 24 dp in a 1 px outlined, 14 dp rounded box; its
// 3 dp shadow lies below the returned size.
toolkit::Dimensions Card(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Widget content);

// A caption with a rule 4 dp below it and 8 dp of space under the rule.
toolkit::Dimensions SectionHeader(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view title);

// A 1 dp rule across the whole width offered.
toolkit::Dimensions Divider(toolkit::Context& ctx, const toolkit::Theme& theme);

// A card with a big value over its caption.
toolkit::Dimensions StatCard(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view value,
                             std::string_view caption);

// A 24 dp BrandPrimary disc with a check, whatever the constraints.
toolkit::Dimensions SelectionMark(toolkit::Context& ctx);

}  // namespace qb::components
