#pragma once

#include <optional>
#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// The frame of every full page: header (kicker, title, subtitle, action) and
// the content under it.
namespace qb::components {

// Filled by the caller every frame; empty texts and an absent action take no
// space.
struct PageHeaderSpec {
  std::string_view Kicker;
  std::string_view Title;
  std::string_view Subtitle;
  std::optional<toolkit::Widget> Action;
};

// The header, 20 dp of space, and the content in all the height left.
toolkit::Dimensions PageScaffold(toolkit::Context& ctx, const toolkit::Theme& theme, const PageHeaderSpec& header,
                                 toolkit::Widget content);

// The header alone, across the whole width, its action at the bottom right.
toolkit::Dimensions PageHeader(toolkit::Context& ctx, const toolkit::Theme& theme, const PageHeaderSpec& header);

// A pink accent bar and the caption, exactly as given.
toolkit::Dimensions Kicker(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text);

}  // namespace qb::components
