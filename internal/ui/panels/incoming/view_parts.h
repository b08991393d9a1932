#pragma once

#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// What the screen's views share.
namespace qb::incoming {

// The content centred in all the space offered.
toolkit::Dimensions centredInArea(toolkit::Context& ctx, toolkit::Widget content);

// A view's title: the heading face at 24/16 of the text size, SemiBold.
toolkit::Dimensions screenHeading(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text);

}  // namespace qb::incoming
