#pragma once

#include <initializer_list>
#include <string_view>

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// Small arrangements of kit widgets the Print Label screen repeats.
namespace qb::print_panels {

// One pill of a choice; the chosen one is drawn filled.
struct PillChoice {
  toolkit::Clickable* click = nullptr;
  std::string_view text;
  bool chosen = false;
};

// The pills in a row, 4 dp apart.
toolkit::Dimensions PillRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                            std::initializer_list<PillChoice> pills);

// The rows one below the other, `gapDp` between those that take any height.
toolkit::Dimensions SpacedRows(toolkit::Context& ctx, float gapDp, std::initializer_list<toolkit::Widget> rows);

}  // namespace qb::print_panels
