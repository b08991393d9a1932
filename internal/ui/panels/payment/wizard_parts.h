#pragma once

#include <string>
#include <string_view>

#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// What the payment wizard's steps draw alike.
namespace qb::payment_panel {

// What a wizard task that crashed leaves for the cashier.
inline constexpr std::string_view kTaskFailedText = "Something went wrong. Please try again.";

// A step's title, 16 dp above what follows.
toolkit::Dimensions StepHeading(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text);

// A row 16 dp below what precedes it, `start` at its left end and `end` at
// its right end.
toolkit::Dimensions FooterRow(toolkit::Context& ctx, toolkit::Widget start, toolkit::Widget end);

// Makes `field` a single-line field with that label and hint.
void SingleLineField(components::TextField& field, std::string label, std::string hint);

// `content` centred across the whole width offered.
toolkit::Dimensions CentredAcross(toolkit::Context& ctx, toolkit::Widget content);

}  // namespace qb::payment_panel
