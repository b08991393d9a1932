#pragma once

#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// Small status marks placed beside other content; they allocate nothing but
// the operation records (a count's text lives on the stack).
namespace qb::components {

// White 12 sp text in a pill of `background`, 10 dp wider each side, 3 dp taller.
toolkit::Dimensions StatusBadge(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text,
                                toolkit::Color background);

// The unread icon and the count ("99+" from 100) in a brand pill; nothing below 1.
toolkit::Dimensions UnreadBadge(toolkit::Context& ctx, const toolkit::Theme& theme, long long count);

// A green dot and "Connected", or an amber dot and "Offline".
toolkit::Dimensions ConnectionBadge(toolkit::Context& ctx, const toolkit::Theme& theme, bool connected);

// A filled circle `diameterDp` across; nothing when that rounds to 0 px.
toolkit::Dimensions StatusDot(toolkit::Context& ctx, float diameterDp, toolkit::Color color);

}  // namespace qb::components
