#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/font_key.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/theme.h"

// What the customers and inventory screens draw alike.
namespace qb::screen_kit {

// Text at a size given for the base of 16 sp.
toolkit::Dimensions LookupText(toolkit::Context& ctx, const toolkit::Theme& theme, float sizeSp,
                               toolkit::Weight weight, toolkit::Color color, std::string_view text,
                               toolkit::FontStack stack = toolkit::FontStack::kDefault);

// `content` filling the whole area it is offered, centred in it.
toolkit::Dimensions CentredInArea(toolkit::Context& ctx, toolkit::Widget content);

// The search field at most 400 dp wide, 12 dp above what follows.
toolkit::Dimensions LookupSearchField(toolkit::Context& ctx, const toolkit::Theme& theme,
                                      components::TextField& field);

// The field's text with white space trimmed at both ends.
std::string TrimmedSearch(const components::TextField& field);

// A danger banner, 8 dp above what follows; nothing while `message` is empty.
toolkit::Dimensions LookupErrorBanner(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view title,
                                      std::string_view message);

// A result row across the whole width: `content` inset 14 dp at top and
// bottom and 4 dp at the sides, a 1 dp Divider line across its foot, and
// RowHoverBg behind it while `hovered`.
toolkit::Dimensions LookupRow(toolkit::Context& ctx, const toolkit::Theme& theme, bool hovered,
                              toolkit::Widget content);

// Rows `count` in a scrolling list, 4 dp below each.
toolkit::Dimensions LookupRows(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::List& list, int count,
                               toolkit::List::Element row);

// The pager under a paged list, 12 dp below it: "← Previous" after the first
// page, `label` in the middle and "Next →" while rows lie past this page;
// nothing when every row fits on one page.
toolkit::Dimensions LookupPager(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label, int page,
                                int pageSize, std::int64_t totalCount, toolkit::Clickable& previous,
                                toolkit::Clickable& next);

}  // namespace qb::screen_kit
