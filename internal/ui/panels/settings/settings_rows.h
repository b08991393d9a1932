#pragma once

#include <cstddef>
#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// The settings screen's row helpers, shared by its sections.
namespace qb::settings {

// The least width of a row's label.
inline constexpr float kRowLabelDp = 160;

// A section's caption: the kit's section header, 20 dp above and 8 dp below.
toolkit::Dimensions layoutSectionHeader(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view title);
// A labelled row, 12 dp above and 4 dp below: the label at the theme's text
// size, then the control in the rest of the width, centred on each other.
toolkit::Dimensions layoutSettingRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label,
                                     toolkit::Widget control);
// A row's own text at 14/16 of the theme's text size.
toolkit::Dimensions layoutRowText(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text,
                                  toolkit::Color color);
// A control with its caption 4 dp below it, at 12/16 of the theme's text
// size in TextSecondary.
toolkit::Dimensions layoutCaptioned(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Widget control,
                                    std::string_view caption);
// `count` rows, one below the other, each as wide as the column allows.
toolkit::Dimensions layoutColumn(toolkit::Context& ctx, std::size_t count,
                                 toolkit::FunctionRef<toolkit::Dimensions(toolkit::Context&, std::size_t)> row);
// The widget, or nothing while it is not shown.
toolkit::Dimensions layoutShown(toolkit::Context& ctx, bool shown, toolkit::Widget widget);

}  // namespace qb::settings
